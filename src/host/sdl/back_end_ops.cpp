// The SDL2 back end's operations: windows, presenting, input and the main loop.
#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/desktop/input.h"
#include "host/desktop/user.h"
#include "host/desktop/foreign_window.h"
#include "host/kernel/clock.h"
#include "host/kernel/code_page.h"
#include "host/sdl/foreign_watch.h"
#include "host/sdl/message_box.h"
#include "host/sdl/save_dialog.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_keys.h"

namespace host::sdl {

namespace {

std::atomic<Uint32> gWakeEvent{0};  // 0 while the main loop does not run
std::atomic<PresentObserver> gObserver{nullptr};
ClockNs gRefreshStart = 0;  // when the refresh being presented began; main thread only

void WakeMain() {
    if (const Uint32 type = gWakeEvent) {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    }
}

// Calls of the program's threads that need SDL, carried to the main thread.
struct MainCalls {
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
};
MainCalls gMain;

// Runs `call` on the main thread and waits for it.
void CallOnMain(const std::function<void()>& call) {
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    {
        std::lock_guard lock(gMain.mutex);
        gMain.calls.push_back([&] {
            call();
            std::lock_guard g(doneMutex);
            done = true;
            doneCv.notify_all();
        });
    }
    WakeMain();
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

void RunMainCalls() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(gMain.mutex);
            if (gMain.calls.empty()) return;
            call = std::move(gMain.calls.front());
            gMain.calls.pop_front();
        }
        call();
    }
}

// What the desktop told, waiting for the main thread.
struct Change {
    enum Kind { Created, Changed, Destroyed } kind;
    WindowView view;
    unsigned changes = 0;
};
struct Changes {
    std::mutex mutex;
    std::deque<Change> pending;
};
Changes gChanges;

void Tell(Change change) {
    {
        std::lock_guard lock(gChanges.mutex);
        gChanges.pending.push_back(std::move(change));
    }
    WakeMain();
}

struct ShownWindow {
    WindowView view;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    LONG textureWidth = 0, textureHeight = 0;
    bool embedded = false;  // a window of another program, kept by Embed
    std::uint32_t xid = 0;  // its X window
};

// The program's windows as SDL windows; used on the main thread only.
class Screen {
public:
    ~Screen() {
        for (auto& [hwnd, w] : shown_) Close(w);
        for (auto& [shape, cursor] : cursors_) SDL_FreeCursor(cursor);
    }

    // Shows the cursor of a shape (no cursor for 0); each shape's SDL
    // cursor is made when first shown.
    void ShowCursorShape(std::uint32_t shape) {
        if (shape == 0) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor*& cursor = cursors_[shape];
        if (!cursor) cursor = SDL_CreateSystemCursor(SystemCursorOf(shape));
        if (cursor) SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    }

    void Apply(const Change& c) {
        auto it = shown_.find(c.view.hwnd);
        if (c.kind == Change::Destroyed) {
            if (it != shown_.end() && !it->second.embedded) {
                Close(it->second);
                shown_.erase(it);
            }
            return;
        }
        // Windows of other programs are shown only when they are ours to
        // present into (a preview's parent).
        if (c.view.foreign && it == shown_.end()) return;
        ShownWindow& w = it != shown_.end() ? it->second : shown_[c.view.hwnd];
        w.view = c.view;
        if (w.embedded) return;
        const bool wanted = c.view.visible && c.view.Width() > 0 && c.view.Height() > 0;
        if (w.window && (!wanted || (c.changes & kWindowRestyled))) Close(w);
        if (!wanted) return;
        if (!w.window) {
            Open(w);
            RepresentWindow(w.view.hwnd);
            return;
        }
        if (c.changes & kWindowMoved) SDL_SetWindowPosition(w.window, c.view.shown.left, c.view.shown.top);
        if (c.changes & kWindowResized) SDL_SetWindowSize(w.window, int(c.view.Width()), int(c.view.Height()));
        if (c.changes & kWindowRetitled) SDL_SetWindowTitle(w.window, MachineFromAnsi(c.view.title).c_str());
    }

    void Present(HWND hwnd, const BYTE* pixels, LONG width, LONG height) {
        auto it = shown_.find(hwnd);
        if (it == shown_.end() || !it->second.renderer) return;
        ShownWindow& w = it->second;
        if (!w.texture || w.textureWidth != width || w.textureHeight != height) {
            if (w.texture) SDL_DestroyTexture(w.texture);
            w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                          int(width), int(height));
            w.textureWidth = width;
            w.textureHeight = height;
        }
        if (!w.texture) return;
        SDL_UpdateTexture(w.texture, nullptr, pixels, int(width) * 4);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
        SDL_RenderPresent(w.renderer);
        if (PresentObserver observer = gObserver) observer(hwnd, pixels, width, height, gRefreshStart);
    }

    // Embeds into a window of another program and makes it a foreign window
    // of the desktop; 0 when SDL cannot.
    HWND Embed(std::uint32_t xid) {
        // SDL takes a number that names no window for an error that ends
        // the process, and would not tell when the window goes.
        if (!ForeignWatchStart(xid)) return 0;
        SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(std::uintptr_t(xid)));
        if (!window) return 0;
        SDL_Renderer* renderer = MakeRenderer(window);
        if (!renderer) {
            SDL_DestroyWindow(window);
            return 0;
        }
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &width, &height);
        const RECT rect{x, y, x + width, y + height};
        const HWND hwnd = CreateForeignWindow(rect, true);
        ShownWindow& w = shown_[hwnd];
        w.view.hwnd = hwnd;
        w.view.shown = w.view.windowRect = rect;
        w.view.visible = w.view.foreign = true;
        w.window = window;
        w.renderer = renderer;
        w.embedded = true;
        w.xid = xid;
        return hwnd;
    }

    // The embedded windows whose X windows were destroyed leave the desktop.
    void UnembedGone() {
        for (std::uint32_t xid : ForeignWatchGone())
            for (auto& [hwnd, w] : shown_)
                if (w.embedded && w.xid == xid) {
                    Unembed(w);
                    break;
                }
    }

    ShownWindow* ById(Uint32 id) {
        for (auto& [hwnd, w] : shown_)
            if (w.window && SDL_GetWindowID(w.window) == id) return &w;
        return nullptr;
    }

    // A window of another program that X closed: SDL lets go of it and it
    // leaves the desktop.
    void Unembed(ShownWindow& w) {
        const HWND hwnd = w.view.hwnd;
        Close(w);
        shown_.erase(hwnd);
        InputUserClose(hwnd);
    }

    void CloseAllByUser() {
        for (auto& [hwnd, w] : shown_)
            if (w.window && !w.embedded) InputUserClose(hwnd);
    }

private:
    // The SDL cursor of a system cursor id or a program cursor: the thumbnail
    // cells' cursor (205) is the pointing hand; program cursors nothing
    // shows (200 to 204) stay the arrow.
    static SDL_SystemCursor SystemCursorOf(std::uint32_t shape) {
        switch (shape) {
        case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
        case 32514: return SDL_SYSTEM_CURSOR_WAIT;
        case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
        case 32648: return SDL_SYSTEM_CURSOR_NO;
        case 32649:
        case 205: return SDL_SYSTEM_CURSOR_HAND;
        default: return SDL_SYSTEM_CURSOR_ARROW;
        }
    }

    static SDL_Renderer* MakeRenderer(SDL_Window* window) {
        // Presenting follows the host clock's refreshes, so the renderer does
        // not wait for the display's own.
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
        return renderer ? renderer : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }

    static void Open(ShownWindow& w) {
        const WindowView& v = w.view;
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (!v.decorated) flags |= SDL_WINDOW_BORDERLESS;
        if (v.sizable) flags |= SDL_WINDOW_RESIZABLE;
        w.window = SDL_CreateWindow(MachineFromAnsi(v.title).c_str(), v.shown.left, v.shown.top, int(v.Width()),
                                    int(v.Height()), flags);
        if (!w.window) return;
        w.renderer = MakeRenderer(w.window);
        if (!w.renderer) Close(w);
    }

    static void Close(ShownWindow& w) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        if (w.renderer) SDL_DestroyRenderer(w.renderer);
        // The window of another program stays; only SDL's hold on it goes.
        if (w.window) SDL_DestroyWindow(w.window);
        w.texture = nullptr;
        w.renderer = nullptr;
        w.window = nullptr;
        w.textureWidth = w.textureHeight = 0;
    }

    std::map<HWND, ShownWindow> shown_;
    std::map<std::uint32_t, SDL_Cursor*> cursors_;
};

Screen* gScreen = nullptr;  // while the main loop runs; used on the main thread only

void ApplyChanges(Screen& screen) {
    std::deque<Change> changes;
    {
        std::lock_guard lock(gChanges.mutex);
        changes.swap(gChanges.pending);
    }
    for (const Change& c : changes) screen.Apply(c);
}

// The monitors become the real displays; the first display is the primary
// and the virtual screen's origin.
void MirrorDisplays() {
    const int count = std::min(SDL_GetNumVideoDisplays(), int(kMaxMonitors));
    std::vector<MonitorSetup> setups;
    SDL_Rect origin{};
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        if (setups.empty()) origin = bounds;
        SDL_DisplayMode mode{};
        MonitorSetup s;
        s.rect = RECT{bounds.x - origin.x, bounds.y - origin.y, bounds.x - origin.x + bounds.w,
                      bounds.y - origin.y + bounds.h};
        s.refreshHz = SDL_GetCurrentDisplayMode(i, &mode) == 0 && mode.refresh_rate > 0
                          ? DWORD(mode.refresh_rate) : 60;
        s.layout = PixelLayout::Bgrx32;
        setups.push_back(s);
    }
    if (setups.empty()) return;
    if (!ConfigureMonitors(setups)) ConfigureMonitors({setups.front()});
}

POINT ScreenPoint(const ShownWindow& w, int x, int y) {
    return POINT{w.view.shown.left + x, w.view.shown.top + y};
}

void HandleEvent(const SDL_Event& e, Screen& screen) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (UINT vk = VirtualKeyFromSdl(e.key.keysym.sym)) InputKey(vk, e.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        if (ShownWindow* w = screen.ById(e.motion.windowID)) {
            const POINT p = ScreenPoint(*w, e.motion.x, e.motion.y);
            InputMouseMove(p.x, p.y);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ShownWindow* w = screen.ById(e.button.windowID)) {
            const POINT p = ScreenPoint(*w, e.button.x, e.button.y);
            InputMouseMove(p.x, p.y);
            const MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                                  : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                         : MouseButton::Left;
            InputButton(b, e.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
    case SDL_MOUSEWHEEL:
        InputWheel(int(e.wheel.y) * WHEEL_DELTA);
        break;
    case SDL_WINDOWEVENT:
        if (ShownWindow* w = screen.ById(e.window.windowID)) {
            const HWND hwnd = w->view.hwnd;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                if (w->embedded)
                    screen.Unembed(*w);
                else
                    InputUserClose(hwnd);
                break;
            case SDL_WINDOWEVENT_MOVED:
                if (!w->embedded) InputUserMove(hwnd, POINT{e.window.data1, e.window.data2});
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (!w->embedded) InputUserResize(hwnd, e.window.data1, e.window.data2);
                RepresentWindow(hwnd);
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
                // What X showed of the window is gone (or was never drawn,
                // when the first present came before the window was
                // mapped): the next refresh presents it again.
                RepresentWindow(hwnd);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                // The user's choice of a framed window through the window
                // manager. Pop-ups take the focus as they are shown, which
                // must not restack the program's windows behind its back.
                if (!w->embedded && w->view.decorated) InputUserActivate(hwnd);
                break;
            default:
                break;
            }
        }
        break;
    case SDL_QUIT:
        screen.CloseAllByUser();
        break;
    default:
        break;
    }
}

// SDL's timeout for a wait until a host-clock instant, in whole milliseconds.
int TimeoutUntil(ClockNs deadline) {
    const ClockNs left = deadline - ClockNowNs();
    return left <= 0 ? 0 : int((left + kNsPerMs - 1) / kNsPerMs);
}

int Run(int argc, char** argv, WinMainFn winMain) {
    MirrorDisplays();
    const Uint32 events = SDL_RegisterEvents(2);
    const Uint32 doneEvent = events;
    std::atomic<bool> done{false};
    int exitCode = 0;
    {
        Screen screen;
        gScreen = &screen;
        gWakeEvent = events + 1;
        std::thread ui([&] {
            exitCode = RunWinMain(argc, argv, winMain);
            done = true;
            SDL_Event e{};
            e.type = doneEvent;
            SDL_PushEvent(&e);
        });
        ClockNs nextPresent = NextPresentTime(ClockNowNs());
        while (!done) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, TimeoutUntil(nextPresent))) {
                do {
                    HandleEvent(e, screen);
                } while (SDL_PollEvent(&e));
            }
            RunMainCalls();
            screen.UnembedGone();
            ApplyChanges(screen);
            if (ClockNowNs() >= nextPresent) {
                gRefreshStart = ClockNowNs();
                PresentWindows();
                // The next refresh follows this one; a present that ran
                // past it has that refresh run at once, but never more than
                // one late refresh.
                nextPresent = NextPresentTime(nextPresent);
                if (ClockNowNs() >= NextPresentTime(nextPresent)) nextPresent = NextPresentTime(ClockNowNs());
            }
        }
        ui.join();
        RunMainCalls();
        gWakeEvent = 0;
        gScreen = nullptr;
    }
    ForeignWatchStop();
    {
        std::lock_guard lock(gChanges.mutex);
        gChanges.pending.clear();
    }
    SDL_Quit();
    return exitCode;
}

// Starts SDL's video on a driver of the display itself: x11 when DISPLAY is
// set, wayland when WAYLAND_DISPLAY is. Left to itself SDL falls back to its
// off-screen driver when it cannot reach the display, and windows there show
// nowhere. Reaching a busy X server can fail for a moment, so each driver has
// a few tries.
bool InitVideo() {
    std::vector<const char*> drivers;
    if (std::getenv("DISPLAY")) drivers.push_back("x11");
    if (std::getenv("WAYLAND_DISPLAY")) drivers.push_back("wayland");
    constexpr int kTries = 8;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        for (const char* driver : drivers) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        }
        // A server too busy to take the connection gets a moment more each
        // time (10 ms, doubling: about two and a half seconds in all).
        if (attempt + 1 < kTries) SDL_Delay(Uint32(10) << attempt);
    }
    if (!drivers.empty()) std::fprintf(stderr, "kalidor: cannot reach the display: %s\n", SDL_GetError());
    return false;
}

bool Available(bool asked) {
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display && !asked) return false;
    return SDL_WasInit(SDL_INIT_VIDEO) || InitVideo();
}

void Created(const WindowView& view) { Tell({Change::Created, view, 0}); }
void Changed(const WindowView& view, unsigned changes) { Tell({Change::Changed, view, changes}); }
void Destroyed(HWND hwnd) {
    Change c{Change::Destroyed, {}, 0};
    c.view.hwnd = hwnd;
    Tell(std::move(c));
}

void Present(HWND hwnd, const BYTE* pixels, LONG width, LONG height) {
    if (gScreen) gScreen->Present(hwnd, pixels, width, height);
}

// Runs with the desktop's lock held: the cursor is shown by the main thread.
void CursorSet(std::uint32_t shape) {
    {
        std::lock_guard lock(gMain.mutex);
        gMain.calls.push_back([shape] {
            if (gScreen) gScreen->ShowCursorShape(shape);
        });
    }
    WakeMain();
}

HWND PreviewParent(std::uint32_t number) {
    HWND hwnd = 0;
    CallOnMain([&] {
        if (gScreen) hwnd = gScreen->Embed(number);
    });
    return hwnd;
}

const BackEnd kOps = {
    "sdl", 10, &Available, &Run, &Created, &Changed, &Destroyed, &Present, &ShowUserMessageBox, &PreviewParent,
    &AudioOps(), &CursorSet, &ShowUserSaveDialog,
};

}  // namespace

const BackEnd& BackEndOps() { return kOps; }

void SetPresentObserver(PresentObserver observer) { gObserver = observer; }

}  // namespace host::sdl
