// What the desktop tells its back end: window changes and presented pixels.
#include "host/desktop/back_end.h"

#include <algorithm>

#include "host/desktop/window_state.h"

namespace host {

namespace {

// Top-level windows, the program's once they are through WM_CREATE.
bool TellsBackEnd(const WindowRecord& w) { return w.parent == 0 && (w.created || w.foreign); }

// True when nothing was drawn under the window since it was presented and
// no frame is being drawn there now (a locked surface will change at its
// unlock, so that window is read, which waits for the frame to finish).
bool UnchangedSincePresentLocked(const WindowRecord& w) {
    const RECT& rect = w.toldView.shown;
    if (!w.presented || !EqualRect(&w.presentedRect, &rect)) return false;
    std::uint64_t generation = 0;
    for (const auto& m : Desk().monitors) {
        const RECT& r = m->rect;
        if (rect.left >= r.right || r.left >= rect.right || rect.top >= r.bottom || r.top >= rect.bottom) continue;
        if (m->guard.IsLocked()) return false;
        generation = std::max(generation, m->guard.Generation());
    }
    return generation == w.presentedGeneration;
}

WindowView ViewOfLocked(const WindowRecord& w) {
    WindowView v;
    v.hwnd = w.handle;
    v.decorated = (w.style & WS_CAPTION) == WS_CAPTION;
    v.sizable = v.decorated && (w.style & WS_THICKFRAME);
    v.windowRect = WindowScreenRectLocked(w);
    v.shown = v.decorated ? ClientScreenRectLocked(w) : v.windowRect;
    v.visible = IsVisibleChainLocked(w);
    v.title = w.text;
    v.foreign = w.foreign;
    return v;
}

unsigned ChangesBetween(const WindowView& was, const WindowView& now) {
    unsigned changes = 0;
    if (now.shown.left != was.shown.left || now.shown.top != was.shown.top) changes |= kWindowMoved;
    if (now.Width() != was.Width() || now.Height() != was.Height()) changes |= kWindowResized;
    if (now.visible && !was.visible) changes |= kWindowShown;
    if (!now.visible && was.visible) changes |= kWindowHidden;
    if (now.title != was.title) changes |= kWindowRetitled;
    if (now.decorated != was.decorated || now.sizable != was.sizable) changes |= kWindowRestyled;
    return changes;
}

}  // namespace

void TellBackEndLocked() {
    DesktopState& d = Desk();
    const BackEnd* b = d.backEnd;
    // Bottom of the z-order first, so a back end that stacks its windows in
    // the order it opens them gets the desktop's order.
    for (auto it = d.topLevels.rbegin(); it != d.topLevels.rend(); ++it) {
        WindowRecord* w = FindWindowLocked(*it);
        if (!w || !TellsBackEnd(*w)) continue;
        const WindowView view = ViewOfLocked(*w);
        if (!w->told) {
            w->told = true;
            w->toldView = view;
            if (b && b->windowCreated) b->windowCreated(view);
            continue;
        }
        const unsigned changes = ChangesBetween(w->toldView, view);
        w->toldView = view;
        if (changes && b && b->windowChanged) b->windowChanged(view, changes);
    }
}

void TellDestroyedLocked(WindowRecord& w) {
    if (!w.told) return;
    w.told = false;
    const BackEnd* b = Desk().backEnd;
    if (b && b->windowDestroyed) b->windowDestroyed(w.handle);
}

void SetBackEnd(const BackEnd* backEnd) {
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    for (HWND h : d.topLevels)
        if (WindowRecord* w = FindWindowLocked(h)) TellDestroyedLocked(*w);
    for (auto& [hwnd, w] : d.windows) w->presented = false;
    d.backEnd = backEnd;
    TellBackEndLocked();
}

const BackEnd* CurrentBackEnd() {
    std::lock_guard lock(Desk().mutex);
    return Desk().backEnd;
}

std::vector<WindowView> TopLevelViews() {
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    std::vector<WindowView> views;
    for (HWND h : d.topLevels) {
        const WindowRecord* w = FindWindowLocked(h);
        if (w && w->told) views.push_back(w->toldView);
    }
    return views;
}

int PresentWindows() {
    DesktopState& d = Desk();
    const BackEnd* b = nullptr;
    std::vector<WindowView> due;
    {
        std::lock_guard lock(d.mutex);
        b = d.backEnd;
        if (!b || !b->present) return 0;
        for (HWND h : d.topLevels) {
            const WindowRecord* w = FindWindowLocked(h);
            if (!w || !w->told || !w->toldView.visible || w->toldView.Width() <= 0 || w->toldView.Height() <= 0)
                continue;
            // Nothing drawn and nothing moved: not even read again.
            if (UnchangedSincePresentLocked(*w)) continue;
            due.push_back(w->toldView);
        }
    }
    // Reading takes each monitor once, between frames; the generation read
    // with the pixels says whether anything was drawn since last time.
    std::vector<RECT> rects;
    for (const WindowView& view : due) rects.push_back(view.shown);
    std::vector<std::vector<BYTE>> pixels;
    const std::vector<std::uint64_t> generations = CopyScreenPixels(rects, pixels);
    int presented = 0;
    for (std::size_t i = 0; i < due.size(); ++i) {
        const WindowView& view = due[i];
        {
            std::lock_guard lock(d.mutex);
            WindowRecord* w = FindWindowLocked(view.hwnd);
            if (!w || !w->told) continue;
            const bool same = w->presented && EqualRect(&w->presentedRect, &view.shown) &&
                              w->presentedGeneration == generations[i];
            if (same) continue;
            w->presented = true;
            w->presentedRect = view.shown;
            w->presentedGeneration = generations[i];
        }
        b->present(view.hwnd, pixels[i].data(), view.Width(), view.Height());
        ++presented;
    }
    return presented;
}

void RepresentWindow(HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    if (WindowRecord* w = FindWindowLocked(hwnd)) w->presented = false;
}

}  // namespace host
