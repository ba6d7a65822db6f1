#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <thread>

#include "host/kernel/clock.h"
#include "host/kernel/time.h"

namespace {

using host::ClockNs;
using host::kNsPerMs;

TEST(KernelClock, SleepMovesVirtualTimeExactly) {
    host::VirtualClockScope clock(5000);
    EXPECT_EQ(GetTickCount(), 5000u);
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(250);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_EQ(after.QuadPart - before.QuadPart, 2500000);
    EXPECT_EQ(GetTickCount(), 5250u);
    Sleep(0);
    EXPECT_EQ(host::ClockNowNs(), 5250 * kNsPerMs);
}

TEST(KernelClock, TickCountWrapsAt32Bits) {
    host::VirtualClockScope clock(0xFFFFFFF0ull);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    Sleep(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
    EXPECT_EQ(timeGetTime(), 0x10u);
}

TEST(KernelClock, BusyPollingTheTickCountEnds) {
    host::VirtualClockScope clock(100);
    DWORD start = GetTickCount();
    int polls = 0;
    while (GetTickCount() - start < 100) ++polls;
    EXPECT_EQ(polls, 100 * host::kPollsPerVirtualMs - 1);
    EXPECT_EQ(host::ClockNowNs(), 200 * kNsPerMs);
}

TEST(KernelClock, TimeStandsStillWhileAManagedThreadRuns) {
    host::VirtualClockScope clock(0);
    std::latch registered(1);
    std::atomic<bool> release{false};
    ClockNs seenByWorker = -1;
    std::thread worker([&] {
        host::ManagedThread managed;
        registered.count_down();
        while (!release.load()) std::this_thread::yield();
        seenByWorker = host::ClockNowNs();
    });
    registered.wait();
    // Lets the worker go only after real time has passed; virtual time must
    // still wait for it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    Sleep(10);
    EXPECT_EQ(host::ClockNowNs(), 10 * kNsPerMs);
    worker.join();
    releaser.join();
    EXPECT_EQ(seenByWorker, 0);
}

TEST(KernelClock, WaitEndsByNotifyOrAtItsDeadline) {
    host::VirtualClockScope clock(0);
    std::mutex mutex;
    host::ClockCondition cond;
    bool ready = false;

    // Nobody sets the flag: the wait ends at its deadline with false.
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_FALSE(host::ClockWaitFor(lock, cond, 40, [&] { return ready; }));
        EXPECT_EQ(host::ClockNowNs(), 40 * kNsPerMs);
    }

    // A managed thread sets it after its own 15 ms sleep: the waiter's
    // 100 ms deadline is not reached.
    std::latch registered(1);
    std::thread setter([&] {
        host::ManagedThread managed;
        registered.count_down();
        Sleep(15);
        {
            std::lock_guard<std::mutex> g(mutex);
            ready = true;
        }
        cond.NotifyAll();
    });
    registered.wait();
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(host::ClockWaitFor(lock, cond, 100, [&] { return ready; }));
    }
    EXPECT_EQ(host::ClockNowNs(), 55 * kNsPerMs);
    setter.join();
}

TEST(KernelClock, StepWakesDueWaiters) {
    host::VirtualClockScope clock(0);
    ClockNs wokeAt = -1;
    const int othersBefore = host::ManagedThreadCount();  // this one, maybe a timer thread
    std::thread sleeper([&] {
        host::ManagedThread managed;
        Sleep(30);
        wokeAt = host::ClockNowNs();
    });
    // Once every other managed thread, the sleeper among them, is blocked:
    // this thread runs, so the clock cannot jump; only the step moves it.
    while (host::ManagedThreadCount() != othersBefore + 1 ||
           host::ManagedThreadsWaiting() != othersBefore)
        std::this_thread::yield();
    EXPECT_EQ(host::ClockNowNs(), 0);
    host::ClockAdvance(30);
    sleeper.join();
    EXPECT_EQ(wokeAt, 30 * kNsPerMs);
}

TEST(KernelClock, APlainThreadsSleepJumpsWhenNothingManagedRuns) {
    host::UseVirtualClock(0);
    Sleep(1000);
    EXPECT_EQ(host::ClockNowNs(), 1000 * kNsPerMs);
    host::UseRealClock();
}

TEST(KernelClock, RealModeSleepTakesRealTime) {
    ASSERT_EQ(host::GetClockMode(), host::ClockMode::Real);
    auto before = std::chrono::steady_clock::now();
    DWORD tick = GetTickCount();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    EXPECT_GE(GetTickCount() - tick, 19u);
}

}  // namespace
