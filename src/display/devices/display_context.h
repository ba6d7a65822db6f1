// The display state of one window (DisplayContext) and the table of display
// operations (DisplayOps) through which transitions lock the screen memory of
// every monitor a frame covers, learn which parts of each row they may write,
// wait for the refresh and present. Most operations have a DirectDraw body,
// writing straight into the primary surfaces under the window, and a GDI
// body, writing into a 24-bit back buffer that is copied to the window; the
// context's back-end flag picks one at every call.
//
// Channel arrays are in the order blue, green, red.
#pragma once

#include <cstdint>
#include <mutex>

#include "display/devices/ddraw_state.h"
#include "display/devices/ddraw_surface.h"
#include "display/devices/window_surface.h"
#include "host/base.h"
#include "host/gdi/gdi.h"

struct Frame;

inline constexpr int kDispMaxMonitors = 8;

struct MonitorEntry {
    LONG left = 0, top = 0, right = 0, bottom = 0;  // screen, right and bottom exclusive
    std::int32_t format = PixUnsupported;
    std::int32_t bitsPerPixel = 0;
    DWORD masks[3] = {};
    std::int32_t bitCounts[3] = {};
    std::int32_t shifts[3] = {};       // position of each channel's lowest bit
    std::int32_t refreshRate = 0;      // Hz
    HMONITOR key = 0;                  // the monitor handle; 0 on GDI
};

struct DispLockSlot {
    HMONITOR key = 0;
    SurfaceLock lock;
};

struct DispSurfaceSlot {
    HMONITOR key = 0;
    WindowSurface* surface = nullptr;
};

// The context's lock: a recursive mutex that copies and assigns as nothing,
// so that a context can be reset field by field (*context = DisplayContext{})
// while keeping it. A successful Lock keeps it held (steps counts the holds)
// until the same thread's Present, so that one thread's step, from Lock to
// Present, is never interleaved with another thread's use of the context.
struct DispGuard {
    std::recursive_mutex mutex;
    std::int32_t steps = 0;
    DispGuard() = default;
    DispGuard(const DispGuard&) {}
    DispGuard& operator=(const DispGuard&) { return *this; }
};

// Allocated by its user; CreateContext resets every field. Every operation of
// the table holds the context's guard for the length of its call, and a step
// holds it from a successful Lock to its Present: the timer thread's steps and
// the user-interface thread's repaint see whole updates and take turns.
struct DisplayContext {
    std::int32_t ddrawUsable = 0;      // DirectDraw was available and its last restore succeeded
    std::int32_t ddrawAllowed = 0;     // the creator did not force GDI
    std::int32_t ddrawInUse = 0;       // the back end of every dispatched operation
    std::int32_t windowless = 0;
    std::int32_t unionWidth = 0, unionHeight = 0;
    std::int32_t clientWidth = 0, clientHeight = 0, clientX = 0, clientY = 0;
    std::int32_t monitorCount = 0;
    MonitorEntry monitors[kDispMaxMonitors];
    std::int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;  // client coordinates
    DDrawState* ddraw = nullptr;
    std::int32_t clientSlot = -1;
    std::int32_t lockSlotCount = 0;
    DispLockSlot lockSlots[kDispMaxMonitors];
    std::int32_t surfaceCount = 0;
    DispSurfaceSlot surfaces[kDispMaxMonitors];
    // GDI back buffer: bottom-up rows of 24-bit pixels, padded to 4 bytes.
    std::int32_t backBytesPerPixel = 0;
    BYTE* backPixels = nullptr;
    std::int32_t backStride = 0, backWidth = 0, backHeight = 0;
    // The viewport the GDI clip was made for (-1 each: none) and the clip:
    // data and rows when needed, allVisible 1 when the viewport needs none.
    std::int32_t cachedX = -1, cachedY = -1, cachedWidth = -1, cachedHeight = -1;
    ClipSegments gdiClip;
    std::int32_t frameInterval = 0;    // ms between GDI frames
    DWORD lastFrameTick = 0;
    std::int32_t framePaced = 0;       // a GDI frame has been paced
    BITMAPINFOHEADER backHeader;
    std::int32_t windowlessWidth = 0, windowlessHeight = 0;
    HWND window = 0;
    DispGuard guard;
};

struct LockEntry {
    HMONITOR key = 0;
    std::int32_t locked = 0;
    PixelRef pointer;                  // the pixel at the viewport's top-left corner
    LONG pitch = 0;                    // negative for a bottom-up buffer
};

// Built by the caller (keys and count), filled by Lock. Only pixels that the
// clip lists allow may be written through the pointers.
struct LockList {
    LockEntry entries[kDispMaxMonitors];
    std::int32_t count = 0;
};

struct KeyMapPair {
    HMONITOR key = 0;
    const ClipSegments* value = nullptr;
};

struct KeyMap {
    std::int32_t count = 0;
    KeyMapPair pairs[kDispMaxMonitors];
};

// A caller-owned offscreen buffer.
struct DisplayBuffer {
    std::int32_t bytesPerPixel = 0;
    BYTE* pixels = nullptr;            // GDI: bottom-up rows
    std::int32_t stride = 0, width = 0, height = 0;
    BITMAPINFOHEADER header;           // GDI
    IDirectDrawSurface* surface = nullptr;  // DirectDraw
    std::int32_t storedWidth = 0, storedHeight = 0;
};

struct BufferLock {
    BYTE* pointer = nullptr;
    LONG pitch = 0;
};

// The 34 slots, in order. Spare slots are empty.
struct DisplayOps {
    MonitorEntry* (*FindMonitor)(DisplayContext* context, HMONITOR key);
    void (*ListLockKeys)(KeyMap* keyMap, const LockList* lockList);
    const ClipSegments* (*LookupKey)(const KeyMap* keyMap, HMONITOR key);
    std::int32_t (*GetLockedPointer)(const LockList* lockList, HMONITOR key, PixelRef* pointer, LONG* pitch);
    std::int32_t (*CreateContext)(DisplayContext* context, HWND window, std::int32_t forceGdi);
    void (*Spare1)();
    void (*Spare2)();
    std::int32_t (*GetOversampleTarget)(DisplayContext* context, Frame** target);
    std::int32_t (*BeginStep)(DisplayContext* context);
    void (*EndStep)(DisplayContext* context, std::int32_t value);
    std::int32_t (*Control)(DisplayContext* context, std::int32_t a, std::int32_t b);
    void (*DestroyContext)(DisplayContext* context);
    std::int32_t (*SelectMonitors)(DisplayContext* context, std::int32_t count, const HMONITOR* keys);
    void (*Spare3)();
    void (*Spare4)();
    std::int32_t (*Lock)(DisplayContext* context, LockList* lockList);
    void (*Present)(DisplayContext* context, LockList* lockList);
    void (*WaitFrame)(DisplayContext* context, HMONITOR key);
    std::int32_t (*GetRefreshRate)(DisplayContext* context, HMONITOR key);
    void (*GetClipLists)(DisplayContext* context, KeyMap* keyMap);
    void (*SetViewport)(DisplayContext* context, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height);
    void (*UpdateClientRect)(DisplayContext* context);
    void (*TrackClientRect)(DisplayContext* context);
    std::int32_t (*CreateBuffer)(DisplayContext* context, std::int32_t width, std::int32_t height,
                                 DisplayBuffer* buffer, HMONITOR key);
    void (*FreeBuffer)(DisplayContext* context, DisplayBuffer* buffer, HMONITOR key);
    std::int32_t (*BlitBuffer)(DisplayContext* context, DisplayBuffer* buffer, const RECT* windowRect,
                               const RECT* bufferRect, HMONITOR key);
    std::int32_t (*FillBlack)(DisplayContext* context, DisplayBuffer* buffer, const RECT* windowRect,
                              const COLORREF* colour, HMONITOR key);
    std::int32_t (*LockBuffer)(DisplayContext* context, DisplayBuffer* buffer, BufferLock* lock, HMONITOR key);
    void (*UnlockBuffer)(DisplayContext* context, DisplayBuffer* buffer, BufferLock* lock, HMONITOR key);
    void (*UnlockBufferRect)(DisplayContext* context, DisplayBuffer* buffer, BufferLock* lock, std::int32_t x,
                             std::int32_t y, std::int32_t width, std::int32_t height, HMONITOR key);
    std::int32_t (*HasBuffers)(DisplayContext* context);
    std::int32_t (*HasFastBlend)(DisplayContext* context);
    std::int32_t (*SetOversampling)(DisplayContext* context, std::int32_t on);
    std::int32_t (*GetOversampling)(DisplayContext* context);
};

// The table, filled on first use and never changed.
const DisplayOps* DispGetOps();

// Shared bodies.
MonitorEntry* DispFindMonitor(DisplayContext* context, HMONITOR key);
void DispListLockKeys(KeyMap* keyMap, const LockList* lockList);
const ClipSegments* DispLookupKey(const KeyMap* keyMap, HMONITOR key);
std::int32_t DispGetLockedPointer(const LockList* lockList, HMONITOR key, PixelRef* pointer, LONG* pitch);
// Non-zero on success; 0 for a null window.
std::int32_t DispCreateContext(DisplayContext* context, HWND window, std::int32_t forceGdi);
// Releases the window surfaces, the GDI buffers and the client slot.
void DispDestroyContext(DisplayContext* context);
// Chooses the back end for the run that draws on these monitors; always 1.
std::int32_t DispSelectMonitors(DisplayContext* context, std::int32_t count, const HMONITOR* keys);
std::int32_t DispGetRefreshRate(DisplayContext* context, HMONITOR key);
void DispSetViewport(DisplayContext* context, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height);
void DispUpdateClientRect(DisplayContext* context);
void DispTrackClientRect(DisplayContext* context);

// Set-up of the back ends and the switch before a run.
std::int32_t DispInitDDraw(DisplayContext* context, HWND window);
void DispListMonitors(DisplayContext* context);
std::int32_t DispInitGdi(DisplayContext* context);
std::int32_t DispPrepareDDraw(DisplayContext* context, std::int32_t count, const HMONITOR* keys);
std::int32_t DispResizeGdi(DisplayContext* context);

// Dispatched bodies, DirectDraw and GDI.
std::int32_t DispDDrawLock(DisplayContext* context, LockList* lockList);
std::int32_t DispGdiLock(DisplayContext* context, LockList* lockList);
void DispDDrawPresent(DisplayContext* context, LockList* lockList);
void DispGdiPresent(DisplayContext* context, LockList* lockList);
void DispDDrawWaitFrame(DisplayContext* context, HMONITOR key);
void DispGdiWaitFrame(DisplayContext* context, HMONITOR key);
void DispDDrawGetClipLists(DisplayContext* context, KeyMap* keyMap);
void DispGdiGetClipLists(DisplayContext* context, KeyMap* keyMap);
std::int32_t DispDDrawCreateBuffer(DisplayContext* context, std::int32_t width, std::int32_t height,
                                   DisplayBuffer* buffer, HMONITOR key);
std::int32_t DispGdiCreateBuffer(DisplayContext* context, std::int32_t width, std::int32_t height,
                                 DisplayBuffer* buffer, HMONITOR key);
void DispDDrawFreeBuffer(DisplayContext* context, DisplayBuffer* buffer, HMONITOR key);
void DispGdiFreeBuffer(DisplayContext* context, DisplayBuffer* buffer, HMONITOR key);
std::int32_t DispDDrawBlitBuffer(DisplayContext* context, DisplayBuffer* buffer, const RECT* windowRect,
                                 const RECT* bufferRect, HMONITOR key);
std::int32_t DispGdiBlitBuffer(DisplayContext* context, DisplayBuffer* buffer, const RECT* windowRect,
                               const RECT* bufferRect, HMONITOR key);
std::int32_t DispDDrawFillBlack(DisplayContext* context, DisplayBuffer* buffer, const RECT* windowRect,
                                const COLORREF* colour, HMONITOR key);
std::int32_t DispGdiFillBlack(DisplayContext* context, DisplayBuffer* buffer, const RECT* windowRect,
                              const COLORREF* colour, HMONITOR key);
std::int32_t DispDDrawLockBuffer(DisplayContext* context, DisplayBuffer* buffer, BufferLock* lock,
                                 HMONITOR key);
std::int32_t DispGdiLockBuffer(DisplayContext* context, DisplayBuffer* buffer, BufferLock* lock,
                               HMONITOR key);
void DispDDrawUnlockBuffer(DisplayContext* context, DisplayBuffer* buffer, BufferLock* lock, HMONITOR key);
void DispGdiUnlockBuffer(DisplayContext* context, DisplayBuffer* buffer, BufferLock* lock, HMONITOR key);

// The GDI viewport clip for the context's viewport, rebuilt when the viewport
// differs from the cached one. False when memory runs out (no clip is then valid).
bool DispUpdateGdiClip(DisplayContext* context);
