// Message queues, sending and posting, retrieval order, thread timers and the
// modal loop of boxes and dialogs.
#include <algorithm>

#include <functional>

#include "host/desktop/input.h"
#include "host/desktop/window_state.h"

namespace host {

namespace {

DWORD NowMs() { return DWORD(ClockNowNs() / kNsPerMs); }

ThreadQueue& OwnQueueLocked() { return QueueLocked(std::this_thread::get_id()); }

void WakeLocked(ThreadQueue& q) {
    ++q.arrivals;
    q.wake.NotifyAll();
}

bool MessageInRange(UINT message, UINT low, UINT high) {
    return (low == 0 && high == 0) || (message >= low && message <= high);
}

bool WindowMatches(HWND hwnd, HWND filter) {
    if (filter == 0) return true;
    if (filter == HWND(-1)) return hwnd == 0;
    return hwnd == filter;
}

bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL) ||
           (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// Handles one message another thread sent to this one; false when none.
bool HandleOneSentLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
    if (q.sent.empty()) return false;
    std::shared_ptr<SentMessage> sent = q.sent.front();
    q.sent.pop_front();
    const WindowRecord* w = FindWindowLocked(sent->msg.hwnd);
    const WNDPROC proc = w ? w->proc : nullptr;
    LRESULT result = 0;
    if (proc) {
        lock.unlock();
        result = proc(sent->msg.hwnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam);
        lock.lock();
    }
    sent->result = result;
    sent->done = true;
    QueueLocked(sent->sender).wake.NotifyAll();
    return true;
}

// Carries out what the user did to this thread's windows.
void RunUserCallsLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
    while (!q.userCalls.empty()) {
        std::function<void()> call = std::move(q.userCalls.front());
        q.userCalls.pop_front();
        lock.unlock();
        call();
        lock.lock();
    }
}

// The first paintable window of this thread matching the filter: parents
// before their children, top-level windows in z-order.
HWND FindPaintLocked(const std::vector<HWND>& windows, HWND filter) {
    for (HWND h : windows) {
        const WindowRecord* w = FindWindowLocked(h);
        if (!w) continue;
        if (!w->foreign && w->thread == std::this_thread::get_id() && !w->update.IsEmpty() &&
            WindowMatches(h, filter))
            return h;
        if (HWND child = FindPaintLocked(w->children, filter)) return child;
    }
    return 0;
}

TimerRecord* FindDueTimerLocked(ThreadQueue& q, HWND filter, ClockNs now) {
    TimerRecord* best = nullptr;
    for (TimerRecord& t : q.timers)
        if (t.due <= now && WindowMatches(t.hwnd, filter) && (!best || t.due < best->due)) best = &t;
    return best;
}

ClockNs EarliestTimerLocked(const ThreadQueue& q, ClockNs after) {
    ClockNs earliest = kNoDeadline;
    for (const TimerRecord& t : q.timers)
        if (t.due > after) earliest = std::min(earliest, t.due);
    return earliest;
}

bool TakeFrom(std::deque<MSG>& queue, MSG* out, HWND filter, UINT low, UINT high, bool remove) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!WindowMatches(it->hwnd, filter) || !MessageInRange(it->message, low, high)) continue;
        *out = *it;
        if (remove) queue.erase(it);
        return true;
    }
    return false;
}

// One look at the queue in the platform's order. Handles sent messages first.
bool PeekLocked(std::unique_lock<std::mutex>& lock, MSG* msg, HWND filter, UINT low, UINT high,
                bool remove) {
    ThreadQueue& q = OwnQueueLocked();
    while (HandleOneSentLocked(lock, q)) {
    }
    RunUserCallsLocked(lock, q);
    const ClockNs now = ClockNowNs();
    q.seenArrivals = q.arrivals;
    q.lastLook = now;
    MSG m{};
    bool found = TakeFrom(q.posted, &m, filter, low, high, remove) ||
                 TakeFrom(q.input, &m, filter, low, high, remove);
    if (!found && q.quitPending) {
        m = MSG{0, WM_QUIT, WPARAM(q.quitCode), 0, 0, {}};
        m.time = NowMs();
        if (remove) q.quitPending = false;
        found = true;
    }
    if (!found && MessageInRange(WM_PAINT, low, high)) {
        if (HWND h = FindPaintLocked(Desk().topLevels, filter)) {
            m = MSG{h, WM_PAINT, 0, 0, NowMs(), Desk().cursorPos};
            found = true;
        }
    }
    if (!found && MessageInRange(WM_TIMER, low, high)) {
        if (TimerRecord* t = FindDueTimerLocked(q, filter, now)) {
            m = MSG{t->hwnd, WM_TIMER, t->id, LPARAM(reinterpret_cast<std::intptr_t>(t->proc)), NowMs(),
                    Desk().cursorPos};
            // The timer keeps its period from when it was set; the periods
            // that passed meanwhile fold into this one message.
            if (remove)
                while (t->due <= now) t->due += ClockNs(t->elapse) * kNsPerMs;
            found = true;
        }
    }
    if (!found) return false;
    *msg = m;
    return true;
}

// Blocks until something may have arrived for this thread or `deadline`.
void WaitForArrivalLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& q, ClockNs deadline) {
    const std::uint64_t seen = q.arrivals;
    deadline = std::min(deadline, EarliestTimerLocked(q, ClockNowNs()));
    ClockWaitUntil(lock, q.wake, deadline, [&] { return q.arrivals != seen; });
}

void SetCursorForLocked(std::unique_lock<std::mutex>& lock, const MSG& m) {
    if (!IsMouseMessage(m.message) || Desk().capture) return;
    const int hit = m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK ? int(m.wParam) : HTCLIENT;
    lock.unlock();
    SendInternal(m.hwnd, WM_SETCURSOR, m.hwnd, MAKELPARAM(hit, m.message));
    lock.lock();
}

}  // namespace

LRESULT SendInternal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DesktopState& d = Desk();
    std::unique_lock lock(d.mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w || w->foreign || !w->proc) return 0;
    const WNDPROC proc = w->proc;
    if (w->thread == std::this_thread::get_id()) {
        lock.unlock();
        return proc(hwnd, message, wParam, lParam);
    }
    auto sent = std::make_shared<SentMessage>();
    sent->msg = MSG{hwnd, message, wParam, lParam, NowMs(), d.cursorPos};
    sent->sender = std::this_thread::get_id();
    ThreadQueue& target = QueueLocked(w->thread);
    target.sent.push_back(sent);
    WakeLocked(target);
    ThreadQueue& own = OwnQueueLocked();
    while (!sent->done) {
        if (HandleOneSentLocked(lock, own)) continue;
        ClockWaitUntil(lock, own.wake, kNoDeadline, [&] { return sent->done || !own.sent.empty(); });
    }
    return sent->result;
}

bool RunModal(ClockNs deadline, const std::function<bool()>& closed) {
    for (;;) {
        MSG m{};
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                return false;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        std::unique_lock lock(Desk().mutex);
        if (ClockNowNs() >= deadline || (closed && closed())) return true;
        WaitForArrivalLocked(lock, OwnQueueLocked(), deadline);
    }
}

bool RunModalUntil(ClockNs deadline) { return RunModal(deadline, nullptr); }

void WakeThread(std::thread::id thread) {
    std::lock_guard lock(Desk().mutex);
    WakeLocked(QueueLocked(thread));
}

}  // namespace host

using namespace host;

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendInternal(hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    MSG m{hwnd, message, wParam, lParam, DWORD(ClockNowNs() / kNsPerMs), d.cursorPos};
    if (hwnd == 0) {
        ThreadQueue& q = QueueLocked(std::this_thread::get_id());
        q.posted.push_back(m);
        WakeLocked(q);
        return TRUE;
    }
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    if (w->foreign) return TRUE;
    ThreadQueue& q = QueueLocked(w->thread);
    q.posted.push_back(m);
    WakeLocked(q);
    return TRUE;
}

namespace host {

void InputEndSession(std::thread::id thread, int exitCode) {
    std::lock_guard lock(Desk().mutex);
    ThreadQueue& q = QueueLocked(thread);
    q.quitPending = true;
    q.quitCode = exitCode;
    WakeLocked(q);
}

}  // namespace host

void PostQuitMessage(int exitCode) { host::InputEndSession(std::this_thread::get_id(), exitCode); }

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    std::unique_lock lock(Desk().mutex);
    const bool take = (remove & PM_REMOVE) != 0;
    if (!PeekLocked(lock, msg, hwnd, filterMin, filterMax, take)) return FALSE;
    if (take) SetCursorForLocked(lock, *msg);
    return TRUE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    std::unique_lock lock(Desk().mutex);
    for (;;) {
        if (hwnd && hwnd != HWND(-1) && !FindWindowLocked(hwnd)) return -1;  // destroyed meanwhile
        if (PeekLocked(lock, msg, hwnd, filterMin, filterMax, true)) {
            SetCursorForLocked(lock, *msg);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        WaitForArrivalLocked(lock, QueueLocked(std::this_thread::get_id()), kNoDeadline);
    }
}

BOOL WaitMessage() {
    std::unique_lock lock(Desk().mutex);
    ThreadQueue& q = QueueLocked(std::this_thread::get_id());
    for (;;) {
        while (HandleOneSentLocked(lock, q)) {
        }
        const ClockNs now = ClockNowNs();
        const bool queued = !q.posted.empty() || !q.input.empty() || q.quitPending;
        const bool timerDue = EarliestTimerLocked(q, q.lastLook) <= now;
        if (queued || q.arrivals != q.seenArrivals || timerDue) return TRUE;
        ClockWaitUntil(lock, q.wake, EarliestTimerLocked(q, q.lastLook),
                       [&] { return q.arrivals != q.seenArrivals; });
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const UINT vk = UINT(msg->wParam);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    char c = 0;
    if (vk >= 'A' && vk <= 'Z') c = char(shift ? vk : vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9') c = char(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) c = char('0' + (vk - VK_NUMPAD0));
    else {
        switch (vk) {
        case VK_SPACE: c = ' '; break;
        case VK_RETURN: c = '\r'; break;
        case VK_BACK: c = '\b'; break;
        case VK_TAB: c = '\t'; break;
        case VK_ESCAPE: c = 0x1B; break;
        case VK_MULTIPLY: c = '*'; break;
        case VK_ADD: c = '+'; break;
        case VK_SUBTRACT: c = '-'; break;
        case VK_DECIMAL: c = '.'; break;
        case VK_DIVIDE: c = '/'; break;
        default: return FALSE;
        }
    }
    std::lock_guard lock(Desk().mutex);
    ThreadQueue& q = QueueLocked(std::this_thread::get_id());
    MSG ch = *msg;
    ch.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    ch.wParam = WPARAM(BYTE(c));
    // The character is the next message the thread takes.
    q.posted.push_front(ch);
    WakeLocked(q);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        TIMERPROC proc = nullptr;
        {
            std::lock_guard lock(Desk().mutex);
            // Only timers that still exist run: a killed timer's message is dropped.
            for (const TimerRecord& t : QueueLocked(std::this_thread::get_id()).timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam) proc = t.proc;
        }
        if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, DWORD(ClockNowNs() / kNsPerMs));
        return 0;
    }
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(msg->hwnd);
        if (!w || w->thread != std::this_thread::get_id()) return 0;
        proc = w->proc;
    }
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    std::thread::id thread = std::this_thread::get_id();
    if (hwnd) {
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w || w->foreign) return 0;
        thread = w->thread;
    }
    ThreadQueue& q = QueueLocked(thread);
    elapse = std::max<UINT>(elapse, 10);
    const ClockNs due = ClockNowNs() + ClockNs(elapse) * kNsPerMs;
    // A window timer with an id in use, or a thread timer named by the id
    // SetTimer gave it, starts again with the new elapse and procedure.
    for (TimerRecord& t : q.timers)
        if (t.hwnd == hwnd && t.id == id && (hwnd || id)) {
            t = TimerRecord{hwnd, id, elapse, proc, due};
            q.wake.NotifyAll();
            return id ? id : 1;
        }
    if (!hwnd) {
        id = d.nextTimerId++;
        if (d.nextTimerId == 0) d.nextTimerId = 1;
    }
    q.timers.push_back(TimerRecord{hwnd, id, elapse, proc, due});
    q.wake.NotifyAll();
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(Desk().mutex);
    std::thread::id thread = std::this_thread::get_id();
    if (hwnd) {
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        thread = w->thread;
    }
    auto& timers = QueueLocked(thread).timers;
    const auto before = timers.size();
    std::erase_if(timers, [&](const TimerRecord& t) { return t.hwnd == hwnd && t.id == id; });
    return timers.size() != before;
}
