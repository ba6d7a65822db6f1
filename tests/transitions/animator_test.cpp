// The animator on the virtual clock: positions from draw counts, refresh
// rate and duration; ticks placed 3 ms before the refresh the display
// reports; pause, resume and stop; and a long series of start, pause,
// resume and stop cycles that must leave no timer and no race behind.
#include <algorithm>
#include <vector>

#include "host/kernel/crt.h"
#include "host/kernel/faults.h"
#include "host/kernel/mm_timer.h"
#include "host/kernel/time.h"
#include "trans_fixture.h"
#include "transitions/base/animator.h"
#include "transitions/base/engine.h"

namespace {

using transtest::TransDisplayTest;

struct Drawn {
    std::int32_t position, final;
    DWORD entered, afterWait;  // ms of host time
};

// A class of `steps` positions per pass that records its draws; each draw
// waits for the refresh as a real class does and stamps the animator.
struct FakeTransition : Transition {
    std::int32_t steps = 100, duration = 2000, passMode = 1, twoPass = 0, extra = 0;
    bool remap = false;
    Animator* animator = nullptr;
    DisplayContext* display = nullptr;
    HMONITOR key = 0;
    std::vector<Drawn> draws;
    std::vector<std::int32_t> params;
    std::int32_t finished = -1;
};

FakeTransition* Fake(Transition* t) { return static_cast<FakeTransition*>(t); }

void FakeDescribe(Transition* t, std::int32_t d[kDescWords]) {
    std::fill(d, d + kDescWords, 0);
    d[DescDuration] = Fake(t)->duration;
    d[DescSteps] = Fake(t)->steps;
    d[DescPassMode] = Fake(t)->passMode;
    d[DescTwoPass] = Fake(t)->twoPass;
    d[DescExtraSteps] = Fake(t)->extra;
    d[DescReverseOdd] = 1;
}
void FakeDraw(Transition* t, std::int32_t position, std::int32_t final, std::int32_t) {
    FakeTransition* f = Fake(t);
    Drawn d{position, final, timeGetTime(), 0};
    EngDisplayOps()->WaitFrame(f->display, f->key);
    if (!final) AnimStampDraw(f->animator);
    d.afterWait = timeGetTime();
    f->draws.push_back(d);
}
void FakeConfigure(Transition* t, const std::int32_t* p) { Fake(t)->params.assign(p, p + kRunParams); }
std::int32_t FakeMap(Transition* t, std::int32_t p) { return Fake(t)->remap ? p ^ 1 : p; }
void FakeFinish(Transition* t, std::int32_t p) { Fake(t)->finished = p; }

const TransitionClass kFakeClass = {nullptr, 0, nullptr, nullptr, nullptr, nullptr, &FakeDescribe, &FakeDraw,
                                    &FakeConfigure, &FakeMap, &FakeFinish, nullptr};

class AnimatorTest : public TransDisplayTest {
protected:
    void Setup(DWORD hz) {
        host::MonitorSetup m;
        m.rect = transtest::kPrimary;
        m.refreshHz = hz;
        Start({m}, false, false);
        frame_ = MakeFrame(100, 50, 1);
        fake_.cls = &kFakeClass;
        fake_.display = &context_;
        fake_.key = frame_->pieces[0].key;
        animator_ = AnimNew();
        fake_.animator = animator_;
    }
    void TearDown() override {
        if (animator_) {
            AnimStop(animator_);
            AnimFree(animator_);
        }
        EXPECT_EQ(host::ActiveTimerCount(), 0);
        TransDisplayTest::TearDown();
    }
    void RunToEnd() {
        for (int i = 0; i < 100000 && !AnimIsDone(animator_); ++i) Sleep(1);
        ASSERT_EQ(AnimIsDone(animator_), 1);
    }
    Frame* frame_ = nullptr;
    FakeTransition fake_;
    Animator* animator_ = nullptr;
};

class AnimatorRates : public AnimatorTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(AnimatorRates, PositionsFollowDrawsAndTicksComeJustBeforeTheRefresh) {
    const DWORD hz = GetParam();
    Setup(hz);
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 2000), 0);
    EXPECT_EQ(fake_.params, (std::vector<std::int32_t>{1, 0, 0, 2000}));
    RunToEnd();
    const std::vector<Drawn>& d = fake_.draws;
    const std::int64_t span = 2000 * std::int64_t(hz);
    // The first tick draws three times (draw counts 0, 1, 2); later ticks once.
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(d[1].entered, d[0].afterWait);
    EXPECT_EQ(d[2].entered, d[1].afterWait);
    EXPECT_GT(d[3].entered, d[2].afterWait);
    for (std::size_t i = 0; i < d.size(); ++i) {
        const std::int64_t permille = std::min<std::int64_t>(1000, std::int64_t(i) * 1000000 / span);
        ASSERT_EQ(d[i].position, permille * 100 / 1000) << i;
        ASSERT_EQ(d[i].final, i + 1 == d.size() ? 1 : 0) << i;
    }
    EXPECT_EQ(d.back().position, 100);
    // 2000 ms at hz: half the periods give half the positions.
    EXPECT_EQ(d[hz].position, 50);
    // After the first tick every non-final draw enters in the 3 ms before a
    // refresh of the monitor (its vertical blank is a multiple of the period).
    for (std::size_t i = 3; i + 1 < d.size(); ++i) {
        const DWORD wait = d[i].afterWait - d[i].entered;
        ASSERT_LE(wait, 4u) << i;
        ASSERT_GE(wait, 2u) << i;
    }
    // The run lasts its duration (one draw per refresh).
    EXPECT_NEAR(double(d.back().entered - d.front().entered), 2000.0, 1000.0 / hz * 2 + 1);
}

INSTANTIATE_TEST_SUITE_P(Hz, AnimatorRates, ::testing::Values(60u, 75u));

TEST_F(AnimatorTest, TwoPassesExtraStepsAndTheClassDefault) {
    Setup(75);
    fake_.passMode = 2;
    fake_.twoPass = 1;
    fake_.extra = 3;
    fake_.duration = 400;
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, -1), 0);
    EXPECT_EQ(fake_.params, (std::vector<std::int32_t>{2, 1, 0, -1}));
    EXPECT_EQ(animator_->lastPosition, 203);
    RunToEnd();
    EXPECT_EQ(fake_.draws.back().position, 203);
    EXPECT_NEAR(double(fake_.draws.size()), 30.0, 2.0);  // 400 ms at 75 Hz
}

TEST_F(AnimatorTest, OnePassModeOverridesTheTwoPassVariant) {
    Setup(60);
    fake_.passMode = 1;
    fake_.twoPass = 1;
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 100), 0);
    EXPECT_EQ(fake_.params[0], 1);
    EXPECT_EQ(animator_->lastPosition, 100);
    RunToEnd();
}

TEST_F(AnimatorTest, MappedPositionsAreDrawnWhilePositionsNeverDecrease) {
    Setup(60);
    fake_.remap = true;
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 300), 0);
    RunToEnd();
    std::int32_t last = 0;
    for (const Drawn& d : fake_.draws) {
        const std::int32_t position = d.position ^ 1;
        ASSERT_GE(position, last);
        last = position;
    }
    AnimFinish(animator_);
    EXPECT_EQ(fake_.finished, 100 ^ 1);  // a repaint maps its position too
}

TEST_F(AnimatorTest, PauseStretchesTheRunAndResumeContinues) {
    Setup(60);
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 1000), 0);
    Sleep(300);
    AnimPause(animator_);
    Sleep(50);  // the pending tick comes and rests
    const std::size_t drawn = fake_.draws.size();
    const std::int64_t count = animator_->drawCount;
    Sleep(2000);
    EXPECT_EQ(fake_.draws.size(), drawn);
    EXPECT_EQ(animator_->chain, AnimChainResting);
    EXPECT_EQ(AnimIsDone(animator_), 0);
    AnimResume(animator_);
    AnimResume(animator_);  // a second resume arms no second chain
    EXPECT_EQ(host::ActiveTimerCount(), 1);
    RunToEnd();
    EXPECT_EQ(fake_.draws[drawn].position, std::min<std::int64_t>(1000, count * 1000000 / 60000) * 100 / 1000);
    EXPECT_NEAR(double(fake_.draws.size()), 62.0, 2.0);  // the same draws as without the pause
}

TEST_F(AnimatorTest, ResumeBeforeThePendingTickKeepsOneChain) {
    Setup(60);
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 500), 0);
    Sleep(100);
    AnimPause(animator_);
    AnimResume(animator_);  // the pending tick has not fired yet
    EXPECT_EQ(host::ActiveTimerCount(), 1);
    RunToEnd();
    EXPECT_NEAR(double(fake_.draws.size()), 32.0, 2.0);
}

TEST_F(AnimatorTest, StopWhilePausedOrRunningEndsTheChain) {
    Setup(60);
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 1000), 0);
    Sleep(100);
    AnimPause(animator_);
    Sleep(100);
    AnimStop(animator_);
    EXPECT_EQ(animator_->chain, AnimChainEnded);
    EXPECT_EQ(AnimIsDone(animator_), 1);
    EXPECT_EQ(host::ActiveTimerCount(), 0);
}

TEST_F(AnimatorTest, AFailedArmEndsTheRun) {
    Setup(60);
    host::KernelAddFault(host::KernelFault::TimerCreation, 0, 1);
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 1000), 0);
    host::KernelClearFaults();
    EXPECT_EQ(AnimIsDone(animator_), 1);
    EXPECT_EQ(animator_->chain, AnimChainEnded);
    AnimStop(animator_);  // returns at once
}

TEST_F(AnimatorTest, DurationsBelowOneMillisecondStillEnd) {
    Setup(60);
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, -7), 0);
    RunToEnd();
    EXPECT_EQ(fake_.draws.back().position, 100);
    EXPECT_LE(fake_.draws.size(), 4u);
}

TEST_F(AnimatorTest, LongRunsReachTheirEnd) {
    Setup(75);
    // 60 s at 75 Hz: 4500 draws, beyond the 32-bit product of draws x 1,000,000.
    ASSERT_EQ(AnimStart(animator_, &fake_, &context_, frame_, frame_, 1, 60000), 0);
    RunToEnd();
    EXPECT_EQ(fake_.draws.back().position, 100);
    EXPECT_GT(fake_.draws.size(), 4400u);
}

TEST_F(AnimatorTest, AThousandStartPauseResumeStopCycles) {
    Setup(60);
    crt::srand(5);
    for (int cycle = 0; cycle < 1000; ++cycle) {
        fake_.draws.clear();
        Animator* a = AnimNew();
        fake_.animator = a;
        ASSERT_EQ(AnimStart(a, &fake_, &context_, frame_, frame_, 1, 50 + crt::rand() % 100), 0);
        Sleep(DWORD(crt::rand() % 40));
        if (crt::rand() & 1) {
            AnimPause(a);
            Sleep(DWORD(crt::rand() % 30));
            if (crt::rand() & 1) AnimResume(a);
            Sleep(DWORD(crt::rand() % 10));
        }
        AnimStop(a);
        ASSERT_EQ(a->chain, AnimChainEnded);
        AnimFree(a);
        ASSERT_EQ(host::ActiveTimerCount(), 0) << cycle;
    }
    fake_.animator = animator_;
}

}  // namespace
