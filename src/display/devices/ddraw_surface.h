// The operations through which the display code touches a monitor's DirectDraw
// device: locks of the primary surface (whole, or one screen rectangle),
// vertical-blank waits, the display mode's refresh rate, offscreen surfaces,
// blits and colour fills to the screen, and thin wrappers around a
// ClipperRecord's clipper. Coordinates are screen coordinates; monitor 0 is
// the primary monitor. Results as in display/devices/ddraw_state.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/devices/ddraw_state.h"
#include "host/base.h"

// An address given as the base of a block of memory and a byte offset from
// it. The offset may reach outside the block (a screen-addressing lock of a
// monitor that does not start at 0,0, the viewport origin of a window that
// is partly off the screen): the address is formed only for a pixel that
// lies inside, by At with the pixel's own byte offset.
struct PixelRef {
    BYTE* base = nullptr;
    std::ptrdiff_t offset = 0;

    BYTE* At(std::ptrdiff_t delta) const { return base + (offset + delta); }
    bool IsNull() const { return base == nullptr; }
};

// One lock of a primary surface: the base pointer that Unlock is given, the
// first pixel of interest (base + first.offset) and the pitch in bytes.
struct SurfaceLock {
    BYTE* base = nullptr;
    PixelRef first;
    LONG pitch = 0;
};

// The whole surface: first addresses screen coordinates, so that pixel (x, y)
// is first.At(y * pitch + x * bytes per pixel).
int DDrawLockMonitor(HMONITOR monitor, int slot, SurfaceLock* lock);
// A screen rectangle inside the device's lock bounds; first = base = its
// first pixel.
int DDrawLockRect(HMONITOR monitor, int slot, SurfaceLock* lock, const RECT& rect);
// Unlocks also when the slot or everything was lost meanwhile (then 3).
int DDrawUnlock(HMONITOR monitor, int slot, SurfaceLock* lock);
// DirectDraw's result when the device exists, else DDERR_GENERIC.
HRESULT DDrawWaitVBlank(HMONITOR monitor);
// The monitor's current scan line; -2 when not ready, -4 without device, -3
// when DirectDraw fails.
int DDrawGetScanLine(HMONITOR monitor);
// Locks the device's whole primary surface and unlocks it at once: 1 when it
// locked, 0 when it cannot be locked (DDERR_CANTLOCKSURFACE), 1 for any other
// failure.
int DDrawTestLock(DDrawDevice* device);
// The display mode's refresh rate; 0 on failure, when not ready, without device.
int DDrawGetRefreshRate(HMONITOR monitor);
// masks: blue, green, red, or null for the device's; bits below 1: the device's.
int DDrawCreateOffscreen(HMONITOR monitor, int slot, std::int32_t width, std::int32_t height,
                         std::int32_t bits, const DWORD* masks, IDirectDrawSurface** surface);
void DDrawReleaseSurface(HMONITOR monitor, IDirectDrawSurface* surface);
// `marker` is any non-null value the caller keeps with the surface.
int DDrawLockSurface(HMONITOR monitor, int slot, IDirectDrawSurface* surface, const void* marker,
                     BYTE** pointer, LONG* pitch);
void DDrawUnlockSurface(HMONITOR monitor, IDirectDrawSurface* surface, BYTE* pointer);
// A copy of `sourceRect` of `source` to the screen rectangle, clipped to the
// window's visible region when a window is given.
int DDrawBlt(HMONITOR monitor, int slot, IDirectDrawSurface* source, const RECT& screenRect,
             const RECT& sourceRect, HWND window);
// `colour` is a pixel value of the surface's layout.
int DDrawColorFill(HMONITOR monitor, int slot, const RECT& screenRect, DWORD colour, HWND window);

// Clipper wrappers: 2 for an invalid or missing record, 1 when it has no
// clipper, else 0 or DirectDraw's failure as given below.
HRESULT ClipGetWindow(const ClipperRecord* record, HWND* window);
HRESULT ClipSetWindow(const ClipperRecord* record, HWND window);
// 1 when the record is valid and holds that clipper.
int ClipMatches(const ClipperRecord* record, const IDirectDrawClipper* clipper);
// 0; 2 when lost; other failures 1.
int DDrawAttachClipper(IDirectDrawSurface* surface, const ClipperRecord* record);
HRESULT ClipIsChanged(const ClipperRecord* record, BOOL* changed);
// 0; 3 for a buffer too small (size set to what is needed); other failures 1.
int ClipGetList(const ClipperRecord* record, const RECT* rect, BYTE* buffer, DWORD* size);
