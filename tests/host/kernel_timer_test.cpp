#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "host/kernel/clock.h"
#include "host/kernel/faults.h"
#include "host/kernel/handles.h"
#include "host/kernel/mm_timer.h"
#include "host/kernel/sync.h"
#include "host/kernel/time.h"

namespace {

// Callback times in milliseconds of host time, written on the timer thread
// and read by the test after the timer is gone.
struct Recorder {
    std::vector<DWORD> ticks;
    UINT killAt = 0;          // kill the own timer at this call (0: never)
    UINT rearmCount = 0;      // one-shot chain: arm the next one while < this
    std::vector<UINT> order;  // user values of callbacks, for ordering tests
};

DWORD NowMs() { return DWORD(host::ClockNowNs() / host::kNsPerMs); }

void RecordTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* r = reinterpret_cast<Recorder*>(user);
    r->ticks.push_back(NowMs());
    if (r->killAt != 0 && r->ticks.size() == r->killAt) timeKillEvent(id);
}

void ChainTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* r = reinterpret_cast<Recorder*>(user);
    r->ticks.push_back(NowMs());
    if (r->ticks.size() < r->rearmCount) {
        EXPECT_NE(timeSetEvent(10, 1, ChainTick, user, TIME_ONESHOT), 0u);
    }
}

TEST(KernelTimer, PeriodicTwentyMsFiresFiftyTimesInOneVirtualSecond) {
    host::VirtualClockScope clock(0);
    Recorder r;
    UINT id = timeSetEvent(20, 5, RecordTick, DWORD_PTR(&r),
                           TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    ASSERT_NE(id, 0u);
    Sleep(1000);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);

    ASSERT_EQ(r.ticks.size(), 50u);
    for (std::size_t i = 0; i < r.ticks.size(); ++i) EXPECT_EQ(r.ticks[i], 20 * (i + 1));
    EXPECT_EQ(host::ActiveTimerCount(), 0);
}

TEST(KernelTimer, OneShotFiresOnceAndIsThenUnknown) {
    host::VirtualClockScope clock(0);
    Recorder r;
    UINT id = timeSetEvent(7, 1, RecordTick, DWORD_PTR(&r), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(host::ActiveTimerCount(), 1);
    Sleep(100);
    EXPECT_EQ(r.ticks, std::vector<DWORD>{7});
    EXPECT_EQ(host::ActiveTimerCount(), 0);
    // Killing a finished or unknown timer fails harmlessly.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
    EXPECT_EQ(timeKillEvent(0xBADu), TIMERR_NOCANDO);
}

TEST(KernelTimer, CallbacksArmAndKillTimersFromInside) {
    host::VirtualClockScope clock(0);
    Recorder chain;
    chain.rearmCount = 5;
    ASSERT_NE(timeSetEvent(1, 1, ChainTick, DWORD_PTR(&chain), TIME_ONESHOT), 0u);
    Recorder selfKill;
    selfKill.killAt = 3;
    ASSERT_NE(timeSetEvent(20, 5, RecordTick, DWORD_PTR(&selfKill),
                           TIME_PERIODIC | TIME_KILL_SYNCHRONOUS),
              0u);
    Sleep(500);
    EXPECT_EQ(chain.ticks, (std::vector<DWORD>{1, 11, 21, 31, 41}));
    EXPECT_EQ(selfKill.ticks, (std::vector<DWORD>{20, 40, 60}));
    EXPECT_EQ(host::ActiveTimerCount(), 0);
}

void OrderTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* pair = reinterpret_cast<std::pair<Recorder*, UINT>*>(user);
    pair->first->order.push_back(pair->second);
}

TEST(KernelTimer, TimersDueTogetherRunInArmingOrder) {
    host::VirtualClockScope clock(0);
    Recorder r;
    std::pair<Recorder*, UINT> a{&r, 1}, b{&r, 2}, c{&r, 3};
    ASSERT_NE(timeSetEvent(30, 1, OrderTick, DWORD_PTR(&a), TIME_ONESHOT), 0u);
    ASSERT_NE(timeSetEvent(10, 1, OrderTick, DWORD_PTR(&b), TIME_ONESHOT), 0u);
    ASSERT_NE(timeSetEvent(30, 1, OrderTick, DWORD_PTR(&c), TIME_ONESHOT), 0u);
    Sleep(50);
    EXPECT_EQ(r.order, (std::vector<UINT>{2, 1, 3}));
}

TEST(KernelTimer, RefusedArgumentsAndInjectedFailures) {
    Recorder r;
    EXPECT_EQ(timeSetEvent(0, 1, RecordTick, DWORD_PTR(&r), TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 1, RecordTick, DWORD_PTR(&r), TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_ONESHOT), 0u);

    host::KernelAddFault(host::KernelFault::TimerCreation, 1, 1);
    UINT first = timeSetEvent(1000, 1, RecordTick, DWORD_PTR(&r), TIME_PERIODIC);
    UINT second = timeSetEvent(1000, 1, RecordTick, DWORD_PTR(&r), TIME_PERIODIC);
    UINT third = timeSetEvent(1000, 1, RecordTick, DWORD_PTR(&r), TIME_PERIODIC);
    host::KernelClearFaults();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_NE(third, 0u);
    timeKillEvent(first);
    timeKillEvent(third);
    EXPECT_TRUE(r.ticks.empty());
}

// Real clock: a synchronous kill from another thread while callbacks run.
struct Busy {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    int data = 0;  // touched only by the callback; freed after the kill
};

void BusyTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* b = reinterpret_cast<Busy*>(user);
    b->inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++b->data;
    b->inside = false;
    ++b->calls;
}

TEST(KernelTimer, SynchronousKillWaitsForTheRunningCallback) {
    ASSERT_EQ(host::GetClockMode(), host::ClockMode::Real);
    for (int round = 0; round < 5; ++round) {
        auto busy = std::make_unique<Busy>();
        UINT id = timeSetEvent(1, 1, BusyTick, DWORD_PTR(busy.get()),
                               TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
        ASSERT_NE(id, 0u);
        while (busy->calls < 2 + round) std::this_thread::yield();
        while (!busy->inside) std::this_thread::yield();  // kill during a callback
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        EXPECT_FALSE(busy->inside);
        int calls = busy->calls;
        EXPECT_EQ(busy->data, calls);
        busy.reset();  // a later callback would touch freed memory
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(host::ActiveTimerCount(), 0);
}

// A chain of one-shot timers stepped like a display animation: each tick
// takes the global step mutex and then the run mutex, waits for its refresh
// by busy-polling the performance counter, stamps the draw and arms the next
// tick 3 ms before the next refresh of a 75 Hz display. The stopping thread
// polls with Sleep until the chain reports itself done, then kills the last id.
struct Chain {
    HANDLE stepMutex = 0;
    HANDLE runMutex = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<UINT> lastId{0};
    std::vector<DWORD> ticks;  // timer thread only, read after done
};

LONGLONG Counter() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

double Seconds() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(Counter()) / double(frequency.QuadPart);
}

void ChainStep(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* c = reinterpret_cast<Chain*>(user);
    if (c->stop || c->done) {
        c->done = true;
        return;
    }
    EXPECT_EQ(WaitForSingleObject(c->stepMutex, INFINITE), WAIT_OBJECT_0);
    c->ticks.push_back(NowMs());
    EXPECT_EQ(WaitForSingleObject(c->runMutex, INFINITE), WAIT_OBJECT_0);
    const LONGLONG start = Counter();
    while (Counter() - start < 20000) {
    }  // the refresh wait: 2 ms of the 10 MHz counter
    ReleaseMutex(c->runMutex);
    const double period = 1.0 / 75, stamp = Seconds();
    double slack = period - 0.003 - (Seconds() - stamp);
    int delay = int(slack * 1000);
    while (delay < 1) delay = int((slack += period) * 1000);
    c->lastId = timeSetEvent(UINT(delay), 1, ChainStep, user, TIME_ONESHOT);
    ReleaseMutex(c->stepMutex);
}

TEST(KernelTimer, OneShotChainStepsInVirtualTimeAndStopsByPolling) {
    host::VirtualClockScope clock(0);
    Chain c;
    c.stepMutex = CreateMutexA(nullptr, FALSE, nullptr);
    c.runMutex = CreateMutexA(nullptr, FALSE, nullptr);
    c.lastId = timeSetEvent(1, 1, ChainStep, DWORD_PTR(&c), TIME_ONESHOT);
    ASSERT_NE(c.lastId, 0u);
    Sleep(100);
    // A step never runs while another thread holds the global mutex.
    ASSERT_EQ(WaitForSingleObject(c.stepMutex, INFINITE), WAIT_OBJECT_0);
    Sleep(30);
    ReleaseMutex(c.stepMutex);
    c.stop = true;
    for (int i = 0; i < 100 && !c.done; ++i) Sleep(10);
    ASSERT_TRUE(c.done);
    EXPECT_EQ(timeKillEvent(c.lastId), TIMERR_NOCANDO);  // the chain ended by itself

    // 1 ms, then every 2 ms of refresh wait plus 10 ms to the next one; the
    // tick due at 109 waited for the mutex until 130.
    EXPECT_EQ(c.ticks, (std::vector<DWORD>{1, 13, 25, 37, 49, 61, 73, 85, 97, 130}));
    EXPECT_EQ(host::ActiveTimerCount(), 0);
    CloseHandle(c.stepMutex);
    CloseHandle(c.runMutex);
}

// A periodic timer that, at its third call, kills itself synchronously from
// inside and arms its successor (the way looping music restarts itself).
struct Restarting {
    std::vector<DWORD> ticks;
    std::vector<MMRESULT> killResults;
    std::atomic<UINT> currentId{0};
};

void RestartTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* r = reinterpret_cast<Restarting*>(user);
    r->ticks.push_back(NowMs());
    if (r->ticks.size() == 3) {
        r->killResults.push_back(timeKillEvent(id));
        r->currentId = timeSetEvent(20, 5, RestartTick, user, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    }
}

TEST(KernelTimer, SynchronousSelfKillInsideTheCallbackThenRearm) {
    host::VirtualClockScope clock(0);
    Restarting r;
    r.currentId = timeSetEvent(20, 5, RestartTick, DWORD_PTR(&r), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    ASSERT_NE(r.currentId, 0u);
    Sleep(150);
    EXPECT_EQ(timeKillEvent(r.currentId), TIMERR_NOERROR);
    EXPECT_EQ(r.killResults, std::vector<MMRESULT>{TIMERR_NOERROR});
    EXPECT_EQ(r.ticks, (std::vector<DWORD>{20, 40, 60, 80, 100, 120, 140}));
    EXPECT_EQ(host::ActiveTimerCount(), 0);
}

// A synchronous kill from outside returns only after the running callback
// has returned: for a periodic timer and for a one-shot one that has
// already started (and so is finished), on the virtual clock, where the
// callback itself waits.
void SleepyTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* r = reinterpret_cast<Recorder*>(user);
    Sleep(5);
    r->ticks.push_back(NowMs());
}

TEST(KernelTimer, SynchronousKillFromOutsideWaitsOnTheVirtualClock) {
    struct Case {
        UINT event;
        MMRESULT result;
    };
    for (Case k : {Case{TIME_PERIODIC | TIME_KILL_SYNCHRONOUS, TIMERR_NOERROR},
                   Case{TIME_ONESHOT | TIME_KILL_SYNCHRONOUS, TIMERR_NOCANDO}}) {
        host::VirtualClockScope clock(0);
        Recorder r;
        UINT id = timeSetEvent(20, 5, SleepyTick, DWORD_PTR(&r), k.event);
        ASSERT_NE(id, 0u);
        Sleep(22);  // the callback started at 20 and sleeps until 25
        EXPECT_EQ(timeKillEvent(id), k.result) << k.event;
        EXPECT_EQ(host::ClockNowNs(), 25 * host::kNsPerMs) << k.event;
        EXPECT_EQ(r.ticks, std::vector<DWORD>{25}) << k.event;
        Sleep(100);
        EXPECT_EQ(r.ticks.size(), 1u) << k.event;
    }
}

TEST(KernelTimer, TimerThreadIsKnown) {
    host::VirtualClockScope clock(0);
    std::atomic<bool> onTimerThread{false};
    auto callback = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        reinterpret_cast<std::atomic<bool>*>(user)->store(host::OnTimerThread());
    };
    ASSERT_NE(timeSetEvent(5, 1, callback, DWORD_PTR(&onTimerThread), TIME_ONESHOT), 0u);
    Sleep(10);
    EXPECT_TRUE(onTimerThread);
    EXPECT_FALSE(host::OnTimerThread());
}

}  // namespace
