// The host clock and the clock-aware wait.
//
// Virtual-mode bookkeeping, all under the clock's lock:
// - every blocked wait has a Waiter record in its condition's list, and the
//   condition is in `active` while its list is not empty;
// - `managedBlocked` counts managed threads whose record is not yet woken;
// - `wokenPending` counts records woken (by a notify or by the clock) whose
//   thread has not yet resumed; such a thread counts as running.
// The clock jumps only when every managed thread is blocked and no woken
// thread is still on its way back.
#include "host/kernel/clock.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace host {

struct ClockInternals {
    std::mutex mutex;
    ClockMode mode = ClockMode::Real;
    ClockNs virtualNow = 0;
    std::uint64_t generation = 0;  // changes with every mode switch
    int managed = 0;
    int managedBlocked = 0;
    int wokenPending = 0;
    std::set<ClockCondition*> active;

    // Marks one waiter woken; the caller notifies its condition.
    void Wake(ClockCondition::Waiter& w) {
        if (w.woken) return;
        w.woken = true;
        ++wokenPending;
        if (w.managed) --managedBlocked;
    }

    // Sets the virtual time and wakes every waiter whose deadline has come.
    void AdvanceTo(ClockNs now) {
        if (now <= virtualNow) return;
        virtualNow = now;
        for (ClockCondition* cond : active) {
            bool any = false;
            for (auto& w : cond->waiters_) {
                if (!w.woken && w.deadline <= virtualNow) {
                    Wake(w);
                    any = true;
                }
            }
            if (any) cond->cv_.notify_all();
        }
    }

    void WakeEveryone() {
        for (ClockCondition* cond : active) {
            for (auto& w : cond->waiters_) Wake(w);
            cond->cv_.notify_all();
        }
    }

    // Jumps to the earliest deadline when nothing managed runs.
    void MaybeJump() {
        if (mode != ClockMode::Virtual) return;
        if (managedBlocked != managed || wokenPending != 0) return;
        ClockNs earliest = kNoDeadline;
        for (ClockCondition* cond : active)
            for (auto& w : cond->waiters_)
                if (!w.woken) earliest = std::min(earliest, w.deadline);
        if (earliest != kNoDeadline) AdvanceTo(earliest);
    }

    ClockNs Now() const {
        if (mode == ClockMode::Virtual) return virtualNow;
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

namespace {

// Never destroyed, so threads still waiting at program exit stay safe.
ClockInternals& State() {
    static ClockInternals* state = new ClockInternals;
    return *state;
}

thread_local int tManagedDepth = 0;
thread_local ClockNs tLastPoll = -1;
thread_local int tPollRepeats = 0;
thread_local std::uint64_t tLastPollGeneration = 0;

// The caller's lock and the clock's lock as one lock, so that releasing the
// caller's mutex and blocking happen without a gap in which the clock could
// move unseen.
struct BothLocks {
    std::unique_lock<std::mutex>& caller;
    std::unique_lock<std::mutex>& clock;
    void lock() {
        caller.lock();
        clock.lock();
    }
    void unlock() {
        clock.unlock();
        caller.unlock();
    }
};

}  // namespace

void UseVirtualClock(std::uint64_t startMs) {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    s.mode = ClockMode::Virtual;
    s.virtualNow = ClockNs(startMs) * kNsPerMs;
    ++s.generation;
    // Waiters of the other clock look at this one.
    s.WakeEveryone();
}

void UseRealClock() {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    s.mode = ClockMode::Real;
    ++s.generation;
    // Waiters blocked without a timeout look at the real clock again.
    s.WakeEveryone();
}

ClockMode GetClockMode() {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    return s.mode;
}

ClockNs ClockNowNs() {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    return s.Now();
}

ClockNs ClockPollNs() {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    ClockNs now = s.Now();
    if (s.mode == ClockMode::Virtual) {
        bool repeated = tLastPollGeneration == s.generation && tLastPoll == now;
        tPollRepeats = repeated ? tPollRepeats + 1 : 0;
        if (tPollRepeats >= kPollsPerVirtualMs) {
            s.AdvanceTo((now / kNsPerMs + 1) * kNsPerMs);
            now = s.virtualNow;
            tPollRepeats = 0;
        }
        tLastPoll = now;
        tLastPollGeneration = s.generation;
    }
    return now;
}

void ClockAdvance(std::uint64_t ms) {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    if (s.mode == ClockMode::Virtual) s.AdvanceTo(s.virtualNow + ClockNs(ms) * kNsPerMs);
}

ClockNs ClockDeadlineAfterMs(DWORD ms) {
    if (ms == INFINITE) return kNoDeadline;
    return ClockNowNs() + ClockNs(ms) * kNsPerMs;
}

ManagedThread::ManagedThread() {
    if (tManagedDepth++ > 0) return;
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    ++s.managed;
}

ManagedThread::~ManagedThread() {
    if (--tManagedDepth > 0) return;
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    --s.managed;
    s.MaybeJump();
}

int ManagedThreadCount() {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    return s.managed;
}

int ManagedThreadsWaiting() {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    return s.managedBlocked;
}

ClockCondition::~ClockCondition() = default;

void ClockCondition::NotifyAll() {
    ClockInternals& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    for (auto& w : waiters_) s.Wake(w);
    cv_.notify_all();
}

void ClockWaitOnce(std::unique_lock<std::mutex>& lock, ClockCondition& cond, ClockNs deadline) {
    ClockInternals& s = State();
    std::unique_lock<std::mutex> clock(s.mutex);
    if (deadline != kNoDeadline && s.Now() >= deadline) return;

    bool managed = tManagedDepth > 0;
    auto self = cond.waiters_.insert(cond.waiters_.end(), ClockCondition::Waiter{deadline, managed});
    s.active.insert(&cond);
    if (managed) ++s.managedBlocked;
    s.MaybeJump();

    if (!self->woken) {
        BothLocks both{lock, clock};
        if (s.mode == ClockMode::Virtual || deadline == kNoDeadline) {
            cond.cv_.wait(both);
        } else {
            std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
            cond.cv_.wait_until(both, until);
        }
    }

    if (self->woken) {
        --s.wokenPending;
    } else if (managed) {
        --s.managedBlocked;  // a spurious wake-up or a real-mode timeout
    }
    cond.waiters_.erase(self);
    if (cond.waiters_.empty()) s.active.erase(&cond);
    // A plain thread does not hold time back once it runs again.
    if (!managed) s.MaybeJump();
}

void ClockSleepUntil(ClockNs deadline) {
    std::mutex mutex;
    ClockCondition cond;
    std::unique_lock<std::mutex> lock(mutex);
    ClockWaitUntil(lock, cond, deadline, [] { return false; });
}

VirtualClockScope::VirtualClockScope(std::uint64_t startMs) { UseVirtualClock(startMs); }

VirtualClockScope::~VirtualClockScope() { UseRealClock(); }

}  // namespace host
