// The timer thread: one host-managed thread, started by the first
// timeSetEvent, that runs every callback in due order.
#include "host/kernel/mm_timer.h"

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "host/kernel/clock.h"
#include "host/kernel/faults.h"

namespace {

constexpr UINT kMaxDelayMs = 1000000;

struct Timer {
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    host::ClockNs due = 0;
    host::ClockNs period = 0;  // 0 for a one-shot timer
    bool synchronousKill = false;
};

struct TimerService {
    std::mutex mutex;
    host::ClockCondition changed;       // timers armed or killed
    host::ClockCondition callbackDone;  // a callback has returned
    std::map<UINT, Timer> timers;
    std::uint64_t changes = 0;
    UINT nextId = 1;
    UINT runningId = 0;                 // the timer whose callback runs now
    bool runningSynchronous = false;
    bool started = false;
    std::thread::id threadId;

    void Run();
    std::map<UINT, Timer>::iterator Earliest();
    UINT NewId();
};

// Never destroyed: the thread may still wait when the program ends.
TimerService& Service() {
    static TimerService* service = new TimerService;
    return *service;
}

std::map<UINT, Timer>::iterator TimerService::Earliest() {
    auto best = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (best == timers.end() || it->second.due < best->second.due) best = it;
    return best;
}

UINT TimerService::NewId() {
    while (nextId == 0 || timers.count(nextId) || nextId == runningId) ++nextId;
    return nextId++;
}

void TimerService::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        auto next = Earliest();
        host::ClockNs deadline = next == timers.end() ? host::kNoDeadline : next->second.due;
        std::uint64_t seen = changes;
        if (host::ClockWaitUntil(lock, changed, deadline, [&] { return changes != seen; }))
            continue;  // armed or killed meanwhile: look again

        UINT id = next->first;
        Timer timer = next->second;
        if (timer.period > 0) {
            next->second.due += timer.period;
        } else {
            timers.erase(next);
        }
        runningId = id;
        runningSynchronous = timer.synchronousKill;
        lock.unlock();
        timer.callback(id, 0, timer.user, 0, 0);
        lock.lock();
        runningId = 0;
        callbackDone.NotifyAll();
    }
}

}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT event) {
    if (!callback || delay < 1 || delay > kMaxDelayMs) return 0;
    if (host::KernelFaultHit(host::KernelFault::TimerCreation)) return 0;

    TimerService& s = Service();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.started) {
        // The thread counts as managed before this call returns, so the
        // virtual clock cannot run ahead of it.
        std::promise<void> registered;
        std::thread([&s, &registered] {
            host::ManagedThread managed;
            s.threadId = std::this_thread::get_id();
            registered.set_value();
            s.Run();
        }).detach();
        registered.get_future().wait();
        s.started = true;
    }
    Timer timer;
    timer.callback = callback;
    timer.user = user;
    timer.due = host::ClockNowNs() + host::ClockNs(delay) * host::kNsPerMs;
    timer.period = (event & TIME_PERIODIC) ? host::ClockNs(delay) * host::kNsPerMs : 0;
    timer.synchronousKill = (event & TIME_KILL_SYNCHRONOUS) != 0;
    UINT id = s.NewId();
    s.timers.emplace(id, timer);
    ++s.changes;
    s.changed.NotifyAll();
    return id;
}

MMRESULT timeKillEvent(UINT timerId) {
    TimerService& s = Service();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto it = s.timers.find(timerId);
    bool known = it != s.timers.end();
    bool synchronous = known ? it->second.synchronousKill : s.runningSynchronous;
    if (known) {
        s.timers.erase(it);
        ++s.changes;
        s.changed.NotifyAll();
    }
    // A callback of this timer may still be running (also a one-shot one,
    // already finished): a synchronous kill waits for it, except from the
    // timer thread itself.
    if (synchronous && timerId != 0 && std::this_thread::get_id() != s.threadId) {
        host::ClockWaitUntil(lock, s.callbackDone, host::kNoDeadline,
                             [&] { return s.runningId != timerId; });
    }
    return known ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

namespace host {

int ActiveTimerCount() {
    TimerService& s = Service();
    std::lock_guard<std::mutex> g(s.mutex);
    return int(s.timers.size());
}

bool OnTimerThread() {
    TimerService& s = Service();
    std::lock_guard<std::mutex> g(s.mutex);
    return s.started && std::this_thread::get_id() == s.threadId;
}

}  // namespace host
