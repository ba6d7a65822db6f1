#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface_fixture.h"
#include "transitions/base/ease.h"
#include "transitions/command/slide_open.h"

namespace {

using surftest::ClientModel;
using surftest::Shown;

enum class Split { Halves, HalvesVertical, Corners };

struct OpenKind {
    const char* name;
    const CommandClass* cls;
    Split split;
};

const OpenKind kKinds[] = {
    {"ssSlideOpenH", &kSsSlideOpenHClass, Split::Halves},
    {"ssSlideOpenV", &kSsSlideOpenVClass, Split::HalvesVertical},
    {"ssSlideOpenCorners", &kSsSlideOpenCornersClass, Split::Corners},
};

// The window splits at its middle lines (m1 = (extent + 1) >> 1 from the
// start, m2 the rest); the parts of the old picture on either side move out
// by the eased displacement (the far part of an odd extent one step later),
// and the new picture, standing at its place, shows in the opening between.
class SlideOpenTest : public surftest::SurfaceTest {
protected:
    void Run(const OpenKind& kind, host::PixelLayout layout, LONG cw, LONG ch, int w, int h, bool gdi) {
        Start(layout, cw, ch, gdi);
        kind_ = &kind;
        from_ = MakeFrame(w, h, 1);
        to_ = MakeFrame(w, h, 2);
        ASSERT_EQ(Begin(kind.cls, from_, to_), 0);
        cw_ = std::max<LONG>(cw, w), ch_ = std::max<LONG>(ch, h);
        ox_ = (cw_ - w) >> 1, oy_ = (ch_ - h) >> 1;
        m1x_ = int(cw_ + 1) >> 1, m2x_ = int(cw_) - m1x_;
        m1y_ = int(ch_ + 1) >> 1, m2y_ = int(ch_) - m1y_;
        n_ = kind.split == Split::Corners ? std::max(m1x_, m1y_) : kind.split == Split::Halves ? m1x_ : m1y_;
        std::int32_t* table = EaseBuildIn(n_, &EaseCubic);
        ease_.assign(table, table + n_ + 1);
        EaseFree(table);
    }
    Shown Old(LONG x, LONG y) const { return Picture(from_, ox_, oy_)(x, y); }
    Shown New(LONG x, LONG y) const { return Picture(to_, ox_, oy_)(x, y); }
    // What the screen showed before the run.
    Shown Before(LONG x, LONG y) const { return Old(x, y); }

    // Along one axis at displacement d: -1 the near part (shifted back by d),
    // 0 the opening, 1 the far part (shifted on by d + m2 - m1), 2 the far
    // part not moving yet, which the steps leave as it was and a repaint
    // draws at home; the source coordinate in *from.
    static int Place(int v, int d, int m1, int m2, bool farFromZero, bool repaint, int* from) {
        if (v < m1 - d) return *from = v + d, -1;
        if (v < std::max(m1, m2 + d)) return *from = v, 0;
        const int far = d + m2 - m1;
        if (far > 0 || (farFromZero && far == 0)) return *from = v - far, 1;
        return *from = v, repaint ? 1 : 2;
    }

    // The screen once the step at p0 is shown, or once it is repainted.
    ClientModel At(int p0, bool repaint = false) const {
        const int p = ease_[std::min(p0, n_)];
        int px = p, py = p;
        if (kind_->split == Split::Corners) {
            if (m1x_ < m1y_) px = p * m1x_ / m1y_;
            else py = p * m1y_ / m1x_;
        }
        return [this, px, py, repaint](LONG x, LONG y) {
            int sx = int(x), sy = int(y);
            switch (kind_->split) {
                case Split::Halves: {
                    if (y < oy_ || y >= oy_ + to_->height) return Before(x, y);
                    const int where = Place(int(x), px, m1x_, m2x_, false, repaint, &sx);
                    return where == 0 ? New(x, y) : where == 2 ? Before(x, y) : Old(sx, y);
                }
                case Split::HalvesVertical: {
                    if (x < ox_ || x >= ox_ + to_->width) return Before(x, y);
                    const int where = Place(int(y), py, m1y_, m2y_, false, repaint, &sy);
                    return where == 0 ? New(x, y) : where == 2 ? Before(x, y) : Old(x, sy);
                }
                case Split::Corners: {
                    const int across = Place(int(x), px, m1x_, m2x_, true, repaint, &sx);
                    const int down = Place(int(y), py, m1y_, m2y_, true, repaint, &sy);
                    // The opening cross: its middle rows are copied whole,
                    // its middle columns in the rows of the moving parts.
                    if (down == 0) return New(x, y);
                    if (down == 2) return Before(x, y);
                    if (across == 0) return New(x, y);
                    if (across == 2) return Before(x, y);
                    return Old(sx, sy);
                }
            }
            return Shown{};
        };
    }

    const OpenKind* kind_ = nullptr;
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    LONG cw_ = 0, ch_ = 0, ox_ = 0, oy_ = 0;
    int m1x_ = 0, m2x_ = 0, m1y_ = 0, m2y_ = 0, n_ = 0;
    std::vector<std::int32_t> ease_;
};

using surftest::StepCase;

const StepCase kStepCases[] = {
    {host::PixelLayout::Bgrx32, 101, 31, 97, 23, false},  // odd extents, even margins
    {host::PixelLayout::Bgrx32, 101, 30, 96, 23, false},  // an even picture in margins of odd width
    {host::PixelLayout::Bgrx32, 61, 31, 50, 24, false},   // the same across and down
    {host::PixelLayout::Bgrx32, 70, 40, 70, 40, false},   // window and picture equal, even extents
    {host::PixelLayout::Bgr24, 47, 60, 40, 51, false},    // taller than wide
    {host::PixelLayout::Rgb565, 99, 21, 90, 19, false},
    {host::PixelLayout::Bgrx32, 120, 27, 101, 25, true},  // GDI
    {host::PixelLayout::Rgb565, 61, 20, 50, 17, true},    // GDI on a 16-bit screen
    {host::PixelLayout::Bgrx32, 7, 5, 2, 1, false},       // tiny
    {host::PixelLayout::Bgrx32, 40, 3, 37, 1, false},     // one row
};

TEST_F(SlideOpenTest, EveryStepShowsThePartsMovedApart) {
    for (const OpenKind& kind : kKinds)
        for (const StepCase& c : kStepCases) {
            SCOPED_TRACE(surftest::CaseName(kind.name, c));
            Run(kind, c.layout, c.cw, c.ch, c.w, c.h, c.gdi);
            ASSERT_EQ(Describe(), (std::vector<std::int32_t>{2000, n_, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
            // Position 0 shows the old picture whole at its place.
            ASSERT_EQ(StepThrough(surftest::Positions(n_), [this](int p) { return At(p); }, Picture(from_, ox_, oy_)), "");
            Draw(n_, 1);
            EXPECT_EQ(Compare(Picture(to_, ox_, oy_)), "") << "the last step shows the new picture";
            Reset();
        }
}

// A repaint recopies the pending position from the slot and blacks out
// around the slot's area: the bands above and below a picture smaller than
// the window for ssSlideOpenH.
TEST_F(SlideOpenTest, FinishRecopiesAndBlacksOutAroundTheArea) {
    for (const OpenKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Run(kind, host::PixelLayout::Bgrx32, 101, 31, 97, 23, false);
        const int pending = n_ * 3 / 4;  // both far parts have moved by then
        for (int p : {0, n_ / 2, pending}) Draw(p);
        transtest::FillGuard();
        Finish(3);  // the pending position is drawn
        EXPECT_EQ(Compare(At(pending, true)), "");
        Draw(n_);
        Draw(n_, 1);
        EXPECT_EQ(Compare(Picture(to_, ox_, oy_)), "");
        Reset();
    }
}

// A repaint before the far parts move (the eased position still 0, or on an
// odd extent 1) draws them at home too, the corners' lower quarters moved
// across by the position: the whole window is redrawn.
TEST_F(SlideOpenTest, ARepaintBeforeTheFarPartsMoveDrawsThemAtHome) {
    for (const OpenKind& kind : kKinds)
        for (const StepCase& c : {kStepCases[0], kStepCases[3]}) {  // odd and even extents
            SCOPED_TRACE(surftest::CaseName(kind.name, c));
            Run(kind, c.layout, c.cw, c.ch, c.w, c.h, c.gdi);
            int early = 0;
            while (early < n_ && ease_[std::size_t(early) + 1] <= 1) ++early;
            transtest::FillGuard();
            Finish(0);  // nothing pending: the position given
            EXPECT_EQ(Compare(At(0, true)), "") << "before the first step";
            for (int pending : {0, early}) {
                Draw(0);
                Draw(pending);
                transtest::FillGuard();
                Finish(n_);
                EXPECT_EQ(Compare(At(pending, true)), "") << "position " << pending;
            }
            Reset();
        }
}

// Positions that go back draw no strip and only recopy: the frontiers stay
// where they were.
TEST_F(SlideOpenTest, APositionGoingBackOnlyRecopies) {
    Run(kKinds[2], host::PixelLayout::Bgrx32, 101, 31, 97, 23, false);
    Draw(0);
    Draw(40);
    const auto* t = static_cast<const SlideOpenTransition*>(transition_);
    const RECT frontiers{t->left, t->top, t->right, t->bottom};
    Draw(30);
    EXPECT_EQ(t->left, frontiers.left);
    EXPECT_EQ(t->right, frontiers.right);
    EXPECT_EQ(t->top, frontiers.top);
    EXPECT_EQ(t->bottom, frontiers.bottom);
}

// On a wide window the corners move by p across and by p m1y / m1x down,
// rounded down; both reach the edges at the last position.
TEST_F(SlideOpenTest, CornersOnAWideWindow) {
    Run(kKinds[2], host::PixelLayout::Bgrx32, 101, 31, 97, 23, false);
    EXPECT_EQ(n_, 51);
    const auto* t = static_cast<const SlideOpenTransition*>(transition_);
    Draw(0);
    Draw(n_);
    EXPECT_EQ(t->left, 0);
    EXPECT_EQ(t->right, 101);
    EXPECT_EQ(t->top, 0);
    EXPECT_EQ(t->bottom, 31);
}

TEST_F(SlideOpenTest, NamesAndTheCatalogue) {
    for (const OpenKind& kind : kKinds) EXPECT_STREQ(kind.cls->GetName(0, 1), kind.name);
    Transition* t = TransCreate(&kSsSlideOpenCornersClass, 1, 2);
    std::int32_t d[kDescWords];
    t->cls->Describe(t, d);
    EXPECT_EQ(d[DescDirection], 1);
    EXPECT_EQ(d[DescTwoPass], 1);
    t->cls->Destroy(t);
    surftest::ExpectCatalogueClasses(
        {{192, &kSsSlideOpenHClass}, {193, &kSsSlideOpenVClass}, {194, &kSsSlideOpenCornersClass}});
}

}  // namespace
