// Focus, activation, capture, the cursor, the key state and the input API.
#include <cstdlib>
#include <functional>

#include "host/desktop/foreign_window.h"
#include "host/desktop/frame_metrics.h"
#include "host/desktop/window_state.h"

namespace host {

namespace {

constexpr HCURSOR kSystemCursorBase = 0x00020000;

void QueueInputLocked(const WindowRecord& w, UINT message, WPARAM wParam, LPARAM lParam) {
    DesktopState& d = Desk();
    ThreadQueue& q = QueueLocked(w.thread);
    MSG m{w.handle, message, wParam, lParam, DWORD(ClockNowNs() / kNsPerMs), d.cursorPos};
    // Mouse moves are merged: only the newest position waits in the queue.
    if ((message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) && !q.input.empty() &&
        q.input.back().message == message && q.input.back().hwnd == w.handle)
        q.input.back() = m;
    else
        q.input.push_back(m);
    ++q.arrivals;
    q.wake.NotifyAll();
}

// True while a message box of the window's thread holds the keyboard.
bool KeyboardHeldByBoxLocked(const WindowRecord& w) {
    for (const DesktopState::OpenBox& b : Desk().openBoxes)
        if (b.thread == w.thread) return true;
    return false;
}

// True while the window's top-level window owns an open message box.
bool DisabledByBoxLocked(const WindowRecord& w) {
    const HWND top = TopLevelOfLocked(w.handle);
    for (const DesktopState::OpenBox& b : Desk().openBoxes)
        if (b.ownerTop && b.ownerTop == top) return true;
    return false;
}

WPARAM MouseKeysLocked() {
    const BYTE* keys = Desk().keys;
    WPARAM k = 0;
    if (keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
    return k;
}

// The window mouse input goes to, with its hit-test code.
WindowRecord* MouseTargetLocked(int* hit) {
    DesktopState& d = Desk();
    if (WindowRecord* c = FindWindowLocked(d.capture)) {
        *hit = HTCLIENT;
        return DisabledByBoxLocked(*c) ? nullptr : c;
    }
    WindowRecord* w = FindWindowLocked(WindowFromPointLocked(d.cursorPos));
    if (!w || w->foreign || DisabledByBoxLocked(*w)) return nullptr;
    *hit = HitTestLocked(*w, d.cursorPos);
    return w;
}

void QueueMouseLocked(UINT clientMessage, UINT ncMessage, WPARAM extra) {
    DesktopState& d = Desk();
    int hit = HTNOWHERE;
    WindowRecord* w = MouseTargetLocked(&hit);
    if (!w) return;
    if (hit == HTCLIENT) {
        const RECT c = ClientScreenRectLocked(*w);
        QueueInputLocked(*w, clientMessage, MouseKeysLocked() | extra,
                         MAKELPARAM(d.cursorPos.x - c.left, d.cursorPos.y - c.top));
    } else {
        QueueInputLocked(*w, ncMessage, WPARAM(hit), MAKELPARAM(d.cursorPos.x, d.cursorPos.y));
    }
}

void SendFocusChange(HWND old, HWND now) {
    if (old) SendInternal(old, WM_KILLFOCUS, now, 0);
    if (now) SendInternal(now, WM_SETFOCUS, old, 0);
}

bool InTreeLocked(HWND hwnd, HWND root) {
    for (WindowRecord* w = FindWindowLocked(hwnd); w; w = FindWindowLocked(w->parent))
        if (w->handle == root) return true;
    return false;
}

// The window that becomes active when the active top-level window `w` is
// hidden or destroyed: its owner when that is shown, else the highest shown
// top-level window of the same thread; 0 for none.
HWND NextActiveLocked(const WindowRecord& w) {
    auto usable = [&](const WindowRecord* c) {
        return c && c != &w && !c->foreign && !c->destroying && c->thread == w.thread &&
               (c->style & WS_VISIBLE) && !FindWindowLocked(c->parent);
    };
    if (const WindowRecord* owner = FindWindowLocked(w.owner); usable(owner)) return owner->handle;
    for (HWND h : Desk().topLevels)
        if (usable(FindWindowLocked(h))) return h;
    return 0;
}

}  // namespace

HWND TopLevelOfLocked(HWND hwnd) {
    WindowRecord* w = FindWindowLocked(hwnd);
    while (w && FindWindowLocked(w->parent)) w = FindWindowLocked(w->parent);
    return w ? w->handle : 0;
}

void ActivateWindow(HWND hwnd) {
    HWND old = 0;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w || w->foreign || FindWindowLocked(w->parent)) return;
        old = Desk().active;
        if (old == hwnd) return;
        Desk().active = hwnd;
    }
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (old) SendInternal(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(hwnd));
    SendInternal(hwnd, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
}

void ReleaseFocusAndCaptureFrom(HWND hwnd) {
    HWND next = 0, successor = 0;
    bool capture = false;
    {
        std::lock_guard lock(Desk().mutex);
        DesktopState& d = Desk();
        const WindowRecord* w = FindWindowLocked(hwnd);
        const WindowRecord* p = w ? FindWindowLocked(w->parent) : nullptr;
        next = p && !p->foreign && !p->destroying ? p->handle : 0;
        capture = d.capture && InTreeLocked(d.capture, hwnd);
        if (d.active == hwnd) {
            successor = w ? NextActiveLocked(*w) : 0;
            if (!successor) d.active = 0;
        }
    }
    if (capture) ReleaseCapture();
    // The window that takes over the activation takes the focus with it.
    if (successor) ActivateWindow(successor);
    bool focusInside = false;
    {
        std::lock_guard lock(Desk().mutex);
        focusInside = Desk().focus && InTreeLocked(Desk().focus, hwnd);
    }
    if (focusInside) SetFocus(next);
}

}  // namespace host

using namespace host;

HWND SetFocus(HWND hwnd) {
    HWND old = 0;
    {
        std::lock_guard lock(Desk().mutex);
        DesktopState& d = Desk();
        if (hwnd) {
            const WindowRecord* w = FindWindowLocked(hwnd);
            if (!w || w->foreign || w->thread != std::this_thread::get_id()) return 0;
        }
        old = d.focus;
        if (old == hwnd) return old;
    }
    if (hwnd) {
        HWND top = 0;
        {
            std::lock_guard lock(Desk().mutex);
            top = TopLevelOfLocked(hwnd);
        }
        ActivateWindow(top);
    }
    {
        std::lock_guard lock(Desk().mutex);
        old = Desk().focus;
        if (old == hwnd) return old;
        if (hwnd && !FindWindowLocked(hwnd)) return 0;
        Desk().focus = hwnd;
    }
    SendFocusChange(old, hwnd);
    return old;
}

HWND GetFocus() {
    std::lock_guard lock(Desk().mutex);
    return Desk().focus;
}

HWND SetCapture(HWND hwnd) {
    HWND old = 0;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w || w->foreign) return 0;
        old = Desk().capture;
        Desk().capture = hwnd;
    }
    if (old && old != hwnd) SendInternal(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old = 0;
    {
        std::lock_guard lock(Desk().mutex);
        old = Desk().capture;
        Desk().capture = 0;
    }
    if (old) SendInternal(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard lock(Desk().mutex);
    return Desk().capture;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!name) return 0;
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    const bool isId = (value >> 16) == 0;
    if (instance == 0) {
        // System cursors only, by their ids.
        if (!isId || value < 32512 || value > 32650) return 0;
        return HCURSOR(kSystemCursorBase + value);
    }
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    const std::string key = isId ? "#" + std::to_string(value) : std::string(name);
    auto [it, added] = d.cursors.try_emplace({instance, key}, d.nextCursor);
    if (added) d.nextCursor += 4;
    return it->second;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadCursorA(instance, name); }

BOOL DestroyCursor(HCURSOR cursor) {
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    for (auto it = d.cursors.begin(); it != d.cursors.end(); ++it)
        if (it->second == cursor) {
            d.cursors.erase(it);
            return TRUE;
        }
    return FALSE;
}

namespace {

// The shape a back end shows for a cursor: the system cursor's id, the
// program cursor's resource id, the arrow for any other cursor.
std::uint32_t CursorShapeLocked(const DesktopState& d, HCURSOR cursor) {
    if (cursor == 0) return 0;
    if (cursor >= kSystemCursorBase + 32512 && cursor <= kSystemCursorBase + 32650) return cursor - kSystemCursorBase;
    for (const auto& [key, handle] : d.cursors)
        if (handle == cursor && key.second.starts_with('#')) return std::uint32_t(std::strtoul(key.second.c_str() + 1, nullptr, 10));
    return 32512;
}

}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    const HCURSOR old = d.cursor;
    d.cursor = cursor;
    if (cursor != old && d.backEnd != nullptr && d.backEnd->cursorSet != nullptr)
        d.backEnd->cursorSet(CursorShapeLocked(d, cursor));
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard lock(Desk().mutex);
    return Desk().cursor;
}

int ShowCursor(BOOL show) {
    std::lock_guard lock(Desk().mutex);
    return show ? ++Desk().cursorCount : --Desk().cursorCount;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(Desk().mutex);
    *point = Desk().cursorPos;
    return TRUE;
}

short GetKeyState(int virtualKey) {
    std::lock_guard lock(Desk().mutex);
    const BYTE k = Desk().keys[BYTE(virtualKey)];
    return short((k & 0x80 ? 0x8000 : 0) | (k & 1));
}

short GetAsyncKeyState(int virtualKey) {
    std::lock_guard lock(Desk().mutex);
    return short(Desk().keys[BYTE(virtualKey)] & 0x80 ? 0x8000 : 0);
}

namespace host {

void InputKey(UINT virtualKey, bool down) {
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    BYTE& state = d.keys[BYTE(virtualKey)];
    const bool wasDown = (state & 0x80) != 0;
    if (down)
        state = BYTE(0x80 | (wasDown ? state & 1 : (state & 1) ^ 1));
    else
        state = BYTE(state & 1);
    // Without a focus window the active window gets the keys as system keys.
    WindowRecord* w = FindWindowLocked(d.focus);
    const bool noFocus = !w;
    if (!w) w = FindWindowLocked(d.active);
    if (!w || w->foreign || KeyboardHeldByBoxLocked(*w)) return;
    const bool alt = (d.keys[VK_MENU] & 0x80) || virtualKey == VK_MENU;
    const bool sys = alt || noFocus || virtualKey == VK_F1 + 9;
    const UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1; bit 29 with Alt held; bit 30 the previous state; bit 31 for releases.
    DWORD lParam = 1;
    if (alt) lParam |= 1u << 29;
    if (wasDown) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    QueueInputLocked(*w, message, virtualKey, LPARAM(LONG(lParam)));
}

void InputMouseMove(LONG x, LONG y) {
    std::lock_guard lock(Desk().mutex);
    Desk().cursorPos = POINT{x, y};
    QueueMouseLocked(WM_MOUSEMOVE, WM_NCMOUSEMOVE, 0);
}

void InputButton(MouseButton button, bool down) {
    static constexpr UINT kVk[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kNcDown[] = {WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN};
    const int b = int(button);
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    d.keys[kVk[b]] = down ? BYTE(0x80 | ((d.keys[kVk[b]] & 1) ^ 1)) : BYTE(d.keys[kVk[b]] & 1);
    if (!down) {
        QueueMouseLocked(kDown[b] + 1, kNcDown[b] + 1, 0);
        return;
    }
    int hit = HTNOWHERE;
    WindowRecord* w = MouseTargetLocked(&hit);
    if (!w) return;
    const ClockNs now = ClockNowNs();
    const ClickRecord& last = d.lastClick;
    const bool dbl = last.valid && last.hwnd == w->handle && last.button == kDown[b] &&
                     now - last.time <= ClockNs(kDoubleClickMs) * kNsPerMs &&
                     std::abs(d.cursorPos.x - last.pt.x) <= kDoubleClickSize / 2 &&
                     std::abs(d.cursorPos.y - last.pt.y) <= kDoubleClickSize / 2 && w->cls &&
                     (w->cls->info.style & CS_DBLCLKS);
    // A double click ends the pair: the next press starts a new one.
    d.lastClick = dbl ? ClickRecord{} : ClickRecord{w->handle, kDown[b], now, d.cursorPos, true};
    const UINT offset = dbl ? 2 : 0;
    QueueMouseLocked(kDown[b] + offset, kNcDown[b] + offset, 0);
}

void InputWheel(int delta) {
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    WindowRecord* w = FindWindowLocked(d.focus);
    if (!w) w = FindWindowLocked(d.active);
    if (!w || w->foreign || KeyboardHeldByBoxLocked(*w)) return;
    const WPARAM wParam = MouseKeysLocked() | (WPARAM(WORD(short(delta))) << 16);
    QueueInputLocked(*w, WM_MOUSEWHEEL, wParam, MAKELPARAM(d.cursorPos.x, d.cursorPos.y));
}

namespace {

void QueueUserCallLocked(const WindowRecord& w, std::function<void()> call) {
    ThreadQueue& q = QueueLocked(w.thread);
    q.userCalls.push_back(std::move(call));
    ++q.arrivals;
    q.wake.NotifyAll();
}

// Queues a call for the window's own thread (nothing for no such window).
void QueueUserCall(HWND hwnd, std::function<void()> call) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (w && !w->foreign) QueueUserCallLocked(*w, std::move(call));
}

// The window rectangle and the shown part (screen coordinates) now.
bool ShownNow(HWND hwnd, RECT& window, RECT& shown, bool& sizable) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return false;
    const bool decorated = (w->style & WS_CAPTION) == WS_CAPTION;
    sizable = decorated && (w->style & WS_THICKFRAME);
    window = WindowScreenRectLocked(*w);
    shown = decorated ? ClientScreenRectLocked(*w) : window;
    return true;
}

}  // namespace

void InputUserMove(HWND hwnd, POINT shownTopLeft) {
    QueueUserCall(hwnd, [hwnd, shownTopLeft] {
        RECT window, shown;
        bool sizable;
        if (!ShownNow(hwnd, window, shown, sizable)) return;
        const LONG dx = shownTopLeft.x - shown.left, dy = shownTopLeft.y - shown.top;
        if (dx || dy)
            SetWindowPos(hwnd, 0, window.left + dx, window.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void InputUserResize(HWND hwnd, LONG width, LONG height) {
    QueueUserCall(hwnd, [hwnd, width, height] {
        RECT window, shown;
        bool sizable;
        if (!ShownNow(hwnd, window, shown, sizable) || !sizable) return;
        const LONG dw = width - (shown.right - shown.left), dh = height - (shown.bottom - shown.top);
        if (dw || dh)
            SetWindowPos(hwnd, 0, 0, 0, window.right - window.left + dw, window.bottom - window.top + dh,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void InputUserActivate(HWND hwnd) {
    QueueUserCall(hwnd, [hwnd] { SetForegroundWindow(hwnd); });
}

void InputUserClose(HWND hwnd) {
    HWND child = 0;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return;
        if (w->foreign && !w->children.empty()) child = w->children.front();
        if (!w->foreign) child = hwnd;
    }
    if (child == hwnd) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    // A window of another program that closed: it leaves the desktop with
    // the program's windows over it. Destroying those sends them messages,
    // so their own thread does it.
    if (!child) {
        DestroyForeignWindow(hwnd);
        return;
    }
    std::lock_guard lock(Desk().mutex);
    if (const WindowRecord* c = FindWindowLocked(child))
        QueueUserCallLocked(*c, [hwnd] { DestroyForeignWindow(hwnd); });
}

}  // namespace host
