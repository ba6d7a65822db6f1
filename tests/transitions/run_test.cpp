// Whole runs on the display stack: every class of the engine ends with the
// new frame exactly on screen, at 32, 24, 5-6-5 and 5-5-5 bits, clipped by a
// covering window and unclipped, across two monitors, on DirectDraw and GDI;
// runs that cannot begin fall back to the cross-fade and the cut.
#include <string>
#include <tuple>
#include <vector>

#include "host/kernel/time.h"
#include "trans_fixture.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/catalogue/engine_api.h"

namespace {

using transtest::TransDisplayTest;

constexpr int kPictureW = 240, kPictureH = 80;  // inside the 300 x 100 client area

// Runs to the end on the virtual clock, then ends the run.
void RunToEnd(TransitionRun* run) {
    for (int i = 0; i < 100000 && !RunIsDone(run); ++i) Sleep(5);
    ASSERT_EQ(RunIsDone(run), 1);
    RunEnd(run);
}

class CatalogueRuns : public TransDisplayTest {
protected:
    void SetUp() override {
        transtest::BuildFullCatalogue();
    }
    void TearDown() override {
        transtest::FreeCatalogue();
        TransDisplayTest::TearDown();
    }
};

struct Case {
    host::PixelLayout primary, left;
    bool cover, gdi;
};

class EveryClass : public CatalogueRuns,
                   public ::testing::WithParamInterface<std::tuple<Case, transtest::Cpu, int>> {};

TEST_P(EveryClass, EndsWithTheNewFrameExactlyOnScreen) {
    const auto [c, cpu, index] = GetParam();
    transtest::UseCpu(cpu);
    Start(transtest::TwoMonitors(c.primary, c.left), c.cover, c.gdi);
    Frame* from = MakeFrame(kPictureW, kPictureH, 1);
    Frame* to = MakeFrame(kPictureW, kPictureH, 2);
    ASSERT_EQ(from->pieceCount, c.gdi ? 1 : 2);
    EngShowFrame(from, &context_, 1, 1);
    ASSERT_EQ(CheckScreen(from), "");
    TransitionRun run;
    ASSERT_EQ(RunStartTimed(&run, 0, from, to, &context_, 0, index, 400, 0), 0);
    EXPECT_EQ(TransRegistry()->entries[index].failed, 0);
    RunToEnd(&run);
    EXPECT_EQ(run.finalNotShown, 0);
    EXPECT_EQ(CheckScreen(to), "") << TransEntryName(TransRegistry(), index);
}

const Case kCases[] = {
    {host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565, false, false},
    {host::PixelLayout::Bgr24, host::PixelLayout::Xrgb32, true, false},
    {host::PixelLayout::Rgb555, host::PixelLayout::Rgb24, false, false},
    {host::PixelLayout::Rgb565, host::PixelLayout::Rgbx32, true, false},
    {host::PixelLayout::Xbgr32, host::PixelLayout::Rgb555, true, false},
    {host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565, false, true},
    {host::PixelLayout::Rgb565, host::PixelLayout::Bgr24, true, true},
};

// ssBlend, ssNone, ssDissolve, ssDissolve2, ssSquares, ssSquares2, ssPuzzle, ssPuzzle2.
INSTANTIATE_TEST_SUITE_P(Runs, EveryClass,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(transtest::Cpu::NoMmx, transtest::Cpu::IntelSse),
                                            ::testing::Range(0, 8)));

// The rectangle and simple wipes, indexes 133 to 188, clipped by the covering
// window, every other entry on DirectDraw with the wide kernels and the rest
// on GDI with the plain ones.
INSTANTIATE_TEST_SUITE_P(WipesDirect, EveryClass,
                         ::testing::Combine(::testing::Values(kCases[1]), ::testing::Values(transtest::Cpu::Amd3dNow),
                                            ::testing::Range(133, 189, 2)));
INSTANTIATE_TEST_SUITE_P(WipesGdi, EveryClass,
                         ::testing::Combine(::testing::Values(kCases[6]), ::testing::Values(transtest::Cpu::NoMmx),
                                            ::testing::Range(134, 189, 2)));

// The sine and random wipes (indexes 90-93) and the radial wipes (100-132),
// each entry on one of the layout cases and processors in turn.
std::vector<std::tuple<Case, transtest::Cpu, int>> RaggedAndRadialWipes() {
    std::vector<std::tuple<Case, transtest::Cpu, int>> runs;
    int k = 0;
    for (int index = 90; index <= 132; ++index) {
        if (index > 93 && index < 100) continue;
        runs.emplace_back(kCases[k % 7], k % 2 ? transtest::Cpu::NoMmx : transtest::Cpu::IntelSse, index);
        ++k;
    }
    return runs;
}
INSTANTIATE_TEST_SUITE_P(RaggedAndRadialWipes, EveryClass, ::testing::ValuesIn(RaggedAndRadialWipes()));

class Fallback : public CatalogueRuns {
protected:
    void SetUp() override {
        CatalogueRuns::SetUp();
        Start(transtest::TwoMonitors(host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565), false, false);
        from_ = MakeFrame(kPictureW, kPictureH, 1);
        to_ = MakeFrame(kPictureW, kPictureH, 2);
        EngShowFrame(from_, &context_, 1, 1);
    }
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
};

TEST_F(Fallback, AnEntryThatCannotBeginFallsBackToTheCrossFade) {
    const TransitionRegistry* reg = TransRegistry();
    const std::int32_t push = TransEntryIndexOfId(reg, 177);  // a command class: refuses frames across two monitors
    TransitionRun run;
    ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, push, -1, 0), 0);
    EXPECT_EQ(reg->entries[push].failed, 1);
    EXPECT_EQ(run.transition->cls, reg->entries[0].cls);
    RunToEnd(&run);
    EXPECT_EQ(CheckScreen(to_), "");
}

// A negative index asks for the first entry of a family; when that entry
// cannot begin it is marked failed and the run falls back like any other.
TEST_F(Fallback, AFamilyRequestFallsBackFromTheEntryItNames) {
    const TransitionRegistry* reg = TransRegistry();
    const std::int32_t push = TransEntryIndexOfId(reg, 177);
    ASSERT_EQ(reg->entries[push].family, 1);  // ssPushes, the second family
    TransitionRun run;
    ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, -2, -1, 0), 0);
    EXPECT_EQ(reg->entries[push].failed, 1);
    EXPECT_EQ(run.transition->cls, reg->entries[0].cls);
    RunToEnd(&run);
    EXPECT_EQ(CheckScreen(to_), "");
}

TEST_F(Fallback, TheCutWhenTheCrossFadeIsMissing) {
    TransitionRegistry* reg = TransRegistry();
    const std::int32_t push = TransEntryIndexOfId(reg, 177);
    reg->entries[0].id = 999;  // no entry answers to the cross-fade's id: the weighted choice
    for (int i = 0; i < reg->count; ++i) TransEntrySetEnabled(reg, i, 0);  // finds nothing either
    TransitionRun run;
    ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, push, -1, 0), 0);
    EXPECT_EQ(run.transition->cls, reg->entries[1].cls);
    RunToEnd(&run);
    EXPECT_EQ(CheckScreen(to_), "");
}

TEST_F(Fallback, RandomRequestsSkipFailedEntriesAndDisabledOnes) {
    TransitionRegistry* reg = TransRegistry();
    for (int i = 0; i < reg->count; ++i) TransEntrySetEnabled(reg, i, 0);
    TransitionRun run;
    ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, reg->count + 5, -1, 0), 0);
    EXPECT_EQ(run.transition->cls, reg->entries[0].cls);  // nothing eligible: the cross-fade
    RunToEnd(&run);
    for (int i = 0; i < reg->count; ++i) TransEntrySetEnabled(reg, i, 0);
    TransEntrySetEnabled(reg, TransEntryIndexOfId(reg, 177), 1);
    TransEntrySetEnabled(reg, TransEntryIndexOfId(reg, 178), 1);
    ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, reg->count, -1, 0), 0);
    EXPECT_EQ(reg->entries[TransEntryIndexOfId(reg, 177)].failed, 1);
    EXPECT_EQ(reg->entries[TransEntryIndexOfId(reg, 178)].failed, 1);
    EXPECT_EQ(run.transition->cls, reg->entries[0].cls);
    RunToEnd(&run);
    EXPECT_EQ(CheckScreen(to_), "");
}

TEST_F(Fallback, NoTransitionAtAllReportsFailureAndDone) {
    TransRegistryFree(TransRegistry());
    TransRegistryInit(TransRegistry());
    TransitionRun run;
    EXPECT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, 0, -1, 0), 1);
    EXPECT_EQ(run.transition, nullptr);
    EXPECT_EQ(RunIsDone(&run), 1);
    EXPECT_EQ(RunFinish(&run), 0);
    RunEnd(&run);
}

TEST_F(Fallback, EngineTableAndCanTransition) {
    const EngineApi* api = EngInitApi();
    EXPECT_EQ(api->StartRun, &RunStartTimed);
    EXPECT_EQ(api->CreateDisplay, ops_->CreateContext);
    EXPECT_EQ(api->ApiSpare1, nullptr);
    EXPECT_EQ(api->BitmapToFrameOnDisplay, &FrameFromBitmapOnDisplay);
    EXPECT_EQ(EngCanTransition(), 1);
    TransitionRegistry* reg = TransRegistry();
    for (int i = 0; i < reg->count; ++i) TransEntrySetEnabled(reg, i, 0);
    EXPECT_EQ(EngCanTransition(), 0);
    TransEntrySetEnabled(reg, 3, 1);
    EXPECT_EQ(EngCanTransition(), 1);
}

TEST_F(Fallback, ShowFrameCentresAndBlackensTheRest) {
    EngShowFrame(to_, &context_, 1, 1);
    EXPECT_EQ(context_.viewportX, 30);
    EXPECT_EQ(context_.viewportY, 10);
    EXPECT_EQ(CheckScreen(to_), "");
    EngShowFrame(nullptr, &context_, 1, 1);
}

TEST(EightBitScreen, CannotTransition) {
    host::ResetDesktop();
    host::MonitorSetup m;
    m.layout = host::PixelLayout::Pal8;
    ASSERT_TRUE(host::ConfigureMonitors({m}));
    transtest::BuildFullCatalogue();
    EXPECT_EQ(EngCanTransition(), 0);
    transtest::FreeCatalogue();
    host::ResetDesktop();
}

}  // namespace
