// The state behind USER and the desktop model, shared by the desktop's own
// source files: window classes, the window tree, the per-thread queues and the
// global USER state. Everything here is guarded by DesktopState::mutex; it is
// never held while a window or timer procedure runs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/desktop/back_end.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/desktop/input.h"
#include "host/desktop/user_test.h"
#include "host/kernel/clock.h"

namespace host {

// Flags SetWindowPos adds to the WINDOWPOS of WM_WINDOWPOSCHANGED when the
// client area kept its place or its size (the default handling then sends no
// WM_MOVE or WM_SIZE).
inline constexpr UINT kSwpNoClientSize = 0x0800;
inline constexpr UINT kSwpNoClientMove = 0x1000;

struct ClassRecord {
    std::string name;  // as registered
    WNDCLASSA info{};
    ATOM atom = 0;
    int windowCount = 0;
};

struct ScrollBarState {
    int min = 0, max = 100;
    UINT page = 0;
    int pos = 0;
};

struct WindowRecord {
    HWND handle = 0;
    std::shared_ptr<ClassRecord> cls;  // null for foreign windows
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    HWND parent = 0;  // 0 for top-level windows
    HWND owner = 0;
    std::vector<HWND> children;  // z-order, top first
    RECT rect{};                 // window rectangle in parent-client coordinates
    RECT restoreRect{};          // before maximizing or minimizing
    std::string text;
    std::map<std::string, HANDLE> props;  // by upper-case name
    LONG_PTR userData = 0;
    LONG id = 0;
    HINSTANCE instance = 0;
    std::thread::id thread;
    bool foreign = false;
    bool destroying = false;
    bool created = false;  // through WM_CREATE (foreign windows: at once)

    RectSet update;  // client coordinates
    bool erasePending = false;

    RectSet lastVisible;  // client area, screen coordinates
    RECT lastClientScreen{};
    DWORD clipGeneration = 1;
    // The client area (parent-client coordinates) as the last placement left
    // it; the next placement reports a move or size against it.
    RECT placedClient{};

    ScrollBarState hBar, vBar;

    // What the back end was last told of this window (top-level windows of
    // the program only), and what it was last given to present.
    bool told = false;
    WindowView toldView;
    bool presented = false;
    RECT presentedRect{};
    std::uint64_t presentedGeneration = 0;
};

struct TimerRecord {
    HWND hwnd = 0;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    ClockNs due = 0;
};

// A message sent from another thread, waiting for its owner to handle it.
struct SentMessage {
    MSG msg{};
    LRESULT result = 0;
    bool done = false;
    std::thread::id sender;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // What the user did to the thread's windows (host/desktop/input.h),
    // carried out when the thread next looks at its queue.
    std::deque<std::function<void()>> userCalls;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<TimerRecord> timers;
    ClockCondition wake;
    // Counts arrivals (posts, input, sends, quit, invalidation); WaitMessage
    // waits for a change since the last look of PeekMessageA / GetMessageA.
    std::uint64_t arrivals = 0;
    std::uint64_t seenArrivals = 0;
    ClockNs lastLook = 0;
};

struct BoxAnswer {
    int answer = 0;
    DWORD openMs = 0;
};
struct SaveAnswer {
    bool confirm = false;
    std::string path;
};

struct ClickRecord {
    HWND hwnd = 0;
    UINT button = 0;
    ClockNs time = 0;
    POINT pt{};
    bool valid = false;
};

struct DesktopState {
    std::mutex mutex;

    std::vector<std::unique_ptr<Monitor>> monitors;
    GdiHooks hooks;

    std::vector<std::shared_ptr<ClassRecord>> classes;
    std::unordered_map<HWND, std::unique_ptr<WindowRecord>> windows;
    std::vector<HWND> topLevels;  // z-order, top first
    HWND nextHandle = 0x00010020;

    std::unordered_map<std::thread::id, std::unique_ptr<ThreadQueue>> queues;
    UINT_PTR nextTimerId = 1;

    HWND focus = 0, active = 0, capture = 0;
    int cursorCount = 0;
    HCURSOR cursor = 0;
    POINT cursorPos{};
    std::map<std::pair<HINSTANCE, std::string>, HCURSOR> cursors;
    HCURSOR nextCursor = 0x00020010;
    BYTE keys[256] = {};
    ClickRecord lastClick;

    struct Atom {
        std::string name;
        int refs = 0;
    };
    std::map<ATOM, Atom> atoms;

    const BackEnd* backEnd = nullptr;  // kept across ResetDesktop

    std::deque<BoxAnswer> boxAnswers;
    std::vector<MessageBoxRecord> boxes;
    // The message boxes open now: the thread showing each and the top-level
    // window of its owner (0 without one). The box has that thread's
    // keyboard; the owner takes no mouse input meanwhile.
    struct OpenBox {
        std::thread::id thread;
        HWND ownerTop = 0;
    };
    std::vector<OpenBox> openBoxes;
    std::vector<UINT> beeps;
    std::deque<SaveAnswer> saveAnswers;
    std::vector<SaveDialogRecord> saveDialogs;
    std::deque<bool> printAnswers;
    std::vector<PrintDialogRecord> printDialogs;
    DWORD dialogError = 0;

    bool clipboardOpen = false;
    std::thread::id clipboardThread;
    HWND clipboardOwner = 0;
    bool clipboardEmptiedByOpener = false;
    std::map<UINT, HANDLE> clipboard;
};

// True for a name argument that carries an atom or resource id in its low
// word instead of pointing at text.
inline bool IsIntName(LPCSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

// The one desktop; created with the default monitor on first use.
DesktopState& Desk();

// --- helpers that expect DesktopState::mutex to be held -------------------

WindowRecord* FindWindowLocked(HWND hwnd);
// The union of the monitor rectangles.
RectSet ScreenRegionLocked();
ThreadQueue& QueueLocked(std::thread::id thread);
// The window rectangle and client area in screen coordinates.
RECT WindowScreenRectLocked(const WindowRecord& w);
RECT ClientScreenRectLocked(const WindowRecord& w);
// The client area relative to the window rectangle's top-left corner.
RECT ClientInWindowLocked(const WindowRecord& w);
RectSet VisibleRegionLocked(const WindowRecord& w, bool wholeWindow);
bool IsVisibleChainLocked(const WindowRecord& w);
// Recomputes every window's visible region after a change of the tree or of
// the monitors: counters move where the region changed, and newly exposed
// parts join the update regions. `vacated` (screen) is also invalidated in
// every window it now shows.
void RefreshClipsLocked(const RectSet& vacated = RectSet());
// Adds a region (client coordinates) to a window's update region, clipped to
// what is visible of it, and wakes its queue.
void InvalidateLocked(WindowRecord& w, const RectSet& clientRegion, bool erase);
void ResetUserStateLocked();
// Frees the global memory blocks the clipboard holds (mutex held).
void FreeClipboardForReset();
// The top-level window a window belongs to (itself when it is one), or 0.
HWND TopLevelOfLocked(HWND hwnd);
// The hit-test code of a screen point for a window (HTCLIENT, HTCAPTION ...).
int HitTestLocked(const WindowRecord& w, POINT screen);
// A press on a window's scroll bar (hit HTVSCROLL or HTHSCROLL, screen
// point): WM_VSCROLL / WM_HSCROLL with the part pressed (arrows: lines; the
// track beside the thumb: pages; the thumb: SB_THUMBPOSITION at the current
// position), then SB_ENDSCROLL.
void ClickScrollBar(HWND hwnd, int hit, POINT screen);
// The deepest visible window under a screen point, or 0.
HWND WindowFromPointLocked(POINT screen);
// Takes the window out of the tree and frees it with its timers and queued
// messages.
void FreeWindowLocked(HWND hwnd);
// Tells the back end what changed of the program's top-level windows since
// it last heard: new windows as created, then moves, sizes, showing, hiding,
// titles and styles. Called at the end of every change of the tree.
void TellBackEndLocked();
// Tells the back end a top-level window of the program goes away.
void TellDestroyedLocked(WindowRecord& w);

// --- calls that take the mutex themselves ---------------------------------

// Sends a message, from any thread, to the window's owner thread.
LRESULT SendInternal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Moves the focus and the capture out of a window and its descendants
// (the focus goes to the parent of a child window).
void ReleaseFocusAndCaptureFrom(HWND hwnd);
// Makes a top-level window the active window: on top, WM_ACTIVATE to the old
// and the new one (whose default handling takes the focus).
void ActivateWindow(HWND hwnd);
// Runs the calling thread's queue until `deadline`: handles sent messages and
// dispatches everything else. False when WM_QUIT arrived (it is posted again).
bool RunModalUntil(ClockNs deadline);
// The same until `closed()` holds (asked with DesktopState::mutex held) or the
// deadline passes; whoever makes it hold wakes the thread with WakeThread.
bool RunModal(ClockNs deadline, const std::function<bool()>& closed);
void WakeThread(std::thread::id thread);

}  // namespace host
