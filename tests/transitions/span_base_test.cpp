// The span base: step indexes over passes and directions, the lead band, the
// final batches, position remapping, and Draw's pipelining, Finish and the
// border on a display.
#include <algorithm>
#include <vector>

#include "host/ddraw/ddraw.h"
#include "host/kernel/time.h"
#include "trans_fixture.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/span/span_base.h"
#include "transitions/span/span_fades.h"
#include "transitions/span/span_wipes_radial.h"
#include "transitions/span/span_wipes_simple.h"

namespace {

using transtest::TransDisplayTest;

TEST(SpanStepIndex, PassesDirectionsAndReversedOddPasses) {
    struct Row {
        std::int32_t step, passes, reverse, direction, index, alpha;
    };
    const Row rows[] = {
        {50, 2, 0, 0, 50, 128}, {150, 2, 0, 0, 50, 256}, {150, 2, 1, 0, 49, 256}, {50, 2, 1, 1, 49, 128},
        {150, 2, 1, 1, 50, 256}, {10, 1, 0, 0, 10, 256}, {10, 1, 0, 1, 89, 256}, {120, 1, 0, 0, 120, 256},
        {99, 2, 0, 0, 99, 253},
    };
    for (const Row& r : rows) {
        const std::int32_t params[kRunParams] = {r.passes, r.reverse, r.direction, -1};
        std::int32_t alpha = -1;
        EXPECT_EQ(SpanStepIndex(r.step, 100, params, &alpha), r.index) << r.step;
        EXPECT_EQ(alpha, r.alpha) << r.step;
    }
}

// A span transition of n empty elements, for the step routines.
struct Listing {
    explicit Listing(std::int32_t n, std::int32_t band = 0) : elements(n) {
        for (auto& e : elements) e = SpanNewRunList(0, 1);
        t.elements = elements.data();
        t.elementCount = n;
        t.bandWidth = band;
        SpanAllocOutput(&t, n);
        const std::int32_t params[kRunParams] = {1, 0, 0, -1};
        TransSpanConfigure(&t, params);
    }
    ~Listing() {
        for (auto* e : elements) SpanFreeRunList(e);
        t.elements = nullptr;
        t.elementCount = 0;
        SpanFreeElements(&t);
    }
    // Element indexes and states listed for the steps up to p.
    std::vector<std::pair<int, int>> Step(std::int32_t p) {
        StepRunList** list = nullptr;
        std::int32_t count = 0;
        EXPECT_EQ(TransSpanStepElements(&t, p, &list, &count), 1);
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < count; ++i) out.push_back({Index(list[i]), list[i]->state});
        t.currentPosition = p;
        return out;
    }
    int Index(const StepRunList* e) const {
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i] == e) return int(i);
        return -1;
    }
    std::vector<StepRunList*> elements;
    SpanTransition t;
};

TEST(SpanStepElements, LeadBandShowsTheNewestStepsBlack) {
    using V = std::vector<std::pair<int, int>>;
    LeadBandFlag = 1;
    {
        Listing l(10, 2);
        EXPECT_EQ(l.Step(3), (V{{0, 0}, {1, 2}, {2, 2}}));
        EXPECT_EQ(l.Step(5), (V{{1, 0}, {2, 0}, {3, 2}, {4, 2}}));
        EXPECT_EQ(l.Step(12), (V{{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}));
    }
    LeadBandFlag = 0;
    {
        Listing l(10, 2);
        EXPECT_EQ(l.Step(3), (V{{0, 0}, {1, 0}, {2, 0}}));
        EXPECT_EQ(l.Step(12), (V{{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}));
    }
}

TEST(SpanStepElements, OutputNeverTakesMoreThanTwoPasses) {
    Listing l(5);
    const std::int32_t params[kRunParams] = {2, 0, 0, -1};
    TransSpanConfigure(&l.t, params);
    EXPECT_EQ(l.Step(40).size(), 10u);
}

// Batches of at most ten, the elements the position has not reached first,
// never both kinds in one batch, 1 with the last; every sequence starts
// afresh and gives every element once.
TEST(SpanFinalElements, BatchesOfTenBehindThePositionFirst) {
    Listing l(25);
    using Batches = std::vector<std::vector<int>>;  // weights per batch
    const std::vector<int> none10(10, 0), full10(10, 256), half10(10, 128);
    struct Case {
        std::int32_t params[kRunParams];
        int position;
        Batches weights;
        int first;  // element of the first batch's first entry
    };
    const Case cases[] = {
        {{1, 0, 0, -1}, 0, {none10, none10, std::vector<int>(5, 0)}, 0},
        {{1, 0, 0, -1}, 12, {none10, std::vector<int>(3, 0), full10, std::vector<int>(2, 256)}, 12},
        {{1, 0, 0, -1}, 27, {full10, full10, std::vector<int>(5, 256)}, 0},
        // The reversed second pass has reached the last six elements.
        {{2, 1, 0, -1}, 30, {half10, std::vector<int>(9, 128), std::vector<int>(6, 256)}, 0},
        // Backwards, the element of the position's own step counts as reached.
        {{1, 0, 1, -1}, 0, {none10, none10, std::vector<int>(4, 0), {256}}, 0},
    };
    for (const Case& c : cases) {
        TransSpanConfigure(&l.t, c.params);
        for (int round = 0; round < 2; ++round) {
            Batches got;
            std::vector<int> seen(25, 0);
            int first = -1;
            for (std::int32_t last = 0; !last;) {
                StepRunList** list = nullptr;
                std::int32_t count = 0;
                last = TransSpanFinalElements(&l.t, c.position, &list, &count);
                got.emplace_back();
                for (int i = 0; i < count; ++i) {
                    got.back().push_back(list[i]->state == SpanStateNew ? 256 : list[i]->alpha);
                    ++seen[static_cast<std::size_t>(l.Index(list[i]))];
                    if (first < 0) first = l.Index(list[i]);
                }
                ASSERT_LE(got.size(), 10u);
            }
            EXPECT_EQ(got, c.weights) << "position " << c.position;
            EXPECT_EQ(seen, std::vector<int>(25, 1)) << "position " << c.position;
            EXPECT_EQ(first, c.first) << "position " << c.position;
        }
    }
    const std::int32_t one[kRunParams] = {1, 0, 0, -1};
    TransSpanConfigure(&l.t, one);
    // One pass at position 12: elements below 12 complete, the rest untouched.
    EXPECT_EQ(SpanFinalAlpha(11, 12, &l.t), 256);
    EXPECT_EQ(SpanFinalAlpha(12, 12, &l.t), 0);
    const std::int32_t two[kRunParams] = {2, 0, 1, -1};
    TransSpanConfigure(&l.t, two);
    EXPECT_EQ(SpanFinalAlpha(12, 12, &l.t), 128);  // reverse direction counts the step's own element
    EXPECT_EQ(SpanFinalAlpha(11, 12, &l.t), 0);
    EXPECT_EQ(SpanFinalAlpha(3, 30, &l.t), 128);  // second pass, not yet reached from the end
    EXPECT_EQ(SpanFinalAlpha(3, 50, &l.t), 256);
}

TEST(SpanMapPosition, RemapLeavesTheBandAlone) {
    Listing l(4);
    std::int32_t remap[4] = {3, 2, 1, 0};
    l.t.remap = remap;
    EXPECT_EQ(TransSpanMapPosition(&l.t, 1), 1);
    l.t.remapEnabled = 1;
    EXPECT_EQ(TransSpanMapPosition(&l.t, 1), 2);
    EXPECT_EQ(TransSpanMapPosition(&l.t, 4), 4);  // pass count 1: the band after the last pass
    EXPECT_EQ(TransSpanMapPosition(&l.t, 6), 6);
    l.t.remap = nullptr;
    l.t.remapEnabled = 0;
}

class SpanOnDisplay : public TransDisplayTest {
protected:
    void Open(int w, int h, bool gdi = false) {
        Start(transtest::TwoMonitors(host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565), false, gdi);
        from_ = MakeFrame(w, h, 1);
        to_ = MakeFrame(w, h, 2);
        EngShowFrame(from_, &context_, 1, 1);
    }
    void TearDown() override {
        if (t_) {
            t_->cls->End(t_);
            t_->cls->Destroy(t_);
        }
        TransDisplayTest::TearDown();
    }
    void Begin(const SpanClass* cls) {
        t_ = cls->Create(0, 1);
        ASSERT_EQ(t_->cls->Begin(t_, 0, from_, to_, &context_, &run_), 0);
        std::int32_t d[kDescWords];
        t_->cls->Describe(t_, d);
        const std::int32_t params[kRunParams] = {1, 0, 0, -1};
        t_->cls->Configure(t_, params);
        steps_ = d[DescSteps];
    }
    SpanTransition* Span() { return static_cast<SpanTransition*>(t_); }
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    Transition* t_ = nullptr;
    TransitionRun run_;
    std::int32_t steps_ = 0;
};

TEST_F(SpanOnDisplay, DrawShowsWhatThePreviousDrawPrepared) {
    Open(240, 80);
    Begin(&kSsSquaresClass);
    t_->cls->Draw(t_, steps_, 0, 1);  // prepares the whole picture, draws nothing
    EXPECT_EQ(Span()->pending, 1);
    EXPECT_EQ(CheckScreen(from_), "");
    // A failed lock keeps the prepared step.
    host::DDrawFailLocks(1);
    t_->cls->Draw(t_, steps_, 1, 1);
    EXPECT_EQ(Span()->pending, 1);
    EXPECT_EQ(run_.finalNotShown, 1);
    EXPECT_EQ(CheckScreen(from_), "");
    t_->cls->Draw(t_, steps_, 1, 1);
    EXPECT_EQ(Span()->pending, 0);
    EXPECT_EQ(CheckScreen(to_), "");
    t_->cls->Draw(t_, steps_, 1, 1);  // nothing pending: nothing happens
}

// A failed lock while the last step was to be prepared leaves an earlier step
// pending: the final call shows it, but the end state is not on screen.
TEST_F(SpanOnDisplay, AFinalCallShowingAnEarlierStepLeavesTheRepaintToTheCaller) {
    Open(240, 80);
    Begin(&kSsSquaresClass);
    t_->cls->Draw(t_, steps_ / 2, 0, 1);
    t_->cls->Draw(t_, steps_ / 2, 0, 1);  // shows half the squares, prepares nothing new
    host::DDrawFailLocks(1);
    t_->cls->Draw(t_, steps_, 0, 1);
    EXPECT_EQ(Span()->preparedPosition, steps_ / 2);
    t_->cls->Draw(t_, steps_, 1, 1);
    EXPECT_EQ(Span()->pending, 0);
    EXPECT_EQ(run_.finalNotShown, 1);
    EXPECT_NE(CheckScreen(to_), "");
}

TEST_F(SpanOnDisplay, FinishKeepsThePendingStepAndPaintsTheBorder) {
    Open(240, 80);
    Begin(&kSsDissolveClass);
    t_->cls->Draw(t_, 256, 0, 1);
    const BYTE* prepared = Span()->preparedStream;
    transtest::FillGuard();
    t_->cls->Finish(t_, 0);  // position 0: the old picture, and the border
    EXPECT_EQ(CheckScreen(from_), "");
    EXPECT_EQ(Span()->preparedStream, prepared);
    t_->cls->Draw(t_, 256, 1, 1);
    EXPECT_EQ(CheckScreen(to_), "");
}

// A picture larger than the window is centred and cut on both sides. A
// repaint in the middle draws it there too and leaves the origin of the
// steps still to come unchanged, so the run ends on the whole new picture.
TEST_F(SpanOnDisplay, APictureLargerThanTheClientAreaStaysCentredThroughARepaint) {
    for (const SpanClass* cls : {&kSsDissolveClass, &kSsWipeLRClass, &kSsRadarCWClass}) {
        SCOPED_TRACE(cls->GetName(0, 1));
        Open(400, 140);
        Begin(cls);
        EXPECT_EQ(context_.viewportX, -50);
        EXPECT_EQ(context_.viewportY, -20);
        const std::int32_t stride = std::max(1, steps_ / 40);
        for (std::int32_t p = 0; p <= steps_; p += stride) {
            t_->cls->Draw(t_, p, 0, 1);
            if (p / stride == 20) t_->cls->Finish(t_, p);
        }
        EXPECT_EQ(context_.viewportX, -50);
        EXPECT_EQ(context_.viewportY, -20);
        t_->cls->Draw(t_, steps_, 0, 1);
        t_->cls->Draw(t_, steps_, 1, 1);
        EXPECT_EQ(CheckScreen(to_), "");
        t_->cls->End(t_);
        t_->cls->Destroy(t_);
        t_ = nullptr;
        TearDown();
        frames_.clear();
        bitmaps_.clear();
        context_ = DisplayContext{};
    }
}

TEST_F(SpanOnDisplay, CutShowsTheNewFrameOnceAndAgainOnFinish) {
    Open(240, 80);
    Begin(&kSsNoneClass);
    t_->cls->Draw(t_, 0, 0, 1);
    EXPECT_EQ(CheckScreen(to_), "");
    EngShowFrame(from_, &context_, 1, 1);
    t_->cls->Draw(t_, 1, 0, 1);  // the cut is shown only once
    EXPECT_EQ(CheckScreen(from_), "");
    transtest::FillGuard();
    t_->cls->Finish(t_, 1);
    EXPECT_EQ(CheckScreen(to_), "");
}

TEST_F(SpanOnDisplay, RunFinishWhilePausedRedrawsTheCurrentPosition) {
    Open(240, 80);
    TransitionRun run;
    TransRegistryInit(TransRegistry());
    TransRegistryAddFamily(TransRegistry(), 5, "ssFades");
    TransRegistryAdd(TransRegistry(), &kSsDissolveClass, 0, 0, 172, -1, -1, -1, 15);
    ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, 0, 1000, 0), 0);
    Sleep(500);
    AnimPause(run.animator);
    Sleep(100);
    const std::int32_t position = run.animator->currentPosition;
    EXPECT_GT(position, 0);
    EXPECT_LT(position, 256);
    transtest::FillGuard();
    EXPECT_EQ(RunFinish(&run), 1);
    // Every pixel is old or new, as many new ones as the position's elements hold.
    int fresh = 0;
    const LONG fx = context_.clientX + context_.viewportX, fy = context_.clientY + context_.viewportY;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x) {
            const host::Monitor* m = host::MonitorAtPoint(fx + x, fy + y);
            const COLORREF got = m->PixelAt(fx + x, fy + y);
            const int i = y * 240 + x;
            const MonitorEntry* e = DispFindMonitor(&context_, m->handle);
            const COLORREF now = transtest::ShownColour(m, *e, to_, to_->pixels[i]);
            const COLORREF before = transtest::ShownColour(m, *e, from_, from_->pixels[i]);
            ASSERT_TRUE(got == now || got == before) << x << "," << y;
            fresh += got == now && now != before;
        }
    EXPECT_NEAR(fresh, position * 240 * 80 / 256, 240 * 80 / 256 + 80);
    AnimResume(run.animator);
    for (int i = 0; i < 10000 && !RunIsDone(&run); ++i) Sleep(5);
    RunEnd(&run);
    EXPECT_EQ(CheckScreen(to_), "");
    TransRegistryFree(TransRegistry());
}

// A context without a window (a run drawing nowhere) paints no border: every
// pixel of the screen keeps what it held.
TEST_F(SpanOnDisplay, FinishPaintsNoBorderWithoutAWindow) {
    Open(100, 40);
    transtest::FillGuard();
    DisplayContext windowless;
    windowless.viewportX = 20;
    windowless.viewportY = 10;
    EngPaintBorder(&windowless, 10, 10);
    int changed = 0;
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        const host::Monitor* m = host::MonitorAt(i);
        changed += int(std::count_if(m->pixels.begin(), m->pixels.end(), [](BYTE b) { return b != transtest::kGuard; }));
    }
    EXPECT_EQ(changed, 0);
}

}  // namespace
