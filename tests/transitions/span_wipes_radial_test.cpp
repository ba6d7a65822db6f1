// The radial wipes against a plain model of their geometry: rings of the
// centre, circles sliding up or across, beams and diameters from the border
// pixels, fans about a pivot on the bottom or top edge; the angles that
// order the sweeps and the remap that turns them at an even angular speed;
// the interleaved rings' own walk. Every class runs on the headless display
// in both directions and both variants, at odd and tiny sizes, at 32, 24 and
// 16 bits through both renderer families, and ends on the new frame.
#include <algorithm>
#include <cmath>

#include "host/kernel/faults.h"
#include "transitions/span/span_wipes_radial.h"
#include "wipe_screen.h"

namespace {

using wipemodel::Elements;
using wipemodel::WipeRun;
using wipemodel::Stepping;

// The class's elements as the geometry says, the angle of each line, the
// sweep its remap covers (0: no remap) and, for the interleaved rings, the
// order in which the steps give the rings.
struct Model {
    Elements e;
    std::vector<double> angles;
    double sweep = 0;
    std::vector<int> order;

    Model(int w, int h) : e(w, h) {}
    void Line(int x0, int y0, int x1, int y1, double angle) {
        wipemodel::AddLine(e, x0, y0, x1, y1);
        angles.push_back(angle);
    }
    void Ring(int x, int y, int r) { e.AddClaiming(wipemodel::RingPoints(e.w, e.h, x, y, r)); }

    // Step j of a pass reaches the first line whose angle is not below
    // j x sweep / n.
    std::vector<int> Remap() const {
        std::vector<int> remap;
        if (sweep == 0) return remap;
        const int n = static_cast<int>(angles.size());
        int k = 0;
        for (int j = 0; j < n; ++j) {
            while (k < n && angles[k] < j * sweep / n) ++k;
            remap.push_back(k);
        }
        return remap;
    }
};

int Rings(int w, int h) { return static_cast<int>(std::floor(std::sqrt(double(w) * w + double(h) * h))) / 2 + 1; }

Model CircleOut(int w, int h, int) {
    Model m(w, h);
    for (int r = 0; r < Rings(w, h); ++r) m.Ring(w / 2, h / 2, r);
    m.e.RestToLast();
    return m;
}

// The rings going out by even groups of t, then coming in by odd ones.
Model CircleOutInt(int w, int h, int clientHeight) {
    Model m = CircleOut(w, h, 0);
    const int rings = Rings(w, h), t = clientHeight >= 230 ? 8 : 3;
    for (int r = 0; r < rings; ++r)
        if ((r / t) % 2 == 0) m.order.push_back(r);
    for (int r = rings - 1; r >= 0; --r)
        if ((r / t) % 2 == 1) m.order.push_back(r);
    return m;
}

Model Radar(int w, int h, int) {
    Model m(w, h);
    const int cx = w / 2, cy = h / 2;
    m.sweep = 2 * 3.141592;
    // Clockwise from twelve o'clock; the lower-right corner twice.
    std::vector<std::pair<int, int>> border[5];
    for (int x = cx; x < w; ++x) border[0].push_back({x, 0});
    for (int y = 1; y < h; ++y) border[1].push_back({w - 1, y});
    for (int x = w - 1; x >= 0; --x) border[2].push_back({x, h - 1});
    for (int y = h - 2; y >= 0; --y) border[3].push_back({0, y});
    for (int x = 1; x < cx; ++x) border[4].push_back({x, 0});
    for (int g = 0; g < 5; ++g)
        for (auto [px, py] : border[g]) {
            double a = std::atan2(double(px - cx), double(cy - py));
            if ((g == 2 && a < 0) || g >= 3) a += 6.283184;
            m.Line(cx, cy, px, py, a);
        }
    return m;
}

Model DRadar(int w, int h, int) {
    Model m(w, h);
    const int cx = w / 2, cy = h / 2;
    m.sweep = 3.141592;
    for (int i = 0; cx + i < w; ++i) m.Line(cx + i, 0, w - 1 - cx - i, h - 1, std::atan2(double(i), double(cy)));
    for (int y = 1; y < h; ++y) m.Line(w - 1, y, 0, h - 1 - y, std::atan2(double(w - 1 - cx), double(cy - y)));
    for (int x = w - 2; x >= cx; --x) m.Line(x, h - 1, w - 1 - x, 0, std::atan2(double(x - cx), double(cy - h + 1)));
    return m;
}

Model CircleBT(int w, int h, int) {
    Model m(w, h);
    for (int y = h + w / 2; y >= 1; --y) m.Ring(w / 2, y, w / 2);
    m.e.RestToLast();
    return m;
}

Model CircleLR(int w, int h, int) {
    Model m(w, h);
    for (int x = -(h / 2); x < w; ++x) m.Ring(x, h / 2, h / 2);
    return m;
}

Model CircleLRF(int w, int h, int) {
    Model m(w, h);
    for (int x = w + h / 2; x >= 1; --x) m.Ring(x, h / 2, h / 2);
    m.e.RestToLast();
    return m;
}

// Lines through the pivot on the bottom edge, both halves at once, the
// centre line last.
Model FanB(int w, int h, int) {
    Model m(w, h);
    const int cx = w / 2;
    m.sweep = 1.570796;
    for (int y = h - 1; y >= 0; --y) {
        const double a = std::atan2(double(-cx), double(h - 1 - y)) + 1.570796;
        m.Line(0, y, cx, h - 1, a);
        m.Line(cx, h - 1, w - 1, y, a);
    }
    for (int x = 1; x < cx; ++x) {
        const double a = std::atan2(double(x - cx), double(h - 1)) + 1.570796;
        m.Line(x, 0, cx, h - 1, a);
        m.Line(w - 1 - x, 0, cx, h - 1, a);
    }
    m.Line(cx, 0, cx, h - 1, 1.570796);
    return m;
}

Model FanT(int w, int h, int) {
    Model m(w, h);
    const int cx = w / 2;
    m.sweep = 1.570796;
    for (int y = 0; y < h; ++y) {
        const double a = -std::atan2(double(-cx), double(-y)) - 1.570796;
        m.Line(0, y, cx, 0, a);
        m.Line(cx, 0, w - 1, y, a);
    }
    for (int x = 1; x < cx; ++x) {
        const double a = -std::atan2(double(x - cx), double(1 - h)) - 1.570796;
        m.Line(x, h - 1, cx, 0, a);
        m.Line(w - 1 - x, h - 1, cx, 0, a);
    }
    m.Line(cx, 0, cx, h - 1, 1.570796);
    return m;
}

struct ClassModel {
    const SpanClass* cls;
    Model (*model)(int w, int h, int clientHeight);
    bool twoVariants;  // and two directions
};

const ClassModel kClasses[] = {
    {&kSsCircleOutClass, &CircleOut, true},   {&kSsCircleOutIntClass, &CircleOutInt, false},
    {&kSsRadarCWClass, &Radar, true},         {&kSsDRadarCWClass, &DRadar, true},
    {&kSsCircleBTClass, &CircleBT, true},     {&kSsCircleLRClass, &CircleLR, true},
    {&kSsCircleLRFClass, &CircleLRF, true},   {&kSsFanBCloseClass, &FanB, true},
    {&kSsFanTCloseClass, &FanT, true},
};

const ClassModel& ModelOf(const SpanClass* cls) {
    for (const ClassModel& c : kClasses)
        if (c.cls == cls) return c;
    return kClasses[0];
}

// Every class, each of its directions and variants, at odd and even sizes
// and at 1 x 1, 1 x N, N x 1 and 2 x 2, on the three depths and through both
// renderer families; the lead band once per class.
std::vector<WipeRun> Runs() {
    const std::pair<int, int> sizes[] = {{7, 5}, {16, 9}, {23, 14}, {10, 31}};
    const std::pair<int, int> tiny[] = {{1, 1}, {1, 6}, {7, 1}, {2, 2}};
    const host::PixelLayout layouts[] = {host::PixelLayout::Bgrx32, host::PixelLayout::Bgr24,
                                         host::PixelLayout::Rgb565};
    const char* cpus[] = {"portable", "sse", "mmx", "3dnow"};
    std::vector<WipeRun> runs;
    int k = 0;
    const auto add = [&](const SpanClass* cls, int kind, std::pair<int, int> size, int leadBand) {
        runs.push_back({cls, kind / 2, kind % 2 + 1, size.first, size.second, layouts[k % 3], cpus[(k / 3) % 4],
                        leadBand});
        ++k;
    };
    for (const ClassModel& c : kClasses) {
        const int kinds = c.twoVariants ? 4 : 1;
        for (int kind = 0; kind < kinds; ++kind) {
            add(c.cls, kind, sizes[(kind + k) % 4], 0);
            add(c.cls, kind, sizes[(kind + k + 2) % 4], 0);
        }
        for (int i = 0; i < 4; ++i) add(c.cls, i % kinds, tiny[i], 0);
        add(c.cls, 0, {19, 12}, 1);
        add(c.cls, c.twoVariants ? 3 : 0, {150, 33}, 0);  // across both monitors
    }
    return runs;
}

class RadialOnScreen : public wipemodel::WipeScreen {
protected:
    void RunAll(const SpanClass* cls) {
        WipeScreen::RunAll(Runs(), cls, 1, [](const WipeRun& r, const DisplayContext& c, Stepping* s) {
            const Model m = ModelOf(r.cls).model(r.w, r.h, c.clientHeight);
            s->remap = m.Remap();
            s->order = m.order;
            return m.e;
        });
    }
};

TEST_F(RadialOnScreen, CircleOut) { RunAll(&kSsCircleOutClass); }
TEST_F(RadialOnScreen, CircleOutInt) { RunAll(&kSsCircleOutIntClass); }
TEST_F(RadialOnScreen, Radar) { RunAll(&kSsRadarCWClass); }
TEST_F(RadialOnScreen, DRadar) { RunAll(&kSsDRadarCWClass); }
TEST_F(RadialOnScreen, CircleBT) { RunAll(&kSsCircleBTClass); }
TEST_F(RadialOnScreen, CircleLR) { RunAll(&kSsCircleLRClass); }
TEST_F(RadialOnScreen, CircleLRF) { RunAll(&kSsCircleLRFClass); }
TEST_F(RadialOnScreen, FanB) { RunAll(&kSsFanBCloseClass); }
TEST_F(RadialOnScreen, FanT) { RunAll(&kSsFanTCloseClass); }

TEST(RadialBuild, DescriptorsAndStepCounts) {
    struct Row {
        const SpanClass* cls;
        int w, h, steps, word2, reverse, word4, passMode, band, remap;
    };
    const Row rows[] = {
        {&kSsCircleOutClass, 200, 150, 126, 1, 1, 1, 4, 2, 0},   {&kSsCircleOutIntClass, 200, 150, 126, 0, 0, 1, 1, 0, 0},
        {&kSsRadarCWClass, 200, 150, 697, 1, 0, 1, 4, 2, 1},     {&kSsDRadarCWClass, 200, 150, 348, 1, 0, 1, 4, 3, 1},
        {&kSsDRadarCWClass, 201, 150, 350, 1, 0, 1, 4, 3, 1},    {&kSsCircleBTClass, 200, 150, 250, 1, 1, 2, 2, 2, 0},
        {&kSsCircleLRClass, 200, 150, 275, 1, 1, 2, 2, 2, 0},    {&kSsCircleLRFClass, 200, 151, 275, 1, 1, 2, 2, 2, 0},
        {&kSsFanBCloseClass, 200, 150, 499, 1, 1, 1, 2, 2, 1},   {&kSsFanTCloseClass, 201, 150, 499, 1, 1, 1, 2, 2, 1},
    };
    for (const Row& r : rows) {
        for (int variant = 1; variant <= 2; ++variant) {
            wipemodel::Offscreen b(r.cls, 1, variant, r.w, r.h, 1024, 768);
            const char* name = r.cls->GetName(1, variant);
            ASSERT_EQ(b.result, 0) << name;
            const std::int32_t want[kDescWords] = {2000, r.steps, r.word2, r.reverse, r.word4, r.passMode, r.band,
                                                   1,    variant == 2 ? 1 : 0, 0, 0};
            for (int i = 0; i < kDescWords; ++i) EXPECT_EQ(b.descriptor[i], want[i]) << name << " word " << i;
            EXPECT_EQ(b.t->elementCount, r.steps) << name;
            EXPECT_EQ(b.t->bandWidth, r.band) << name;
            EXPECT_EQ(b.t->remapEnabled, r.remap) << name;
            EXPECT_NE(b.t->drawnMap, nullptr) << name;
        }
    }
}

TEST(RadialBuild, NamesByDirectionAndVariant) {
    EXPECT_STREQ(kSsCircleOutClass.GetName(0, 2), "ssCircleOut2");
    EXPECT_STREQ(kSsCircleOutClass.GetName(1, 1), "ssCircleIn");
    EXPECT_STREQ(kSsRadarCWClass.GetName(1, 2), "ssRadarCCW2");
    EXPECT_STREQ(kSsCircleLRFClass.GetName(1, 1), "ssCircleRLF");
    EXPECT_STREQ(kSsFanTCloseClass.GetName(1, 2), "ssFanTOpen2");
    EXPECT_STREQ(kSsCircleOutIntClass.GetName(0, 1), "ssCircleOutInt");
}

// The first beam of an 800 x 600 radar is the column from the centre up to
// (400, 0); its remap sends step j to the first beam at or beyond
// j x 2 x 3.141592 / 2797.
TEST(RadialBuild, RadarBeamsAndTheirRemap) {
    wipemodel::Offscreen b(&kSsRadarCWClass, 0, 1, 800, 600, 800, 600);
    ASSERT_EQ(b.t->elementCount, 2797);
    const StepRunList* first = b.t->elements[0];
    EXPECT_EQ(first->count, 301);
    for (int y = 0; y <= 300; ++y) ASSERT_EQ(first->rowCounts[y], 1);
    EXPECT_EQ(first->entries[0].x, 400);
    const Model m = Radar(800, 600, 0);
    const std::vector<int> remap = m.Remap();
    EXPECT_EQ(std::vector<int>(b.t->remap, b.t->remap + 2797), remap);
    EXPECT_EQ(remap[0], 0);
    // An eighth of a turn is reached by the top row's beams up to 45 degrees.
    EXPECT_EQ(remap[350], 301);
    for (int j = 1; j < 2797; ++j) ASSERT_GE(remap[j], remap[j - 1]);
}

// With 500 rings and groups of 8 (a client height of at least 230) the walk
// gives rings 0-7, 16-23, ... going out and 495-488, 479-472, ... coming in.
TEST(RadialBuild, InterleavedRingsWalkOutByEvenGroupsAndBackByOdd) {
    wipemodel::Offscreen b(&kSsCircleOutIntClass, 0, 1, 998, 2, 1024, 768);  // a diagonal of 998
    ASSERT_EQ(b.t->elementCount, 500);
    const std::int32_t params[kRunParams] = {1, 0, 0, -1};
    TransSpanConfigure(b.t, params);
    std::vector<int> order;
    for (int p : wipemodel::Positions(500)) {
        StepRunList** list = nullptr;
        std::int32_t count = 0;
        EXPECT_EQ(static_cast<const SpanClass*>(b.t->cls)->ElementsAt(b.t, p, &list, &count), 1);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(list[i]->state, SpanStateNew);
            order.push_back(static_cast<int>(std::find(b.t->elements, b.t->elements + 500, list[i]) - b.t->elements));
        }
        b.t->currentPosition = p;
    }
    ASSERT_EQ(order.size(), 500u);
    EXPECT_EQ(order, CircleOutInt(998, 2, 768).order);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 16, 17}));
    const auto in = std::find(order.begin(), order.end(), 495);
    ASSERT_NE(in, order.end());
    EXPECT_EQ(std::vector<int>(in, in + 10), (std::vector<int>{495, 494, 493, 492, 491, 490, 489, 488, 479, 478}));
}

// Every pixel belongs to an element, so the last step completes the new
// picture: also the corners beyond the last centred ring (one of them on a
// 1280 x 1024 picture) and the edge that a circle of radius 0 or 1 stopping
// at centre 1 never reaches; those join the last element.
TEST(RadialBuild, EveryPixelBelongsToAnElement) {
    struct Row {
        const SpanClass* cls;
        int w, h;
    };
    const Row rows[] = {{&kSsCircleOutClass, 2, 2},  {&kSsCircleOutClass, 6, 5},
                        {&kSsCircleOutIntClass, 4, 9},    {&kSsCircleBTClass, 3, 7},   {&kSsCircleBTClass, 1, 4},
                        {&kSsCircleLRFClass, 8, 3},       {&kSsCircleLRFClass, 5, 1},  {&kSsRadarCWClass, 33, 21},
                        {&kSsDRadarCWClass, 33, 21},      {&kSsFanBCloseClass, 33, 21}, {&kSsFanTCloseClass, 33, 21}};
    for (const Row& r : rows) {
        wipemodel::Offscreen b(r.cls, 0, 1, r.w, r.h, 1024, 768);
        std::vector<std::uint8_t> covered(static_cast<std::size_t>(r.w) * r.h, 0);
        for (int i = 0; i < b.t->elementCount; ++i)
            for (int p : wipemodel::BuiltSet(b.t->elements[i], r.w)) covered[static_cast<std::size_t>(p)] = 1;
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0) << r.cls->GetName(0, 1) << " " << r.w << "x" << r.h;
    }
    // The one pixel of a 1280 x 1024 picture beyond the rings comes with the
    // outermost ring.
    wipemodel::Offscreen b(&kSsCircleOutClass, 0, 1, 1280, 1024, 1024, 768);
    Elements rings(1280, 1024);
    for (int r = 0; r < Rings(1280, 1024); ++r) rings.AddClaiming(wipemodel::RingPoints(1280, 1024, 640, 512, r));
    rings.RestToLast();
    EXPECT_EQ(wipemodel::CompareElements(b.t, rings), "");
    const std::vector<int> last = wipemodel::BuiltSet(b.t->elements[b.t->elementCount - 1], 1280);
    ASSERT_EQ(std::count(rings.claimed.begin(), rings.claimed.end(), 0), 1);
    const int beyond = static_cast<int>(std::find(rings.claimed.begin(), rings.claimed.end(), 0) - rings.claimed.begin());
    EXPECT_TRUE(std::binary_search(last.begin(), last.end(), beyond));
}

// Pictures without pixels are left to another transition.
TEST(RadialBuild, EmptyPicturesAreRefused) {
    for (const ClassModel& c : kClasses) {
        for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
            wipemodel::Offscreen b(c.cls, 0, 1, w, h, 100, 100);
            EXPECT_EQ(b.result, 1) << c.cls->GetName(0, 1) << " " << w << "x" << h;
        }
    }
}

// Finish draws a paused position at once: the interleaved rings in batches
// of 100, new up to the position's count of rings in the walk, old beyond.
TEST_F(RadialOnScreen, InterleavedRingsFinishInBatches) {
    Stepping s;
    Begin({&kSsCircleOutIntClass, 0, 1, 280, 90, host::PixelLayout::Bgrx32, "sse", 0}, &s);
    if (HasFatalFailure()) return;
    const Model m = CircleOutInt(280, 90, context_.clientHeight);
    ASSERT_EQ(s.n, 148);
    s.order = m.order;
    for (int p : {0, 37, 120, 148}) {
        transtest::FillGuard();
        t_->cls->Finish(t_, p);
        EXPECT_EQ(ComparePicture(wipemodel::Shown(m.e, s, p), true), "") << "position " << p;
    }
    EXPECT_EQ(CheckScreen(to_), "");
}

// A step whose stream cannot be made (no memory to grow it) is listed again
// by the next call, so the interleaved walk loses no ring.
TEST_F(RadialOnScreen, InterleavedRingsListAStepAgainAfterAFailedCompile) {
    Stepping s;
    Begin({&kSsCircleOutIntClass, 0, 1, 280, 90, host::PixelLayout::Bgrx32, "sse", 0}, &s);
    if (HasFatalFailure()) return;
    t_->cls->Draw(t_, 10, 0, 1);
    t_->cls->Draw(t_, 10, 0, 1);  // the first ten rings are on screen
    host::KernelAddFault(host::KernelFault::Allocation, 0, -1);
    t_->cls->Draw(t_, s.n, 0, 1);  // all the others in one stream, which cannot grow
    host::KernelClearFaults();
    ASSERT_EQ(Span()->pending, 0);
    EXPECT_EQ(Span()->currentPosition, 10);
    t_->cls->Draw(t_, s.n, 0, 1);
    t_->cls->Draw(t_, s.n, 1, 1);
    EXPECT_EQ(CheckScreen(to_), "");
}

// Finish of a two-pass ring wipe closing in: half weight once the first pass
// has passed a ring, full weight once the second pass has, in 17 levels
// without MMX.
TEST_F(RadialOnScreen, TwoPassRingsFinishAtAnyPosition) {
    Stepping s;
    Begin({&kSsCircleOutClass, 1, 2, 31, 17, host::PixelLayout::Rgb565, "portable", 0}, &s);
    if (HasFatalFailure()) return;
    const Model m = CircleOut(31, 17, 0);
    ASSERT_EQ(s.passes, 2);
    ASSERT_EQ(s.reverse, 1);
    for (int p : {0, 5, s.n, s.n + 3, 2 * s.n - 1, s.Last()}) {
        t_->cls->Finish(t_, p);
        EXPECT_EQ(ComparePicture(wipemodel::Finished(m.e, s, p), false), "") << "position " << p;
    }
    EXPECT_EQ(CheckScreen(to_), "");
}

// The fans start with the two halves of the pivot's edge, at one angle, and
// end with the centre line.
TEST(RadialBuild, FansStartAlongTheEdgeAndEndOnTheCentreLine) {
    for (const SpanClass* cls : {&kSsFanBCloseClass, &kSsFanTCloseClass}) {
        wipemodel::Offscreen b(cls, 0, 1, 20, 10, 300, 100);
        const int edge = cls == &kSsFanBCloseClass ? 9 : 0;
        EXPECT_EQ(b.t->elements[0]->rowCounts[edge], 11) << cls->GetName(0, 1);  // (0, edge) to the pivot (10, edge)
        EXPECT_EQ(b.t->elements[1]->rowCounts[edge], 10) << cls->GetName(0, 1);  // the pivot to (19, edge)
        // 1.570796 falls short of a quarter turn, so the bottom fan's edge
        // lines lie a hair below angle 0 and come with the very first step.
        EXPECT_EQ(b.t->remap[0], cls == &kSsFanBCloseClass ? 2 : 0);
        const StepRunList* centre = b.t->elements[b.t->elementCount - 1];
        EXPECT_EQ(centre->count, 10);
        EXPECT_EQ(centre->entries[0].x, 10);
    }
}

}  // namespace
