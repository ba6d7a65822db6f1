// Update regions, painting, scrolling window contents and scroll bars.
#include <algorithm>
#include <cstring>

#include "host/desktop/frame_metrics.h"
#include "host/desktop/window_state.h"

namespace host {

namespace {

RectSet ClientRectSetLocked(const WindowRecord& w) {
    const RECT c = ClientInWindowLocked(w);
    return RectSet(RECT{0, 0, c.right - c.left, c.bottom - c.top});
}

// Invalidates the window and, when it does not clip its children, the parts
// of its children under the region.
void InvalidateTreeLocked(WindowRecord& w, const RectSet& clientRegion, bool erase) {
    InvalidateLocked(w, clientRegion, erase);
    if (w.style & WS_CLIPCHILDREN) return;
    const RECT parentClient = ClientScreenRectLocked(w);
    for (HWND h : w.children) {
        WindowRecord* c = FindWindowLocked(h);
        if (!c) continue;
        const RECT cc = ClientScreenRectLocked(*c);
        RectSet part = clientRegion;
        part.Offset(parentClient.left - cc.left, parentClient.top - cc.top);
        InvalidateTreeLocked(*c, part.Intersect(ClientRectSetLocked(*c)), erase);
    }
}

int RegionKind(const RectSet& r) {
    return r.IsEmpty() ? USER_NULLREGION : r.Rects().size() == 1 ? USER_SIMPLEREGION : USER_COMPLEXREGION;
}

// Sends WM_ERASEBKGND with the DC; true when the window erased.
bool EraseWith(HWND hwnd, HDC dc) {
    return SendInternal(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) != 0;
}

// Erases the background of the update region now when erasing is pending,
// through a DC clipped to it (GetUpdateRect and GetUpdateRgn with erase).
void ErasePending(HWND hwnd) {
    RectSet clip;
    GdiHooks hooks;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w || !w->erasePending) return;
        w->erasePending = false;
        const RECT c = ClientScreenRectLocked(*w);
        clip = w->update;
        clip.Offset(c.left, c.top);
        clip = clip.Intersect(VisibleRegionLocked(*w, false));
        hooks = Desk().hooks;
    }
    if (!hooks.acquireDc || !hooks.releaseDc) return;
    if (const HDC dc = hooks.acquireDc(hwnd, clip)) {
        EraseWith(hwnd, dc);
        hooks.releaseDc(hwnd, dc);
    }
}

// Copies the pixels of one screen point to another, converting between the
// layouts of the two monitors.
void CopyScreenPixel(const std::vector<Monitor*>& monitors, POINT from, POINT to) {
    Monitor* src = nullptr;
    Monitor* dst = nullptr;
    for (Monitor* m : monitors) {
        if (PtInRect(&m->rect, from)) src = m;
        if (PtInRect(&m->rect, to)) dst = m;
    }
    if (!src || !dst) return;
    BYTE* out = dst->Row(to.y - dst->rect.top) + std::size_t(to.x - dst->rect.left) * std::size_t(dst->bytesPerPixel);
    const BYTE* in = src->Row(from.y - src->rect.top) + std::size_t(from.x - src->rect.left) * std::size_t(src->bytesPerPixel);
    if (src == dst)
        std::memmove(out, in, std::size_t(src->bytesPerPixel));
    else
        EncodePixel(dst->layout, dst->palette, DecodePixel(src->layout, src->palette, in), out);
}

// Moves screen pixels by dx, dy into `dest`, waiting for surfaces other
// threads hold locked (without holding the desktop's mutex meanwhile).
void MovePixels(const RectSet& dest, LONG dx, LONG dy) {
    if (dest.IsEmpty()) return;
    std::vector<Monitor*> monitors;
    for (std::size_t i = 0; Monitor* m = MonitorAt(i); ++i) monitors.push_back(m);
    for (Monitor* m : monitors) m->guard.BeginOutput();
    // Walk against the direction of the move so no source is overwritten
    // before it is read.
    std::vector<RECT> rects = dest.Rects();
    if (dy > 0 || (dy == 0 && dx > 0)) std::reverse(rects.begin(), rects.end());
    for (const RECT& r : rects) {
        for (LONG i = 0; i < r.bottom - r.top; ++i) {
            const LONG y = dy > 0 ? r.bottom - 1 - i : r.top + i;
            for (LONG k = 0; k < r.right - r.left; ++k) {
                const LONG x = dx > 0 ? r.right - 1 - k : r.left + k;
                CopyScreenPixel(monitors, POINT{x - dx, y - dy}, POINT{x, y});
            }
        }
    }
    for (Monitor* m : monitors) m->guard.EndOutput();
}

ScrollBarState* BarLocked(WindowRecord& w, int bar) {
    if (bar == SB_HORZ) return &w.hBar;
    if (bar == SB_VERT) return &w.vBar;
    return nullptr;
}

bool Scrollable(const ScrollBarState& s) { return s.max > s.min && s.page < UINT(s.max - s.min + 1); }

void ClampPos(ScrollBarState& s) {
    const int top = s.max - std::max<int>(int(s.page) - 1, 0);
    s.pos = std::clamp(s.pos, s.min, std::max(s.min, top));
}

DWORD BarStyle(int bar) { return bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL; }

}  // namespace

}  // namespace host

using namespace host;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    std::lock_guard lock(Desk().mutex);
    auto invalidate = [&](WindowRecord& w) {
        const RectSet client = ClientRectSetLocked(w);
        InvalidateTreeLocked(w, rect ? client.Intersect(*rect) : client, erase != FALSE);
    };
    if (!hwnd) {
        for (auto& [h, w] : Desk().windows) invalidate(*w);
        return TRUE;
    }
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    invalidate(*w);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    std::lock_guard lock(Desk().mutex);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    w->update = rect ? w->update.Subtract(*rect) : RectSet();
    if (w->update.IsEmpty()) w->erasePending = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        if (w->update.IsEmpty()) return TRUE;
    }
    SendInternal(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    RectSet update;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        update = w->update;
    }
    if (erase) ErasePending(hwnd);
    if (rect) *rect = update.Bounds();
    return !update.IsEmpty();
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
    RectSet update;
    bool (*setRegion)(HRGN, const RectSet&) = nullptr;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return USER_ERROR;
        update = w->update;
        setRegion = Desk().hooks.setRegion;
    }
    if (!setRegion || !setRegion(region, update)) return USER_ERROR;
    if (erase) ErasePending(hwnd);
    return RegionKind(update);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (!paint) return 0;
    *paint = PAINTSTRUCT{};
    RectSet update;
    bool erase = false;
    GdiHooks hooks;
    RECT client{};
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        update = w->update;
        erase = w->erasePending;
        w->update = RectSet();
        w->erasePending = false;
        hooks = Desk().hooks;
        client = ClientScreenRectLocked(*w);
    }
    paint->rcPaint = update.Bounds();
    RectSet clip = update;
    clip.Offset(client.left, client.top);
    const HDC dc = hooks.acquireDc ? hooks.acquireDc(hwnd, clip.Intersect(WindowVisibleRegion(hwnd, false))) : 0;
    paint->hdc = dc;
    paint->fErase = erase ? (dc && EraseWith(hwnd, dc) ? FALSE : TRUE) : FALSE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    void (*release)(HWND, HDC) = nullptr;
    {
        std::lock_guard lock(Desk().mutex);
        release = Desk().hooks.releaseDc;
    }
    if (paint->hdc && release) release(hwnd, paint->hdc);
    return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    std::vector<HWND> children;
    RectSet destScreen;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        RectSet area = ClientRectSetLocked(*w);
        if (scroll) area = area.Intersect(*scroll);
        const RectSet limit = clip ? area.Intersect(*clip) : area;
        const RECT c = ClientScreenRectLocked(*w);
        RectSet visible = VisibleRegionLocked(*w, false);
        visible.Offset(-c.left, -c.top);
        RectSet dest = area.Intersect(visible);
        dest.Offset(dx, dy);
        dest = dest.Intersect(limit).Intersect(visible);
        destScreen = dest;
        destScreen.Offset(c.left, c.top);
        // The pending update region inside the area moves with the pixels.
        RectSet moved = w->update.Intersect(area);
        moved.Offset(dx, dy);
        w->update = w->update.Subtract(area).Union(moved.Intersect(area));
        InvalidateLocked(*w, limit.Intersect(visible).Subtract(dest), true);
        if (!scroll) children = w->children;
    }
    MovePixels(destScreen, dx, dy);
    for (HWND h : children) {
        RECT r{};
        {
            std::lock_guard lock(Desk().mutex);
            if (const WindowRecord* k = FindWindowLocked(h)) r = k->rect;
        }
        SetWindowPos(h, 0, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

// --- Scroll bars ---------------------------------------------------------------------

namespace {

// Shows or hides bars by their style bits; the client area changes with them.
void SetBarStyle(HWND hwnd, DWORD bits, bool show) {
    bool changed = false;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return;
        const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
        changed = style != w->style;
        w->style = style;
    }
    if (changed) SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) {
    if (!info) return 0;
    int pos = 0;
    bool show = false, decide = false;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        ScrollBarState* s = w ? BarLocked(*w, bar) : nullptr;
        if (!s) return 0;
        const ScrollBarState before = *s;
        if (info->fMask & SIF_RANGE) {
            // A reversed range counts as 0..0.
            const bool valid = info->nMin <= info->nMax;
            s->min = valid ? info->nMin : 0;
            s->max = valid ? info->nMax : 0;
        }
        if (info->fMask & SIF_PAGE) s->page = info->nPage;
        s->page = std::min<UINT>(s->page, UINT(std::max(s->max - s->min + 1, 0)));
        if (info->fMask & SIF_POS) s->pos = info->nPos;
        ClampPos(*s);
        pos = s->pos;
        // The bar is shown or hidden only when its range or page changed; a
        // change of the page alone never shows it.
        const bool changed = s->min != before.min || s->max != before.max || s->page != before.page;
        show = Scrollable(*s);
        decide = changed && !(info->fMask & SIF_DISABLENOSCROLL) && (!show || info->fMask != SIF_PAGE);
    }
    if (decide) SetBarStyle(hwnd, BarStyle(bar), show);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    if (!info) return FALSE;
    std::lock_guard lock(Desk().mutex);
    WindowRecord* w = FindWindowLocked(hwnd);
    ScrollBarState* s = w ? BarLocked(*w, bar) : nullptr;
    if (!s) return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = s->min;
        info->nMax = s->max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = s->page;
    if (info->fMask & SIF_POS) info->nPos = s->pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->pos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    const int old = GetScrollPos(hwnd, bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!IsWindow(hwnd) || bar == SB_CTL) return FALSE;
    SetBarStyle(hwnd, BarStyle(bar), show != FALSE);
    return TRUE;
}

namespace host {

void ClickScrollBar(HWND hwnd, int hit, POINT screen) {
    const bool vertical = hit == HTVSCROLL;
    if (!vertical && hit != HTHSCROLL) return;
    int code = -1, pos = 0;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w || !(w->style & (vertical ? WS_VSCROLL : WS_HSCROLL))) return;
        const ScrollBarState& s = vertical ? w->vBar : w->hBar;
        const RECT c = ClientScreenRectLocked(*w);
        const LONG length = vertical ? c.bottom - c.top : c.right - c.left;
        const LONG along = vertical ? screen.y - c.top : screen.x - c.left;
        if (along < 0 || along >= length) return;
        // Arrows at both ends, the thumb in the track between them, sized by
        // the page and placed by the position.
        const LONG arrow = std::min<LONG>(kScrollBarSize, length / 2);
        const LONG track = length - 2 * arrow;
        const long long range = (long long)s.max - s.min + 1;
        LONG thumb = s.page ? LONG(std::max<long long>(track * (long long)s.page / std::max(range, 1LL), 8)) : kScrollBarSize;
        thumb = std::min(thumb, track);
        const long long span = (long long)s.max - std::max<int>(int(s.page) - 1, 0) - s.min;
        const LONG offset = span > 0 ? LONG((track - thumb) * ((long long)s.pos - s.min) / span) : 0;
        if (along < arrow)
            code = SB_LINEUP;
        else if (along >= length - arrow)
            code = SB_LINEDOWN;
        else if (along < arrow + offset)
            code = SB_PAGEUP;
        else if (along >= arrow + offset + thumb)
            code = SB_PAGEDOWN;
        else
            code = SB_THUMBPOSITION;
        pos = s.pos;
    }
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    SendInternal(hwnd, message, WPARAM(MAKELONG(WORD(code), WORD(code == SB_THUMBPOSITION ? pos : 0))), 0);
    SendInternal(hwnd, message, SB_ENDSCROLL, 0);
}

}  // namespace host
