// The one host clock behind every time call of the host layer (GetTickCount,
// the performance counter, Sleep, multimedia timers, message waits, vertical
// blank waits), and the clock-aware blocking wait every host wait goes through.
//
// Two modes:
// - Real: the machine's monotonic clock.
// - Virtual (for tests): time stands still while any host-managed thread runs.
//   When every host-managed thread is blocked in a clock-aware wait, the clock
//   jumps to the earliest deadline among all waiters and wakes them. A thread
//   that busy-polls the time (kPollsPerVirtualMs public readings in a row that
//   see no change) moves it on by one millisecond, so busy-waits end, while a
//   few readings in a row leave it alone.
//   Tests may also step the clock by hand (ClockAdvance).
//
// Host-managed threads are the threads the host starts (the timer thread) and
// every thread that holds a ManagedThread object (the program's user-interface
// thread, test threads that stand in for it). A thread that is not managed may
// still wait: its deadline takes part in the jumps, but it never holds time
// back while it runs. When no managed thread runs (none exists, or all are
// blocked), a timed wait of a plain thread (Sleep(1000) on a test thread)
// jumps straight to its deadline.
//
// Tests that run timers or other host threads hold a VirtualClockScope (or a
// ManagedThread), so that time waits for the test's own steps.
//
// Rules for the other host services:
// - Block only through ClockWaitUntil / ClockWaitFor with a ClockCondition in
//   place of std::condition_variable, so the virtual clock knows who waits.
// - Whoever changes the state a waiter's predicate reads does so under the
//   waiter's mutex and then calls NotifyAll on the condition (with or without
//   that mutex held). A notified waiter counts as running from that moment.
// - Read the time for internal bookkeeping with ClockNowNs (never advances);
//   public calls that a program might poll use ClockPollNs.
// - Switching modes wakes every waiter, so it looks at the new clock; timers
//   armed under one clock must be killed before switching to the other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "host/base.h"

namespace host {

enum class ClockMode { Real, Virtual };

// Host time in nanoseconds. Real mode: the machine's monotonic clock (it
// counts from boot, like the platform's tick count). Virtual mode: the value
// the test chose plus every jump and step since.
using ClockNs = std::int64_t;
inline constexpr ClockNs kNsPerMs = 1000000;
inline constexpr ClockNs kNoDeadline = INT64_MAX;

// Switch to the virtual clock standing at `startMs` (so tests can place the
// 32-bit tick count just before its wrap), or back to the real clock.
void UseVirtualClock(std::uint64_t startMs = 0);
void UseRealClock();
ClockMode GetClockMode();

// The current host time; never moves the virtual clock.
ClockNs ClockNowNs();
// The current host time as a program reads it (GetTickCount, the performance
// counter, timeGetTime). In virtual mode, after kPollsPerVirtualMs readings
// of one thread in a row that saw the same time, the next one first moves the
// clock on to the next whole millisecond.
ClockNs ClockPollNs();
inline constexpr int kPollsPerVirtualMs = 64;

// Virtual mode: moves the clock forward by `ms` and wakes every waiter whose
// deadline has come. Real mode: does nothing.
void ClockAdvance(std::uint64_t ms);

// Absolute deadline `ms` milliseconds from now; INFINITE gives kNoDeadline.
ClockNs ClockDeadlineAfterMs(DWORD ms);

// Marks the calling thread as host-managed for the object's lifetime (nested
// objects on one thread count once). The virtual clock waits for it to block
// before it moves.
class ManagedThread {
public:
    ManagedThread();
    ~ManagedThread();
    ManagedThread(const ManagedThread&) = delete;
    ManagedThread& operator=(const ManagedThread&) = delete;
};

// Number of managed threads currently registered, and how many of them are
// blocked in a clock-aware wait (for tests of the clock itself).
int ManagedThreadCount();
int ManagedThreadsWaiting();

// The condition a clock-aware wait blocks on, in place of
// std::condition_variable. It must outlive every wait on it.
class ClockCondition {
public:
    ClockCondition() = default;
    ClockCondition(const ClockCondition&) = delete;
    ClockCondition& operator=(const ClockCondition&) = delete;
    ~ClockCondition();

    // Wakes every thread waiting on this condition.
    void NotifyAll();

private:
    friend struct ClockInternals;
    friend void ClockWaitOnce(std::unique_lock<std::mutex>& lock, ClockCondition& cond,
                              ClockNs deadline);
    struct Waiter {
        ClockNs deadline = kNoDeadline;
        bool managed = false;
        bool woken = false;
    };
    std::condition_variable_any cv_;
    std::list<Waiter> waiters_;  // guarded by the clock's own lock
};

// One blocking step: releases `lock`, sleeps until notified, the deadline
// passes or a spurious wake-up, then holds `lock` again. Callers use the
// predicate forms below.
void ClockWaitOnce(std::unique_lock<std::mutex>& lock, ClockCondition& cond, ClockNs deadline);

// Waits, with `lock` held on entry and on return, until `pred()` holds or the
// host time reaches `deadline` (kNoDeadline: no limit). Returns pred().
template <class Pred>
bool ClockWaitUntil(std::unique_lock<std::mutex>& lock, ClockCondition& cond, ClockNs deadline,
                    Pred pred) {
    while (!pred()) {
        if (deadline != kNoDeadline && ClockNowNs() >= deadline) return pred();
        ClockWaitOnce(lock, cond, deadline);
    }
    return true;
}

// The same with a timeout in milliseconds from now (INFINITE: no limit).
template <class Pred>
bool ClockWaitFor(std::unique_lock<std::mutex>& lock, ClockCondition& cond, DWORD timeoutMs,
                  Pred pred) {
    return ClockWaitUntil(lock, cond, ClockDeadlineAfterMs(timeoutMs), pred);
}

// Blocks the calling thread until the host time reaches `deadline`.
void ClockSleepUntil(ClockNs deadline);

// For tests: the virtual clock at `startMs` with the calling thread managed,
// for the object's lifetime; the real clock again afterwards.
class VirtualClockScope {
public:
    explicit VirtualClockScope(std::uint64_t startMs = 0);
    ~VirtualClockScope();
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;

private:
    ManagedThread managed_;
};

}  // namespace host
