// The dispatched bodies of the display operations: DirectDraw locks of the
// primary surfaces under the window with their clip segments, GDI locks of
// the back buffer with the viewport clip, presenting, pacing, and the
// offscreen buffers of both back ends.
#include "display/devices/display_context.h"

#include <algorithm>

#include "host/kernel/time.h"
#include "platform/alloc.h"

namespace {

// How often a lock follows visible bounds that changed while the surface was
// locked (the window moved or was uncovered) before it gives up for this step.
constexpr int kLockAttempts = 4;

WindowSurface* SurfaceFor(DisplayContext* c, HMONITOR key) {
    for (int i = 0; i < c->surfaceCount; ++i)
        if (c->surfaces[i].key == key) return c->surfaces[i].surface;
    return nullptr;
}

DispLockSlot* LockSlotFor(DisplayContext* c, HMONITOR key) {
    for (int i = 0; i < c->lockSlotCount; ++i)
        if (c->lockSlots[i].key == key) return &c->lockSlots[i];
    return nullptr;
}

void ClearEntry(LockEntry* e) {
    e->locked = 0;
    e->pointer = PixelRef{};
    e->pitch = 0;
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Rebuilds the clip of the viewport on the screen: the visible bounds, or
// false when the segments are not valid.
bool UpdateClip(DisplayContext* c, WindowSurface* ws, RECT* bounds) {
    DispTrackClientRect(c);
    DDrawBuildClipSegments(ws, c->clientX + c->viewportX, c->clientY + c->viewportY, c->viewportWidth,
                           c->viewportHeight, nullptr);
    const ClipSegments* clip = WsClipSegments(ws);
    if (!clip->valid) return false;
    *bounds = clip->bounds;
    return true;
}

// Locks the visible bounds of one entry's monitor, following bounds that
// change while locked for a few attempts.
bool LockEntryDDraw(DisplayContext* c, LockEntry* e) {
    const MonitorEntry* m = DispFindMonitor(c, e->key);
    WindowSurface* ws = SurfaceFor(c, e->key);
    DispLockSlot* slot = LockSlotFor(c, e->key);
    if (!m || !ws || !slot) return false;
    RECT bounds;
    if (!UpdateClip(c, ws, &bounds) || Empty(bounds)) return false;
    if (DDrawLockRect(e->key, c->clientSlot, &slot->lock, bounds) != DDrawDone) return false;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        RECT now;
        const bool valid = UpdateClip(c, ws, &now);
        if (valid && now == bounds) {
            const std::ptrdiff_t bpp = m->bitsPerPixel / 8;
            const SurfaceLock& lock = slot->lock;
            e->pointer = {lock.first.base,
                          lock.first.offset + (c->clientX + c->viewportX - bounds.left) * bpp +
                              std::ptrdiff_t(c->clientY + c->viewportY - bounds.top) * lock.pitch};
            e->pitch = lock.pitch;
            e->locked = 1;
            return true;
        }
        DDrawUnlock(e->key, c->clientSlot, &slot->lock);
        if (!valid || Empty(now)) return false;
        bounds = now;
        if (DDrawLockRect(e->key, c->clientSlot, &slot->lock, bounds) != DDrawDone) return false;
    }
    DDrawUnlock(e->key, c->clientSlot, &slot->lock);
    return false;
}

void UnlockEntryDDraw(DisplayContext* c, LockEntry* e) {
    if (e->locked) {
        if (DispLockSlot* slot = LockSlotFor(c, e->key)) DDrawUnlock(e->key, c->clientSlot, &slot->lock);
    }
    ClearEntry(e);
}

bool IsGdiList(const LockList* l) { return l->count == 1 && l->entries[0].key == 0; }

BITMAPINFO InfoOf(const BITMAPINFOHEADER& header) {
    BITMAPINFO info;
    info.bmiHeader = header;
    return info;
}

RECT OnScreen(const DisplayContext* c, const RECT& r) {
    return {r.left + c->clientX, r.top + c->clientY, r.right + c->clientX, r.bottom + c->clientY};
}

}  // namespace

std::int32_t DispDDrawLock(DisplayContext* c, LockList* l) {
    const int count = std::clamp(l->count, 0, kDispMaxMonitors);
    bool all = true;
    for (int i = 0; i < count; ++i) {
        ClearEntry(&l->entries[i]);
        if (!LockEntryDDraw(c, &l->entries[i])) all = false;
    }
    if (all) return 1;
    for (int i = 0; i < count; ++i) UnlockEntryDDraw(c, &l->entries[i]);
    return 0;
}

std::int32_t DispGdiLock(DisplayContext* c, LockList* l) {
    if (!IsGdiList(l)) return 0;
    LockEntry& e = l->entries[0];
    ClearEntry(&e);
    DispTrackClientRect(c);
    if (!c->backPixels || !DispUpdateGdiClip(c)) return 0;
    e.pointer = {c->backPixels, std::ptrdiff_t(c->backHeight - c->viewportY - 1) * c->backStride +
                                    std::ptrdiff_t(c->viewportX) * 3};
    e.pitch = -c->backStride;
    e.locked = 1;
    return 1;
}

void DispDDrawPresent(DisplayContext* c, LockList* l) {
    for (int i = 0; i < std::clamp(l->count, 0, kDispMaxMonitors); ++i) UnlockEntryDDraw(c, &l->entries[i]);
}

void DispGdiPresent(DisplayContext* c, LockList* l) {
    if (!IsGdiList(l) || !l->entries[0].locked) return;
    ClearEntry(&l->entries[0]);
    if (!c->backPixels) return;
    const HDC dc = GetDC(c->window);
    if (!dc) return;
    const BITMAPINFO info = InfoOf(c->backHeader);
    SetDIBitsToDevice(dc, 0, 0, DWORD(c->backWidth), DWORD(c->backHeight), 0, 0, 0, UINT(c->backHeight),
                      c->backPixels, &info, DIB_RGB_COLORS);
    ReleaseDC(c->window, dc);
}

void DispDDrawWaitFrame(DisplayContext*, HMONITOR key) { DDrawWaitVBlank(key); }

void DispGdiWaitFrame(DisplayContext* c, HMONITOR) {
    DWORD now = GetTickCount();
    if (c->framePaced) {
        while (now - c->lastFrameTick < DWORD(c->frameInterval)) now = GetTickCount();
    }
    c->lastFrameTick = now;
    c->framePaced = 1;
}

void DispDDrawGetClipLists(DisplayContext* c, KeyMap* map) {
    for (int i = 0; i < std::clamp(map->count, 0, kDispMaxMonitors); ++i) {
        const WindowSurface* ws = SurfaceFor(c, map->pairs[i].key);
        map->pairs[i].value = ws ? WsClipSegments(ws) : nullptr;
    }
}

void DispGdiGetClipLists(DisplayContext* c, KeyMap* map) {
    const bool clipped = map->count == 1 && map->pairs[0].key == 0 && !c->gdiClip.allVisible;
    for (int i = 0; i < std::clamp(map->count, 0, kDispMaxMonitors); ++i) map->pairs[i].value = nullptr;
    if (clipped) map->pairs[0].value = &c->gdiClip;
}

std::int32_t DispDDrawCreateBuffer(DisplayContext* c, std::int32_t width, std::int32_t height, DisplayBuffer* b,
                                   HMONITOR key) {
    const MonitorEntry* m = DispFindMonitor(c, key);
    if (!m || width <= 0 || height <= 0) return 1;
    IDirectDrawSurface* surface = nullptr;
    if (DDrawCreateOffscreen(key, c->clientSlot, width, height, m->bitsPerPixel, m->masks, &surface) != DDrawDone)
        return 1;
    b->surface = surface;
    b->bytesPerPixel = m->bitsPerPixel / 8;
    b->width = b->storedWidth = width;
    b->height = b->storedHeight = height;
    return 0;
}

std::int32_t DispGdiCreateBuffer(DisplayContext*, std::int32_t width, std::int32_t height, DisplayBuffer* b,
                                 HMONITOR) {
    if (width <= 0 || height <= 0 || width > (INT32_MAX - 3) / 3) return 1;
    const std::int32_t stride = (width * 3 + 3) & ~3;
    BYTE* pixels = static_cast<BYTE*>(PlatAlloc(std::size_t(stride) * std::size_t(height)));
    if (!pixels) return 1;
    b->bytesPerPixel = 3;
    b->pixels = pixels;
    b->stride = stride;
    b->width = b->storedWidth = width;
    b->height = b->storedHeight = height;
    b->header = BITMAPINFOHEADER{};
    b->header.biWidth = width;
    b->header.biHeight = height;
    b->header.biBitCount = 24;
    return 0;
}

void DispDDrawFreeBuffer(DisplayContext*, DisplayBuffer* b, HMONITOR key) {
    DDrawReleaseSurface(key, b->surface);
    b->surface = nullptr;
}

void DispGdiFreeBuffer(DisplayContext*, DisplayBuffer* b, HMONITOR) {
    PlatFree(b->pixels);
    b->pixels = nullptr;
}

std::int32_t DispDDrawBlitBuffer(DisplayContext* c, DisplayBuffer* b, const RECT* windowRect, const RECT* bufferRect,
                                 HMONITOR key) {
    return DDrawBlt(key, c->clientSlot, b->surface, OnScreen(c, *windowRect), *bufferRect, c->window) == DDrawDone
               ? 0
               : 1;
}

std::int32_t DispGdiBlitBuffer(DisplayContext* c, DisplayBuffer* b, const RECT* windowRect, const RECT* bufferRect,
                               HMONITOR) {
    const RECT& w = *windowRect;
    const RECT& r = *bufferRect;
    if (!b->pixels) return 1;
    const LONG width = w.right - w.left, height = w.bottom - w.top;
    if (width != r.right - r.left || height != r.bottom - r.top || width <= 0 || height <= 0) return 1;
    // The buffer rectangle must lie in the buffer: the bits start at its bottom row.
    if (r.left < 0 || r.top < 0 || r.right > b->width || r.bottom > b->height) return 1;
    const HDC dc = GetDC(c->window);
    if (!dc) return 1;
    const BITMAPINFO info = InfoOf(b->header);
    SetDIBitsToDevice(dc, w.left, w.top, DWORD(width), DWORD(height), r.left, 0, 0, UINT(height),
                      b->pixels + std::size_t(b->height - r.bottom) * std::size_t(b->stride), &info, DIB_RGB_COLORS);
    ReleaseDC(c->window, dc);
    return 0;
}

std::int32_t DispDDrawFillBlack(DisplayContext* c, DisplayBuffer*, const RECT* windowRect, const COLORREF* colour,
                                HMONITOR key) {
    if (*colour != 0) return 1;
    return DDrawColorFill(key, c->clientSlot, OnScreen(c, *windowRect), 0, c->window) == DDrawDone ? 0 : 1;
}

std::int32_t DispGdiFillBlack(DisplayContext* c, DisplayBuffer*, const RECT* windowRect, const COLORREF* colour,
                              HMONITOR) {
    if (*colour != 0) return 1;
    const HDC dc = GetDC(c->window);
    if (!dc) return 1;
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, windowRect, brush);
    DeleteObject(brush);
    ReleaseDC(c->window, dc);
    return 0;
}

std::int32_t DispDDrawLockBuffer(DisplayContext* c, DisplayBuffer* b, BufferLock* lock, HMONITOR key) {
    return DDrawLockSurface(key, c->clientSlot, b->surface, b, &lock->pointer, &lock->pitch) == DDrawDone ? 0 : 1;
}

std::int32_t DispGdiLockBuffer(DisplayContext*, DisplayBuffer* b, BufferLock* lock, HMONITOR) {
    if (!b->pixels || b->height <= 0) return 1;
    lock->pointer = b->pixels + std::size_t(b->height - 1) * std::size_t(b->stride);
    lock->pitch = -b->stride;
    return 0;
}

void DispDDrawUnlockBuffer(DisplayContext*, DisplayBuffer* b, BufferLock* lock, HMONITOR key) {
    DDrawUnlockSurface(key, b->surface, lock->pointer);
}

void DispGdiUnlockBuffer(DisplayContext*, DisplayBuffer*, BufferLock*, HMONITOR) {}

bool DispUpdateGdiClip(DisplayContext* c) {
    const std::int32_t x = c->viewportX, y = c->viewportY, w = c->viewportWidth, h = c->viewportHeight;
    if (x == c->cachedX && y == c->cachedY && w == c->cachedWidth && h == c->cachedHeight) return true;
    WsFreeSegments(&c->gdiClip);
    c->gdiClip.allVisible = 1;
    const std::int32_t bw = c->backWidth, bh = c->backHeight;
    const bool across = x >= 0 && x + w <= bw;
    if (!(across && y >= 0 && y + h <= bh)) {
        const std::int32_t first = std::max(0, -x), end = std::min(w, bw - x);
        c->gdiClip.data = static_cast<std::int32_t*>(PlatAlloc(3 * sizeof(std::int32_t)));
        c->gdiClip.rows = static_cast<std::int32_t*>(PlatAlloc(sizeof(std::int32_t) * std::size_t(std::max(h, 1))));
        if (!c->gdiClip.data || !c->gdiClip.rows) {
            WsFreeSegments(&c->gdiClip);
            c->gdiClip.allVisible = 1;
            return false;
        }
        c->gdiClip.data[0] = 1, c->gdiClip.data[1] = first, c->gdiClip.data[2] = end;
        for (std::int32_t i = 0; i < h; ++i) {
            const std::int32_t row = y + i;
            std::int32_t entry = kClipRowList;
            if (row < 0 || row >= bh || first >= end) entry = kClipRowHidden;
            else if (across) entry = kClipRowVisible;
            c->gdiClip.rows[i] = entry;
        }
        c->gdiClip.allVisible = 0;
    }
    c->cachedX = x, c->cachedY = y, c->cachedWidth = w, c->cachedHeight = h;
    return true;
}
