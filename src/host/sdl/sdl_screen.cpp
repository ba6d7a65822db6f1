#include "host/sdl/screen.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/desktop/user_test.h"
#include "host/desktop/window_state.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/message_box.h"

namespace host {
namespace {

std::atomic<BackEndKind> gActive{BackEndKind::Headless};

// Calls of the program's threads that need SDL, carried to the main thread.
struct MainCalls {
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
    Uint32 wakeEvent = 0;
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
    SDL_Event e{};
    e.type = gMain.wakeEvent;
    SDL_PushEvent(&e);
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

// A top-level window of the program as the screen shows it.
struct WindowView {
    HWND hwnd = 0;
    RECT shown{};      // the screen rectangle the SDL window shows
    RECT windowRect{}; // the window rectangle (for moves by the user)
    bool decorated = false;
    bool sizable = false;  // decorated with a sizing frame: the user may resize it
    std::string title;
};

// Every visible top-level window of the program, top of the z-order first.
std::vector<WindowView> VisibleTopLevels() {
    std::vector<WindowView> views;
    std::lock_guard lock(Desk().mutex);
    for (HWND h : Desk().topLevels) {
        const WindowRecord* w = FindWindowLocked(h);
        if (!w || w->foreign || !IsVisibleChainLocked(*w)) continue;
        WindowView v;
        v.hwnd = h;
        v.decorated = (w->style & WS_CAPTION) == WS_CAPTION;
        v.sizable = v.decorated && (w->style & WS_THICKFRAME);
        v.windowRect = WindowScreenRectLocked(*w);
        v.shown = v.decorated ? ClientScreenRectLocked(*w) : v.windowRect;
        v.title = w->text;
        if (v.shown.right > v.shown.left && v.shown.bottom > v.shown.top) views.push_back(v);
    }
    return views;
}

// Copies a screen rectangle out of the monitor framebuffers into 32-bit
// blue-green-red-0 rows; what lies on no monitor is black.
void CopyScreen(const RECT& rect, std::vector<BYTE>& out) {
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    out.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    for (std::size_t i = 0; i < MonitorCount(); ++i) {
        Monitor* m = MonitorAt(i);
        RECT part{std::max(rect.left, m->rect.left), std::max(rect.top, m->rect.top),
                  std::min(rect.right, m->rect.right), std::min(rect.bottom, m->rect.bottom)};
        if (part.left >= part.right || part.top >= part.bottom) continue;
        // Reading between the frames of a DirectDraw lock, never during one.
        m->guard.BeginOutput();
        for (LONG y = part.top; y < part.bottom; ++y) {
            BYTE* dst = out.data() + (std::size_t(y - rect.top) * std::size_t(width) +
                                      std::size_t(part.left - rect.left)) * 4;
            const BYTE* src = m->Row(y - m->rect.top) + std::size_t(part.left - m->rect.left) * std::size_t(m->bytesPerPixel);
            if (m->layout == PixelLayout::Bgrx32) {
                std::memcpy(dst, src, std::size_t(part.right - part.left) * 4);
                continue;
            }
            for (LONG x = part.left; x < part.right; ++x, dst += 4, src += m->bytesPerPixel) {
                const COLORREF c = DecodePixel(m->layout, m->palette, src);
                dst[0] = GetBValue(c);
                dst[1] = GetGValue(c);
                dst[2] = GetRValue(c);
                dst[3] = 0xFF;
            }
        }
        m->guard.EndOutput();
    }
}

// Runs window calls that may wait for the user-interface thread (moves the
// user made, activation) away from the main thread, which must keep
// presenting.
class Forwarder {
public:
    Forwarder() : thread_([this] { Run(); }) {}
    ~Forwarder() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Post(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        wake_.notify_all();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !calls_.empty(); });
            if (calls_.empty()) return;
            auto call = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
    bool stop_ = false;
    std::thread thread_;
};

struct ShownWindow {
    WindowView view;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    LONG textureWidth = 0, textureHeight = 0;
    std::vector<BYTE> pixels;
    bool embedded = false;  // a window of another program, kept by Embed
};

class Screen {
public:
    ~Screen() {
        for (auto& [id, w] : shown_) Close(w);
    }

    // Brings the SDL windows in line with the program's windows and presents
    // each.
    void Sync() {
        std::map<HWND, WindowView> wanted;
        for (const WindowView& v : VisibleTopLevels()) wanted[v.hwnd] = v;
        for (auto it = shown_.begin(); it != shown_.end();) {
            if (it->second.embedded) {
                Update(it->second, it->second.view);
                Present(it->second);
                ++it;
                continue;
            }
            if (wanted.count(it->second.view.hwnd)) {
                ++it;
                continue;
            }
            Close(it->second);
            it = shown_.erase(it);
        }
        for (auto& [hwnd, view] : wanted) {
            ShownWindow* w = Find(hwnd);
            if (!w) w = Open(view);
            if (!w) continue;
            Update(*w, view);
            Present(*w);
        }
    }

    // Embeds into a window of another program and makes it a foreign window
    // of the desktop; 0 when SDL cannot.
    HWND Embed(std::uint32_t xid) {
        SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(std::uintptr_t(xid)));
        if (!window) return 0;
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) {
            SDL_DestroyWindow(window);
            return 0;
        }
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &width, &height);
        const RECT rect{x, y, x + width, y + height};
        const HWND hwnd = CreateForeignWindow(rect, true);
        ShownWindow& w = shown_[SDL_GetWindowID(window)];
        w.view = WindowView{hwnd, rect, rect, false, false, {}};
        w.window = window;
        w.renderer = renderer;
        w.embedded = true;
        return hwnd;
    }

    // A window of another program that X closed: it leaves the desktop,
    // taking the program's windows over it along.
    void Unembed(Uint32 id, Forwarder& forwarder) {
        auto it = shown_.find(id);
        if (it == shown_.end() || !it->second.embedded) return;
        const HWND hwnd = it->second.view.hwnd;
        Close(it->second);
        shown_.erase(it);
        forwarder.Post([hwnd] { DestroyForeignWindow(hwnd); });
    }

    ShownWindow* ById(Uint32 id) {
        auto it = shown_.find(id);
        return it == shown_.end() ? nullptr : &it->second;
    }

private:
    ShownWindow* Find(HWND hwnd) {
        for (auto& [id, w] : shown_)
            if (w.view.hwnd == hwnd) return &w;
        return nullptr;
    }

    ShownWindow* Open(const WindowView& view) {
        const int width = view.shown.right - view.shown.left;
        const int height = view.shown.bottom - view.shown.top;
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (!view.decorated) flags |= SDL_WINDOW_BORDERLESS;
        if (view.sizable) flags |= SDL_WINDOW_RESIZABLE;
        SDL_Window* window = SDL_CreateWindow(view.title.c_str(), view.shown.left, view.shown.top,
                                              width, height, flags);
        if (!window) return nullptr;
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) {
            SDL_DestroyWindow(window);
            return nullptr;
        }
        ShownWindow& w = shown_[SDL_GetWindowID(window)];
        w.view = view;
        w.window = window;
        w.renderer = renderer;
        return &w;
    }

    void Update(ShownWindow& w, const WindowView& view) {
        const int width = view.shown.right - view.shown.left;
        const int height = view.shown.bottom - view.shown.top;
        if (view.shown.left != w.view.shown.left || view.shown.top != w.view.shown.top)
            SDL_SetWindowPosition(w.window, view.shown.left, view.shown.top);
        if (width != w.view.shown.right - w.view.shown.left ||
            height != w.view.shown.bottom - w.view.shown.top)
            SDL_SetWindowSize(w.window, width, height);
        if (view.title != w.view.title) SDL_SetWindowTitle(w.window, view.title.c_str());
        w.view = view;
        if (!w.texture || w.textureWidth != width || w.textureHeight != height) {
            if (w.texture) SDL_DestroyTexture(w.texture);
            w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, width, height);
            w.textureWidth = width;
            w.textureHeight = height;
        }
    }

    void Present(ShownWindow& w) {
        if (!w.texture) return;
        CopyScreen(w.view.shown, w.pixels);
        SDL_UpdateTexture(w.texture, nullptr, w.pixels.data(), int(w.textureWidth) * 4);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
        SDL_RenderPresent(w.renderer);
    }

    static void Close(ShownWindow& w) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        if (w.renderer) SDL_DestroyRenderer(w.renderer);
        // The window of another program stays; only SDL's hold on it goes.
        if (w.window) SDL_DestroyWindow(w.window);
    }

    std::map<Uint32, ShownWindow> shown_;
};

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

Screen* gScreen = nullptr;  // while RunOnScreen runs; used on the main thread only

POINT ScreenPoint(const ShownWindow& w, int x, int y) {
    return POINT{w.view.shown.left + x, w.view.shown.top + y};
}

void HandleEvent(const SDL_Event& e, Screen& screen, Forwarder& forwarder) {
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
            if (e.window.event == SDL_WINDOWEVENT_CLOSE && w->embedded) {
                screen.Unembed(e.window.windowID, forwarder);
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                PostMessageA(hwnd, WM_CLOSE, 0, 0);
            } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
                // A move by the user: the window follows, keeping its frame
                // around the client area the SDL window shows.
                const LONG dx = e.window.data1 - w->view.shown.left;
                const LONG dy = e.window.data2 - w->view.shown.top;
                if (dx || dy) {
                    const RECT r = w->view.windowRect;
                    forwarder.Post([hwnd, r, dx, dy] {
                        SetWindowPos(hwnd, 0, r.left + dx, r.top + dy, 0, 0,
                                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                    });
                }
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // A resize by the user: the frame keeps its thickness around
                // the client area's new size.
                const RECT r = w->view.windowRect;
                const LONG dw = e.window.data1 - (w->view.shown.right - w->view.shown.left);
                const LONG dh = e.window.data2 - (w->view.shown.bottom - w->view.shown.top);
                if (w->view.sizable && (dw || dh)) {
                    forwarder.Post([hwnd, r, dw, dh] {
                        SetWindowPos(hwnd, 0, 0, 0, r.right - r.left + dw, r.bottom - r.top + dh,
                                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                    });
                }
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                forwarder.Post([hwnd] { SetForegroundWindow(hwnd); });
            }
        }
        break;
    case SDL_QUIT:
        for (const WindowView& v : VisibleTopLevels()) PostMessageA(v.hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

int RunOnScreen(int argc, char** argv, WinMainFn winMain) {
    MirrorDisplays();
    std::atomic<bool> done{false};
    int exitCode = 0;
    const Uint32 doneEvent = SDL_RegisterEvents(2);
    gMain.wakeEvent = doneEvent + 1;
    Screen screen;
    gScreen = &screen;
    std::thread ui([&] {
        exitCode = RunWinMain(argc, argv, winMain);
        done = true;
        SDL_Event e{};
        e.type = doneEvent;
        SDL_PushEvent(&e);
    });
    {
        Forwarder forwarder;
        // Present once per refresh of the primary display; presenting also
        // waits for the vertical blank where the renderer can.
        const Monitor* primary = MonitorAt(0);
        const Uint64 periodMs = 1000 / std::max<DWORD>(primary ? primary->refreshHz : 60, 1);
        Uint64 presented = 0;
        while (!done) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 4)) {
                do {
                    HandleEvent(e, screen, forwarder);
                } while (SDL_PollEvent(&e));
            }
            RunMainCalls();
            const Uint64 now = SDL_GetTicks64();
            if (now - presented >= periodMs) {
                presented = now;
                screen.Sync();
            }
        }
    }
    ui.join();
    RunMainCalls();
    gScreen = nullptr;
    return exitCode;
}

}  // namespace

BackEndKind ChooseBackEnd() {
    const char* asked = std::getenv("KALIDOR_BACKEND");
    if (asked && std::strcmp(asked, "headless") == 0) return BackEndKind::Headless;
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display && !(asked && std::strcmp(asked, "sdl") == 0)) return BackEndKind::Headless;
    if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_Init(SDL_INIT_VIDEO) == 0) return BackEndKind::Sdl;
    return BackEndKind::Headless;
}

int RunProgram(int argc, char** argv, WinMainFn winMain) {
    if (ChooseBackEnd() == BackEndKind::Headless) {
        std::fprintf(stderr, "kalidor: no display; running headless\n");
        return RunWinMain(argc, argv, winMain);
    }
    gActive = BackEndKind::Sdl;
    SetMessageBoxPresenter(ShowUserMessageBox);
    const int result = RunOnScreen(argc, argv, winMain);
    SetMessageBoxPresenter(nullptr);
    SDL_Quit();
    gActive = BackEndKind::Headless;
    return result;
}

BackEndKind ActiveBackEnd() { return gActive; }

HWND OpenPreviewParent(std::uint32_t number) {
    if (gActive != BackEndKind::Sdl) return IsWindow(HWND(number)) ? HWND(number) : 0;
    HWND hwnd = 0;
    CallOnMain([&] {
        if (gScreen) hwnd = gScreen->Embed(number);
    });
    return hwnd;
}

}  // namespace host
