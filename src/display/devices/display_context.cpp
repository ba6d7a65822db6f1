// Display contexts: creation with the choice of back end, the monitor table,
// the switch before each run, the GDI back end's set-up, the shared bodies
// and the DisplayOps table with its dispatch.
#include "display/devices/display_context.h"

#include <algorithm>

#include "display/devices/monitors.h"
#include "host/desktop/user.h"
#include "platform/alloc.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

constexpr std::int32_t kGdiFrameInterval = 33;
constexpr std::int32_t kGdiRefreshRate = 30;
constexpr std::int32_t kDefaultRefreshRate = 75;

void FreeBackBuffer(DisplayContext* c) {
    PlatFree(c->backPixels);
    c->backPixels = nullptr;
    WsFreeSegments(&c->gdiClip);
}

void ResetCachedViewport(DisplayContext* c) {
    c->cachedX = c->cachedY = c->cachedWidth = c->cachedHeight = -1;
    c->gdiClip.allVisible = 1;
}

// A zeroed bottom-up 24-bit back buffer of the client size, rows padded to
// 4 bytes as a DIB's are. False when memory runs out (no buffer then).
bool MakeBackBuffer(DisplayContext* c) {
    c->backBytesPerPixel = 3;
    c->backWidth = std::max(c->clientWidth, 0);
    c->backHeight = std::max(c->clientHeight, 0);
    c->backStride = (c->backWidth * 3 + 3) & ~3;
    const std::size_t bytes = std::size_t(c->backStride) * std::size_t(c->backHeight);
    c->backPixels = static_cast<BYTE*>(PlatAlloc(std::max<std::size_t>(bytes, 1)));
    if (!c->backPixels) return false;
    std::fill_n(c->backPixels, bytes, BYTE(0));
    c->backHeader = BITMAPINFOHEADER{};
    c->backHeader.biWidth = c->backWidth;
    c->backHeader.biHeight = c->backHeight;
    c->backHeader.biBitCount = 24;
    return true;
}

// The one GDI monitor: the virtual screen in 24-bit blue, green, red.
void SetGdiMonitor(DisplayContext* c) {
    LONG x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    LONG w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w == 0 || h == 0) {
        x = y = 0;
        w = GetSystemMetrics(SM_CXSCREEN);
        h = GetSystemMetrics(SM_CYSCREEN);
    }
    MonitorEntry& m = c->monitors[0];
    m = MonitorEntry{};
    m.left = x, m.top = y, m.right = x + w, m.bottom = y + h;
    m.format = PixBgr24;
    m.bitsPerPixel = 24;
    m.masks[0] = 0xff, m.masks[1] = 0xff00, m.masks[2] = 0xff0000;
    m.bitCounts[0] = m.bitCounts[1] = m.bitCounts[2] = 8;
    m.shifts[0] = 0, m.shifts[1] = 8, m.shifts[2] = 16;
    m.refreshRate = kGdiRefreshRate;
    m.key = 0;
    c->monitorCount = 1;
    c->unionWidth = w;
    c->unionHeight = h;
}

void ReleaseWindowSurfaces(DisplayContext* c) {
    for (int i = 0; i < c->surfaceCount; ++i) {
        if (c->surfaces[i].surface) {
            WsRelease(c->surfaces[i].surface);
            WsFree(c->surfaces[i].surface);
        }
        c->surfaces[i] = DispSurfaceSlot{};
    }
    c->surfaceCount = 0;
}

// One window surface (with row segments) and one lock slot per monitor entry.
void MakeWindowSurfaces(DisplayContext* c) {
    for (int i = 0; i < c->monitorCount; ++i) {
        const HMONITOR key = c->monitors[i].key;
        WindowSurface* surface = WsNew();
        if (surface) WsInit(key, surface, c->window, 1);
        c->surfaces[i] = {key, surface};
        c->lockSlots[i] = {key, SurfaceLock{}};
    }
    c->surfaceCount = c->monitorCount;
    c->lockSlotCount = c->monitorCount;
}

bool ReadClientRect(HWND window, RECT* client, POINT* origin) {
    *origin = POINT{0, 0};
    return GetClientRect(window, client) && ClientToScreen(window, origin);
}

// Dispatch: the context's back-end flag picks the body at every call.
// A successful Lock keeps the guard held until Present.
std::int32_t OpLock(DisplayContext* c, LockList* l) {
    c->guard.mutex.lock();
    const std::int32_t locked = c->ddrawInUse ? DispDDrawLock(c, l) : DispGdiLock(c, l);
    if (locked) ++c->guard.steps;
    else c->guard.mutex.unlock();
    return locked;
}
void OpPresent(DisplayContext* c, LockList* l) {
    Hold hold(c->guard.mutex);
    c->ddrawInUse ? DispDDrawPresent(c, l) : DispGdiPresent(c, l);
    // Holding the mutex now, a step still open can only be this thread's.
    if (c->guard.steps > 0) {
        --c->guard.steps;
        c->guard.mutex.unlock();
    }
}
void OpWaitFrame(DisplayContext* c, HMONITOR key) {
    Hold hold(c->guard.mutex);
    c->ddrawInUse ? DispDDrawWaitFrame(c, key) : DispGdiWaitFrame(c, key);
}
void OpGetClipLists(DisplayContext* c, KeyMap* map) {
    Hold hold(c->guard.mutex);
    c->ddrawInUse ? DispDDrawGetClipLists(c, map) : DispGdiGetClipLists(c, map);
}
std::int32_t OpCreateBuffer(DisplayContext* c, std::int32_t w, std::int32_t h, DisplayBuffer* b, HMONITOR key) {
    Hold hold(c->guard.mutex);
    return c->ddrawInUse ? DispDDrawCreateBuffer(c, w, h, b, key) : DispGdiCreateBuffer(c, w, h, b, key);
}
void OpFreeBuffer(DisplayContext* c, DisplayBuffer* b, HMONITOR key) {
    Hold hold(c->guard.mutex);
    c->ddrawInUse ? DispDDrawFreeBuffer(c, b, key) : DispGdiFreeBuffer(c, b, key);
}
std::int32_t OpBlitBuffer(DisplayContext* c, DisplayBuffer* b, const RECT* w, const RECT* r, HMONITOR key) {
    Hold hold(c->guard.mutex);
    return c->ddrawInUse ? DispDDrawBlitBuffer(c, b, w, r, key) : DispGdiBlitBuffer(c, b, w, r, key);
}
std::int32_t OpFillBlack(DisplayContext* c, DisplayBuffer* b, const RECT* w, const COLORREF* colour, HMONITOR key) {
    Hold hold(c->guard.mutex);
    return c->ddrawInUse ? DispDDrawFillBlack(c, b, w, colour, key) : DispGdiFillBlack(c, b, w, colour, key);
}
std::int32_t OpLockBuffer(DisplayContext* c, DisplayBuffer* b, BufferLock* l, HMONITOR key) {
    Hold hold(c->guard.mutex);
    return c->ddrawInUse ? DispDDrawLockBuffer(c, b, l, key) : DispGdiLockBuffer(c, b, l, key);
}
void OpUnlockBuffer(DisplayContext* c, DisplayBuffer* b, BufferLock* l, HMONITOR key) {
    Hold hold(c->guard.mutex);
    c->ddrawInUse ? DispDDrawUnlockBuffer(c, b, l, key) : DispGdiUnlockBuffer(c, b, l, key);
}
// The rectangle does not matter to either back end.
void OpUnlockBufferRect(DisplayContext* c, DisplayBuffer* b, BufferLock* l, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, HMONITOR key) {
    OpUnlockBuffer(c, b, l, key);
}

std::int32_t OpGetOversampleTarget(DisplayContext*, Frame** target) {
    *target = nullptr;
    return 0;
}
std::int32_t OpReturnOne(DisplayContext*) { return 1; }
std::int32_t OpReturnZero(DisplayContext*) { return 0; }
void OpEndStep(DisplayContext*, std::int32_t) {}
std::int32_t OpControl(DisplayContext*, std::int32_t, std::int32_t) { return 0; }
std::int32_t OpSetOversampling(DisplayContext*, std::int32_t) { return 0; }

}  // namespace

const DisplayOps* DispGetOps() {
    static const DisplayOps ops = {
        DispFindMonitor, DispListLockKeys, DispLookupKey, DispGetLockedPointer, DispCreateContext,
        nullptr, nullptr, OpGetOversampleTarget, OpReturnOne, OpEndStep,
        OpControl, DispDestroyContext, DispSelectMonitors, nullptr, nullptr,
        OpLock, OpPresent, OpWaitFrame, DispGetRefreshRate, OpGetClipLists,
        DispSetViewport, DispUpdateClientRect, DispTrackClientRect, OpCreateBuffer, OpFreeBuffer,
        OpBlitBuffer, OpFillBlack, OpLockBuffer, OpUnlockBuffer, OpUnlockBufferRect,
        OpReturnOne, OpReturnZero, OpSetOversampling, OpReturnZero,
    };
    return &ops;
}

MonitorEntry* DispFindMonitor(DisplayContext* c, HMONITOR key) {
    Hold hold(c->guard.mutex);
    for (int i = 0; i < c->monitorCount; ++i)
        if (c->monitors[i].key == key) return &c->monitors[i];
    return nullptr;
}

void DispListLockKeys(KeyMap* map, const LockList* list) {
    map->count = std::clamp(list->count, 0, kDispMaxMonitors);
    for (int i = 0; i < map->count; ++i) map->pairs[i] = {list->entries[i].key, nullptr};
}

const ClipSegments* DispLookupKey(const KeyMap* map, HMONITOR key) {
    for (int i = 0; i < std::min(map->count, kDispMaxMonitors); ++i)
        if (map->pairs[i].key == key) return map->pairs[i].value;
    return nullptr;
}

std::int32_t DispGetLockedPointer(const LockList* list, HMONITOR key, PixelRef* pointer, LONG* pitch) {
    *pointer = PixelRef{};
    *pitch = 0;
    for (int i = 0; i < std::min(list->count, kDispMaxMonitors); ++i) {
        const LockEntry& e = list->entries[i];
        if (e.key != key) continue;
        if (!e.locked) return 0;
        *pointer = e.pointer;
        *pitch = e.pitch;
        return 1;
    }
    return 0;
}

std::int32_t DispCreateContext(DisplayContext* c, HWND window, std::int32_t forceGdi) {
    Hold hold(c->guard.mutex);
    *c = DisplayContext{};
    c->window = window;
    if (!window) return 0;
    DispUpdateClientRect(c);
    c->viewportX = c->viewportY = 0;
    c->ddraw = DDrawGetState();
    if (!c->ddraw->initialised) DDrawInitDefault();
    c->ddrawUsable = c->ddraw->unavailable ? 0 : 1;
    c->ddrawAllowed = forceGdi ? 0 : 1;
    c->ddrawInUse = c->ddrawUsable && c->ddrawAllowed;
    std::int32_t result = 0;
    if (c->ddrawInUse) {
        result = DispInitDDraw(c, window);
        if (!result) c->ddrawInUse = 0;
    }
    if (!c->ddrawInUse) result = DispInitGdi(c);
    c->viewportWidth = c->clientWidth;
    c->viewportHeight = c->clientHeight;
    return result;
}

// The client slot goes back too, so that contexts made and destroyed again
// and again do not use up the sixteen slots.
void DispDestroyContext(DisplayContext* c) {
    Hold hold(c->guard.mutex);
    ReleaseWindowSurfaces(c);
    FreeBackBuffer(c);
    if (c->clientSlot >= 0) DDrawReleaseClientSlot(c->clientSlot);
    c->clientSlot = -1;
}

std::int32_t DispInitDDraw(DisplayContext* c, HWND) {
    if (c->clientSlot < 0) c->clientSlot = DDrawTakeClientSlot();
    if (c->clientSlot < 0) return 0;
    if (DDrawSlotIsLost(c->clientSlot) && DDrawRestore(c->clientSlot) != DDrawDone) {
        c->ddrawUsable = 0;
        return 0;
    }
    DispListMonitors(c);
    MakeWindowSurfaces(c);
    return 1;
}

void DispListMonitors(DisplayContext* c) {
    const MonitorList* list = MonGetList();
    c->monitorCount = 0;
    RECT box{};
    bool any = false;
    for (int i = 0; i < list->count; ++i) {
        const MonitorListEntry& listed = list->entries[i];
        MonitorEntry entry;
        {
            std::shared_lock<std::shared_mutex> reader = DDrawDevicesReader();
            const DDrawDevice* d = DDrawDeviceForSlot(listed.handle, c->clientSlot);
            if (!d) continue;
            entry.format = d->format;
            entry.bitsPerPixel = d->bitsPerPixel;
            std::copy_n(d->masks, 3, entry.masks);
            std::copy_n(d->bitCounts, 3, entry.bitCounts);
            std::copy_n(d->shifts, 3, entry.shifts);
        }
        const RECT& r = listed.rect;
        box = any ? RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                         std::max(box.bottom, r.bottom)}
                  : r;
        any = true;
        if (c->monitorCount == kDispMaxMonitors) continue;
        entry.left = r.left, entry.top = r.top, entry.right = r.right, entry.bottom = r.bottom;
        const int rate = DDrawGetRefreshRate(listed.handle);
        entry.refreshRate = rate ? rate : kDefaultRefreshRate;
        entry.key = listed.handle;
        c->monitors[c->monitorCount++] = entry;
    }
    c->unionWidth = box.right - box.left;
    c->unionHeight = box.bottom - box.top;
}

std::int32_t DispInitGdi(DisplayContext* c) {
    SetGdiMonitor(c);
    c->frameInterval = kGdiFrameInterval;
    c->lastFrameTick = 0;
    c->framePaced = 0;
    FreeBackBuffer(c);
    ResetCachedViewport(c);
    return MakeBackBuffer(c) ? 1 : 0;
}

std::int32_t DispSelectMonitors(DisplayContext* c, std::int32_t count, const HMONITOR* keys) {
    Hold hold(c->guard.mutex);
    if (!c->ddrawInUse) {
        if (c->ddrawAllowed && DispPrepareDDraw(c, count, keys)) {
            FreeBackBuffer(c);
            c->ddrawInUse = 1;
        } else {
            // The preparation may have listed the DirectDraw monitors; the
            // GDI back end draws on its one monitor entry.
            SetGdiMonitor(c);
            DispResizeGdi(c);
        }
    } else if (!DispPrepareDDraw(c, count, keys)) {
        DispInitGdi(c);
        c->ddrawInUse = 0;
    }
    return 1;
}

std::int32_t DispPrepareDDraw(DisplayContext* c, std::int32_t count, const HMONITOR* keys) {
    if (c->ddraw->unavailable) return 0;
    if (DDrawSlotIsLost(c->clientSlot)) {
        ReleaseWindowSurfaces(c);
        c->monitorCount = 0;
        c->lockSlotCount = 0;
        if (DDrawRestore(c->clientSlot) != DDrawDone || c->ddraw->unavailable) {
            c->ddrawUsable = 0;
            return 0;
        }
        c->ddrawUsable = 1;
        DispListMonitors(c);
        MakeWindowSurfaces(c);
    } else {
        DispListMonitors(c);
    }
    for (int i = 0; i < count; ++i) {
        const MonitorEntry* m = DispFindMonitor(c, keys[i]);
        if (!m) return 0;
        SurfaceLock lock;
        if (DDrawLockRect(m->key, c->clientSlot, &lock, RECT{m->left, m->top, m->right, m->bottom}) != DDrawDone)
            return 0;
        DDrawUnlock(m->key, c->clientSlot, &lock);
    }
    return 1;
}

std::int32_t DispResizeGdi(DisplayContext* c) {
    if (c->backPixels && c->backWidth == c->clientWidth && c->backHeight == c->clientHeight) return 1;
    FreeBackBuffer(c);
    MakeBackBuffer(c);
    ResetCachedViewport(c);
    return 1;
}

std::int32_t DispGetRefreshRate(DisplayContext* c, HMONITOR key) {
    Hold hold(c->guard.mutex);
    const MonitorEntry* m = DispFindMonitor(c, key);
    return m ? m->refreshRate : 0;
}

void DispSetViewport(DisplayContext* c, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    Hold hold(c->guard.mutex);
    c->viewportX = x, c->viewportY = y, c->viewportWidth = width, c->viewportHeight = height;
}

void DispUpdateClientRect(DisplayContext* c) {
    Hold hold(c->guard.mutex);
    if (c->windowless) {
        c->clientWidth = c->windowlessWidth, c->clientHeight = c->windowlessHeight;
        c->clientX = c->clientY = 0;
        return;
    }
    RECT client;
    POINT origin;
    if (!ReadClientRect(c->window, &client, &origin)) return;
    c->clientWidth = client.right, c->clientHeight = client.bottom;
    c->clientX = origin.x, c->clientY = origin.y;
}

void DispTrackClientRect(DisplayContext* c) {
    Hold hold(c->guard.mutex);
    if (c->windowless) return;
    RECT client;
    POINT origin;
    if (!ReadClientRect(c->window, &client, &origin)) return;
    c->clientX = origin.x, c->clientY = origin.y;
    if (client.right == c->clientWidth && client.bottom == c->clientHeight) return;
    c->clientWidth = client.right, c->clientHeight = client.bottom;
    InvalidateRect(c->window, nullptr, FALSE);
}
