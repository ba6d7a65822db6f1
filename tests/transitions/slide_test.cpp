// The sliding transitions stepped on small windows of the headless display.
// The model places slot 0 (the new picture at its place in the slot, black
// around it) in the window at the eased offsets of the class's positions and
// shows it through the rectangles it has slid over, on top of what the
// window showed before; the first repaint shows black and the old picture,
// the final step exactly the new picture.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "host/kernel/faults.h"
#include "transitions/base/ease.h"
#include "transitions/cmd_fixture.h"
#include "transitions/command/slide.h"

namespace {

using cmdtest::CmdDisplayTest;

enum Shape { Side, Double, Corner, CloseH, CloseV, CloseCorners };

struct SlideCase {
    const CommandClass* cls;
    const char* name;
    Shape shape;
    bool reverse, vertical;
};

const SlideCase kSlides[] = {
    {&kSsSlideLRClass, "ssSlideLR", Side, false, false},
    {&kSsSlideRLClass, "ssSlideRL", Side, true, false},
    {&kSsSlideTBClass, "ssSlideTB", Side, false, true},
    {&kSsSlideBTClass, "ssSlideBT", Side, true, true},
    {&kSsDSlideLRClass, "ssDSlideLR", Double, false, false},
    {&kSsDSlideRLClass, "ssDSlideRL", Double, true, false},
    {&kSsDSlideTBClass, "ssDSlideTB", Double, false, true},
    {&kSsDSlideBTClass, "ssDSlideBT", Double, true, true},
    {&kSsSlideLTClass, "ssSlideLT", Corner, false, false},
    {&kSsSlideRTClass, "ssSlideRT", Corner, true, false},
    {&kSsSlideLBClass, "ssSlideLB", Corner, false, true},
    {&kSsSlideRBClass, "ssSlideRB", Corner, true, true},
    {&kSsSlideCloseHClass, "ssSlideCloseH", CloseH, false, false},
    {&kSsSlideCloseVClass, "ssSlideCloseV", CloseV, false, true},
    {&kSsSlideCloseCornersClass, "ssSlideCloseCorners", CloseCorners, false, false},
};

// Equal sizes (no margins); odd margins (the double slides' k = -1, an odd
// closing width); a tall picture (the corner slides' sw < sh); an odd
// picture in an even client; a picture larger than the client; a pixel;
// tiny windows, one of a single pixel and two one pixel across.
// Clients of 23 rows still split the copies into two bands under DirectDraw.
const std::vector<cmdtest::Size> kSizes = {{31, 23, 31, 23}, {31, 23, 20, 14}, {31, 23, 10, 21}, {30, 22, 21, 15},
                       {31, 23, 36, 26}, {31, 23, 1, 1},   {3, 2, 2, 1},
                       {1, 1, 1, 1},     {5, 1, 2, 1},     {1, 5, 1, 2}};

// Where slot 0 lies in the window over one rectangle it has slid over:
// window (x, y) there shows slot pixel (x - dx, y - dy).
struct Patch {
    RECT window;
    std::int32_t dx, dy;
};

struct Geometry {
    std::int32_t W, H, cw, ch, ox, oy;
    std::int32_t sw, sh, placeX, placeY, n;
};

// The slot and n of the class, from the table of the sliding transitions.
Geometry Measure(const SlideCase& c, std::int32_t clientW, std::int32_t clientH, std::int32_t W, std::int32_t H) {
    Geometry g{W, H, std::max(clientW, W), std::max(clientH, H), 0, 0, 0, 0, 0, 0, 0};
    g.ox = (g.cw - W) >> 1, g.oy = (g.ch - H) >> 1;
    const std::int32_t cw = g.cw, ch = g.ch, ox = g.ox, oy = g.oy;
    switch (c.shape) {
        case Side:
            if (!c.vertical) g.sw = c.reverse ? cw - ox : W + ox, g.sh = H, g.placeX = c.reverse ? 0 : ox;
            else g.sw = W, g.sh = c.reverse ? ch - oy : H + oy, g.placeY = c.reverse ? 0 : oy;
            g.n = c.vertical ? g.sh : g.sw;
            break;
        case Double:
            if (!c.vertical) g.sw = cw, g.sh = H, g.placeX = ox, g.n = W + std::max(ox, cw - ox - W);
            else g.sw = W, g.sh = ch, g.placeY = oy, g.n = H + std::max(oy, ch - oy - H);
            break;
        case Corner:
            g.sw = c.reverse ? cw - ox : W + ox, g.sh = c.vertical ? ch - oy : H + oy;
            g.placeX = c.reverse ? 0 : ox, g.placeY = c.vertical ? 0 : oy;
            g.n = std::max(g.sw, g.sh);
            break;
        case CloseH: g.sw = cw, g.sh = H, g.placeX = ox, g.n = (cw + 1) >> 1; break;
        case CloseV: g.sw = W, g.sh = ch, g.placeY = oy, g.n = (ch + 1) >> 1; break;
        case CloseCorners:
            g.sw = cw, g.sh = ch, g.placeX = ox, g.placeY = oy, g.n = std::max((cw + 1) >> 1, (ch + 1) >> 1);
            break;
    }
    return g;
}

// Both coordinates of a diagonal motion over extents ex and ey.
void Diagonal(std::int32_t p, std::int32_t ex, std::int32_t ey, std::int32_t* px, std::int32_t* py) {
    *px = ex < ey ? p * ex / ey : p;
    *py = ex < ey ? p : p * ey / ex;
}

// The rectangles slot 0 has slid over at eased position p, and its place.
std::vector<Patch> Patches(const SlideCase& c, const Geometry& g, std::int32_t p) {
    const std::int32_t W = g.W, H = g.H, cw = g.cw, ch = g.ch, ox = g.ox, oy = g.oy;
    std::vector<Patch> out;
    switch (c.shape) {
        case Side:
            if (!c.vertical && !c.reverse) out.push_back({{0, oy, p, oy + H}, p - g.sw, oy});
            if (!c.vertical && c.reverse) out.push_back({{cw - p, oy, cw, oy + H}, cw - p, oy});
            if (c.vertical && !c.reverse) out.push_back({{ox, 0, ox + W, p}, ox, p - g.sh});
            if (c.vertical && c.reverse) out.push_back({{ox, ch - p, ox + W, ch}, ox, ch - p});
            break;
        case Double: {
            // Near margin minus far margin: 0, or -1 when they differ.
            const std::int32_t k = c.vertical ? oy - (ch - oy - H) : ox - (cw - ox - W);
            const std::int32_t a = p + k;
            if (!c.vertical) {
                const RECT upper{0, oy, cw, oy + (H >> 1)}, lower{0, oy + (H >> 1), cw, oy + H};
                const Patch left{{0, 0, a, 0}, a - W - ox, oy}, right{{cw - p, 0, cw, 0}, cw - p - ox, oy};
                Patch first = c.reverse ? right : left, second = c.reverse ? left : right;
                first.window.top = upper.top, first.window.bottom = upper.bottom;
                second.window.top = lower.top, second.window.bottom = lower.bottom;
                out = {first, second};
            } else {
                const std::int32_t mid = ox + (W >> 1);
                const Patch top{{0, 0, 0, a}, ox, a - H - oy}, bottom{{0, ch - p, 0, ch}, ox, ch - p - oy};
                Patch leftHalf = c.reverse ? bottom : top, rightHalf = c.reverse ? top : bottom;
                leftHalf.window.left = ox, leftHalf.window.right = mid;
                rightHalf.window.left = mid, rightHalf.window.right = ox + W;
                out = {leftHalf, rightHalf};
            }
            break;
        }
        case Corner: {
            std::int32_t px, py;
            Diagonal(p, g.sw, g.sh, &px, &py);
            Patch patch{{0, 0, px, py}, px - g.sw, py - g.sh};
            if (c.reverse) patch.window.left = cw - px, patch.window.right = cw, patch.dx = cw - px;
            if (c.vertical) patch.window.top = ch - py, patch.window.bottom = ch, patch.dy = ch - py;
            out.push_back(patch);
            break;
        }
        case CloseH: {
            const std::int32_t m1 = (cw + 1) >> 1, d = p + (cw - m1) - m1;
            out.push_back({{0, oy, p, oy + H}, p - m1, oy});
            out.push_back({{cw - d, oy, cw, oy + H}, cw - d - m1, oy});
            break;
        }
        case CloseV: {
            const std::int32_t m1 = (ch + 1) >> 1, d = p + (ch - m1) - m1;
            out.push_back({{ox, 0, ox + W, p}, ox, p - m1});
            out.push_back({{ox, ch - d, ox + W, ch}, ox, ch - d - m1});
            break;
        }
        case CloseCorners: {
            const std::int32_t m1x = (cw + 1) >> 1, m1y = (ch + 1) >> 1;
            std::int32_t px, py;
            Diagonal(p, m1x, m1y, &px, &py);
            const std::int32_t fx = px + (cw - m1x) - m1x, fy = py + (ch - m1y) - m1y;
            for (const auto& [top, bottom, dy] : {std::tuple{0, py, py - m1y}, std::tuple{ch - fy, ch, ch - fy - m1y}}) {
                out.push_back({{0, top, px, bottom}, px - m1x, dy});
                out.push_back({{cw - fx, top, cw, bottom}, cw - fx - m1x, dy});
            }
            break;
        }
    }
    return out;
}

class Slides : public CmdDisplayTest {
protected:
    // The old picture at (ox, oy) on black (all black without slot 1).
    std::vector<std::uint32_t> OldScreen(const Geometry& g) const {
        return Model([&](std::int32_t x, std::int32_t y) {
            return oldKept_ ? At(from_, x, y, g.ox, g.oy) : Source{};
        });
    }
    // Paints the patches of eased position p over the model screen.
    void Slide(const SlideCase& c, const Geometry& g, std::int32_t p, std::vector<std::uint32_t>* screen) const {
        // Patches are in window coordinates; the screen model is the client's.
        for (const Patch& patch : Patches(c, g, p))
            for (LONG y = std::max<LONG>(patch.window.top + placeY_, 0);
                 y < std::min<LONG>(patch.window.bottom + placeY_, Height()); ++y)
                for (LONG x = std::max<LONG>(patch.window.left + placeX_, 0);
                     x < std::min<LONG>(patch.window.right + placeX_, Width()); ++x) {
                    const Source s = At(to_, x - placeX_ - patch.dx, y - placeY_ - patch.dy, g.placeX, g.placeY);
                    (*screen)[std::size_t(y) * std::size_t(Width()) + std::size_t(x)] =
                        s.frame ? SlotValue(s.frame, s.frame->pixels[s.y * s.frame->width + s.x]) : 0;
                }
    }

    // With faultSkip >= 0 the allocation after the first faultSkip ones of
    // Begin fails: a refused Begin ends at once ("refused"); without slot 1
    // the run goes on and a repaint shows black where the old picture was.
    std::string StepThrough(const SlideCase& c, const cmdtest::Size& size, int faultSkip = -1) {
        from_ = NewFrame(size.pictureW, size.pictureH, 1);
        to_ = NewFrame(size.pictureW, size.pictureH, 2);
        const Geometry g = Measure(c, Width(), Height(), size.pictureW, size.pictureH);
        Transition* t = c.cls->Create(0, 1);
        std::string failure;
        if (faultSkip >= 0) host::KernelAddFault(host::KernelFault::Allocation, faultSkip, 1);
        const std::int32_t begun = TransCmdBegin(t, 0, from_, to_, &context_, nullptr);
        host::KernelClearFaults();
        if (begun != 0 && faultSkip >= 0) {
            TransCmdEnd(t);
            c.cls->Destroy(t);
            return "refused";
        }
        if (begun != 0) failure = "Begin failed";
        oldKept_ = static_cast<CommandTransition*>(t)->slots[1] != nullptr;
        std::int32_t d[kDescWords];
        c.cls->Describe(t, d);
        if (failure.empty() && (d[DescDuration] != 2000 || d[DescSteps] != g.n || d[DescPassMode] != 1 ||
                                d[DescClassWord4] != 1))
            failure = "descriptor: n " + std::to_string(d[DescSteps]) + ", want " + std::to_string(g.n);
        const bool closing = c.shape == CloseH || c.shape == CloseV || c.shape == CloseCorners;
        std::int32_t* ease = closing ? EaseBuildIn(g.n, &EaseCubic) : EaseBuild(g.n, &EaseCubic);
        // The window as it stands before the run: black, the old picture (and
        // what position 0 shows: all of the new one when n is 1).
        c.cls->Finish(t, 0);
        std::vector<std::uint32_t> screen = OldScreen(g);
        Slide(c, g, ease[0], &screen);
        if (failure.empty() && CheckWindow(screen) != "") failure = "before: " + CheckWindow(screen);
        // The step back copies over what is there.
        const std::vector<std::int32_t> positions = cmdtest::StepPositions(g.n);
        std::int32_t shown = -1;
        for (std::size_t i = 0; i < positions.size() && failure.empty(); ++i) {
            DrawNextFrame(t, positions[i], 0);
            if (shown >= 0) Slide(c, g, shown, &screen);
            const std::string got = CheckWindow(screen);
            if (!got.empty()) failure = "after position " + std::to_string(i ? positions[i - 1] : -1) + ": " + got;
            shown = ease[positions[i]];
            if (i == positions.size() / 3 && failure.empty()) {
                // A repaint: black, the old picture, what has slid in.
                c.cls->Finish(t, 0);
                screen = OldScreen(g);
                Slide(c, g, shown, &screen);
                const std::string repaint = CheckWindow(screen);
                if (!repaint.empty()) failure = "Finish: " + repaint;
            }
        }
        return EndSteps(t, g.n, ease, failure,
                        Model([&](std::int32_t x, std::int32_t y) { return At(to_, x, y, g.ox, g.oy); }));
    }

    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    bool oldKept_ = true;
};

TEST_F(Slides, StepsSlideTheNewPictureInAtTheEasedOffsets) {
    OnEverySize({cmdtest::Layouts()[0], cmdtest::Layouts()[7]}, kSizes,
                [&](const cmdtest::Layout& l, const cmdtest::Size& size) {
                    for (const SlideCase& c : kSlides)
                        EXPECT_EQ(StepThrough(c, size), "") << c.name << " on " << cmdtest::Describe(l, size);
                });
}

TEST_F(Slides, NamesAndTheCornerClosingsDirectionWords) {
    for (const SlideCase& c : kSlides) {
        EXPECT_STREQ(c.cls->GetName(0, 1), c.name);
        EXPECT_EQ(c.cls->commandBased, 1);
    }
    for (const auto& [direction, variant] : {std::pair{0, 1}, std::pair{1, 2}}) {
        Transition* t = kSsSlideCloseCornersClass.Create(direction, variant);
        std::int32_t d[kDescWords];
        kSsSlideCloseCornersClass.Describe(t, d);
        EXPECT_EQ(d[DescDirection], direction);
        EXPECT_EQ(d[DescTwoPass], variant == 2 ? 1 : 0);
        kSsSlideCloseCornersClass.Destroy(t);
        Transition* side = kSsSlideLRClass.Create(direction, variant);
        kSsSlideLRClass.Describe(side, d);
        EXPECT_EQ(d[DescDirection], 0);
        EXPECT_EQ(d[DescTwoPass], 0);
        kSsSlideLRClass.Destroy(side);
    }
}

// Under GDI every slot and table comes from the heap: each allocation of
// Begin fails in turn. Begin refuses cleanly, or (slot 1 lost) the run still
// slides the new picture in and ends on it.
TEST_F(Slides, EveryFailedAllocationOfBeginRefusesOrLosesOnlyTheOldPicture) {
    OnEverySize({cmdtest::Layouts()[6]}, {kSizes[1]}, [&](const cmdtest::Layout& l, const cmdtest::Size& size) {
        for (const SlideCase& c : {kSlides[0], kSlides[6], kSlides[10], kSlides[14]}) {
            bool lostOld = false, refused = false;
            for (int skip = 0; skip < 16; ++skip) {
                const std::string r = StepThrough(c, size, skip);
                refused = refused || r == "refused";
                if (r == "refused") continue;
                EXPECT_EQ(r, "") << c.name << " on " << cmdtest::Describe(l, size) << ", allocation " << skip;
                if (oldKept_) break;
                lostOld = true;
            }
            EXPECT_TRUE(refused) << c.name;
            EXPECT_TRUE(lostOld) << c.name;
            oldKept_ = true;
        }
    });
}

TEST_F(Slides, BuildFailsWithoutSlotZero) {
    Open(cmdtest::Layouts()[0]);
    from_ = NewFrame(20, 10, 1);
    to_ = NewFrame(20, 10, 2);
    host::DDrawFailOffscreen(1);
    Transition* t = kSsSlideLRClass.Create(0, 1);
    EXPECT_NE(TransCmdBegin(t, 0, from_, to_, &context_, nullptr), 0);
    TransCmdEnd(t);
    kSsSlideLRClass.Destroy(t);
}

}  // namespace
