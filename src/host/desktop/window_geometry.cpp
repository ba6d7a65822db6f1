// Window rectangles, visible regions and their change tracking.
#include <algorithm>

#include "host/desktop/frame_metrics.h"
#include "host/desktop/window_state.h"

namespace host {

namespace {

// Siblings of a window, top first.
const std::vector<HWND>& SiblingsLocked(const WindowRecord& w) {
    DesktopState& d = Desk();
    // A non-null parent must still have a record here, since at() throws when the handle is not in
    // the map.
    if (w.parent) return d.windows.at(w.parent)->children;
    return d.topLevels;
}


template <class Fn>
void ForEachWindowLocked(Fn fn) {
    for (auto& [handle, w] : Desk().windows) fn(*w);
}

}  // namespace

WindowRecord* FindWindowLocked(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& windows = Desk().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

ThreadQueue& QueueLocked(std::thread::id thread) {
    // operator[] adds an empty slot the first time a thread is seen, and the next line fills it,
    // so callers get a usable queue even for a thread that has none yet.
    auto& slot = Desk().queues[thread];
    if (!slot) slot = std::make_unique<ThreadQueue>();
    return *slot;
}

RECT ClientInWindowLocked(const WindowRecord& w) {
    const FrameInsets in = FrameInsetsFor(w.style, w.exStyle);
    const LONG width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    // With insets of 5 left, 25 top, 5 right and 5 bottom, a 200 by 100 window gives {5, 25, 195,
    // 95}. At a width of 8 the right edge would be 3, left of 5, so the clamp below raises it to 5
    // and the client area is empty rather than inverted.
    RECT c{in.left, in.top, width - in.right, height - in.bottom};
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

RECT WindowScreenRectLocked(const WindowRecord& w) {
    RECT r = w.rect;
    // A child's rect is relative to its parent's client area, so this and ClientScreenRectLocked
    // call each other up the parent chain until a window without a parent, whose rect is already
    // in screen coordinates. A child at left 10 in a client area starting at 105 lands at 115.
    if (const WindowRecord* p = FindWindowLocked(w.parent)) {
        const RECT pc = ClientScreenRectLocked(*p);
        r.left += pc.left;
        r.right += pc.left;
        r.top += pc.top;
        r.bottom += pc.top;
    }
    return r;
}

RECT ClientScreenRectLocked(const WindowRecord& w) {
    const RECT wr = WindowScreenRectLocked(w);
    RECT c = ClientInWindowLocked(w);
    c.left += wr.left;
    c.right += wr.left;
    c.top += wr.top;
    c.bottom += wr.top;
    return c;
}

bool IsVisibleChainLocked(const WindowRecord& w) {
    for (const WindowRecord* p = &w; p; p = FindWindowLocked(p->parent))
        if (!(p->style & WS_VISIBLE)) return false;
    return true;
}

RectSet VisibleRegionLocked(const WindowRecord& w, bool wholeWindow) {
    if (!IsVisibleChainLocked(w)) return RectSet();
    RectSet region(wholeWindow ? WindowScreenRectLocked(w) : ClientScreenRectLocked(w));
    // Each pass clips to the parent's client area and removes what lies above this ancestor,
    // because a window covering the parent covers the child too.
    for (const WindowRecord* c = &w; c; c = FindWindowLocked(c->parent)) {
        const WindowRecord* parent = FindWindowLocked(c->parent);
        if (parent) region = region.Intersect(ClientScreenRectLocked(*parent));
        // Top-level windows always clip their siblings; child windows when
        // they have WS_CLIPSIBLINGS.
        if (parent && !(c->style & WS_CLIPSIBLINGS)) continue;
        for (HWND s : SiblingsLocked(*c)) {
            // The list runs top first, so everything from the window itself onwards lies beneath
            // it or is the window, and must not be subtracted.
            if (s == c->handle) break;
            const WindowRecord* sibling = FindWindowLocked(s);
            if (sibling && (sibling->style & WS_VISIBLE))
                region = region.Subtract(WindowScreenRectLocked(*sibling));
        }
    }
    if (w.style & WS_CLIPCHILDREN)
        for (HWND k : w.children) {
            const WindowRecord* child = FindWindowLocked(k);
            if (child && (child->style & WS_VISIBLE))
                region = region.Subtract(WindowScreenRectLocked(*child));
        }
    return region.Intersect(ScreenRegionLocked());
}

void InvalidateLocked(WindowRecord& w, const RectSet& clientRegion, bool erase) {
    if (w.foreign) return;
    RectSet visible = VisibleRegionLocked(w, false);
    const RECT c = ClientScreenRectLocked(w);
    // The visible region is in screen coordinates while update regions are in client coordinates,
    // so it is shifted before the two are combined.
    visible.Offset(-c.left, -c.top);
    const RectSet added = clientRegion.Intersect(visible);
    // Hidden or fully covered areas neither mark the window nor wake its thread.
    if (added.IsEmpty()) return;
    w.update = w.update.Union(added);
    w.erasePending = w.erasePending || erase;
    ThreadQueue& q = QueueLocked(w.thread);
    ++q.arrivals;
    q.wake.NotifyAll();
}

// The vacated region is in screen coordinates. Call this after the window records have changed:
// each window's fresh region is compared with the one saved by the previous call.
void RefreshClipsLocked(const RectSet& vacated) {
    ForEachWindowLocked([&](WindowRecord& w) {
        const RectSet visible = VisibleRegionLocked(w, false);
        const RECT client = ClientScreenRectLocked(w);
        const bool moved = client.left != w.lastClientScreen.left || client.top != w.lastClientScreen.top;
        const bool sized = client.right - client.left != w.lastClientScreen.right - w.lastClientScreen.left ||
                           client.bottom - client.top != w.lastClientScreen.bottom - w.lastClientScreen.top;
        RectSet exposed;
        // A move, or a resize under either redraw class style, repaints the whole visible area.
        // Otherwise only newly uncovered parts and vacated screen area are repainted: growing from
        // 100 to 150 wide exposes just the strip from 100 to 150.
        if (moved || (sized && w.cls && (w.cls->info.style & (CS_HREDRAW | CS_VREDRAW))))
            exposed = visible;
        else
            exposed = visible.Subtract(w.lastVisible).Union(vacated.Intersect(visible));
        // What is no longer visible leaves the update region; it is exposed
        // again when it comes back.
        RectSet visibleClient = visible;
        visibleClient.Offset(-client.left, -client.top);
        w.update = w.update.Intersect(visibleClient);
        // The saved values must still be the old ones here, so they are overwritten only after
        // this comparison. The counter lets holders of an earlier clip notice that it is out of
        // date.
        if (!(visible == w.lastVisible) || moved || sized) ++w.clipGeneration;
        w.lastVisible = visible;
        w.lastClientScreen = client;
        if (!exposed.IsEmpty()) {
            exposed.Offset(-client.left, -client.top);
            InvalidateLocked(w, exposed, true);
        }
    });
    TellBackEndLocked();
}

// --- Public queries -----------------------------------------------------------

bool WindowScreenRect(HWND hwnd, bool wholeWindow, RECT* out) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w || !out) return false;
    *out = wholeWindow ? WindowScreenRectLocked(*w) : ClientScreenRectLocked(*w);
    return true;
}

RectSet WindowVisibleRegion(HWND hwnd, bool wholeWindow) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    return w ? VisibleRegionLocked(*w, wholeWindow) : RectSet();
}

POINT WindowDcOrigin(HWND hwnd, bool wholeWindow) {
    // Stays zero when the lookup fails, so an unknown window yields the origin (0, 0). The lock is
    // taken inside WindowScreenRect.
    RECT r{};
    WindowScreenRect(hwnd, wholeWindow, &r);
    return POINT{r.left, r.top};
}

DWORD WindowClipGeneration(HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    return w ? w->clipGeneration : 0;
}

}  // namespace host

namespace host {

FrameInsets FrameInsetsFor(DWORD style, DWORD exStyle) {
    LONG frame = 0;
    if (style & WS_THICKFRAME)
        frame = kSizingFrame;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = kFixedFrame;
    else if (style & WS_BORDER)
        frame = kBorder;
    if (exStyle & WS_EX_CLIENTEDGE) frame += kClientEdge;
    FrameInsets in{frame, frame, frame, frame};
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain
    // non-zero test would give a caption to a window that only has a border.
    if ((style & WS_CAPTION) == WS_CAPTION) in.top += kCaptionHeight;
    if (style & WS_VSCROLL) in.right += kScrollBarSize;
    if (style & WS_HSCROLL) in.bottom += kScrollBarSize;
    return in;
}

int HitTestLocked(const WindowRecord& w, POINT pt) {
    const RECT wr = WindowScreenRectLocked(w);
    const RECT c = ClientScreenRectLocked(w);
    auto inside = [&](const RECT& r) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; };
    if (!inside(wr)) return HTNOWHERE;
    if (inside(c)) return HTCLIENT;
    // The bars sit just outside the client area, matching the insets added in FrameInsetsFor. The
    // corner where both bars meet satisfies neither test and ends up as HTBORDER.
    if ((w.style & WS_VSCROLL) && pt.x >= c.right && pt.x < c.right + kScrollBarSize && pt.y >= c.top &&
        pt.y < c.bottom)
        return HTVSCROLL;
    if ((w.style & WS_HSCROLL) && pt.y >= c.bottom && pt.y < c.bottom + kScrollBarSize && pt.x >= c.left &&
        pt.x < c.right)
        return HTHSCROLL;
    // Only the height is checked, as the point is already known to be inside the window; the frame
    // strips beside the caption therefore count as caption too.
    if ((w.style & WS_CAPTION) == WS_CAPTION && pt.y < c.top && pt.y >= c.top - kCaptionHeight) return HTCAPTION;
    return HTBORDER;
}

namespace {

HWND DeepestAtLocked(const std::vector<HWND>& windows, POINT pt) {
    // Siblings are visited top first, so the first visible window containing the point wins and
    // those beneath it are never considered.
    for (HWND h : windows) {
        const WindowRecord* w = FindWindowLocked(h);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        const RECT r = WindowScreenRectLocked(*w);
        if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
        const RECT c = ClientScreenRectLocked(*w);
        // Children are searched only when the point is in the client area, so a child reaching
        // past its parent's client edge cannot be hit there. If no child matches, the window
        // itself is the answer.
        if (pt.x >= c.left && pt.x < c.right && pt.y >= c.top && pt.y < c.bottom)
            if (HWND child = DeepestAtLocked(w->children, pt)) return child;
        return h;
    }
    return 0;
}

}  // namespace

HWND WindowFromPointLocked(POINT pt) { return DeepestAtLocked(Desk().topLevels, pt); }

}  // namespace host
