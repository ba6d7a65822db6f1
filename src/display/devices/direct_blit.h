// Direct blits: bitmap rows written straight into the primary surfaces under
// a window, converted into each monitor's pixel format and kept off the parts
// that other windows cover. Three ways in: band-wise drawing of an unscaled
// DIB (BlitBeginBands, BlitDrawRows from PalBlitDib, BlitEndBands); a locked
// rectangle the caller fills (BlitBegin, then BlitEnd, BlitEndConvert or
// BlitEndRects), or a 24-bit buffer in its place when the surface cannot be
// locked; and enlarging a DIB into the surfaces (BlitStretchDib).
//
// Every operation declines with 0 rather than reporting a failure; the caller
// then takes its next path. User-interface thread only.
#pragma once

#include <cstdint>

#include "display/palette/pal_blit.h"
#include "display/devices/window_surface.h"
#include "display/devices/ddraw_surface.h"

// One rectangle of rows for the caller to fill. Channel arrays are blue,
// green, red.
struct BlitLock {
    std::int32_t bytesPerPixel = 0;
    std::int32_t format = PixUnsupported;     // PixBgr24 for the buffer
    std::int32_t shifts[3] = {};
    std::int32_t widths[3] = {};
    std::int32_t surfaceLocked = 0;
    std::int32_t buffered = 0;
    std::int32_t active = 0;
    const ClipSegments* clip = nullptr;        // of the window on the monitor; none for the buffer
    BYTE* pointer = nullptr;                   // the rectangle's top-left pixel
    LONG pitch = 0;                            // from one row to the next; negative for the buffer
    BYTE* buffer = nullptr;                    // owned; buffer mode only
    std::int32_t bufferStride = 0;
    HDC dc = 0;                                // buffer mode
    LONG left = 0, top = 0, width = 0, height = 0;  // client coordinates (buffer mode)
    BITMAPINFO header;                         // the buffer: 24 bits, bottom-up
    SurfaceLock surface;
    std::int32_t bufferMode = 0;               // 1 when the rows go to the buffer
};

// Switches direct drawing on (1) or off (0); returns the previous setting.
std::int32_t BlitEnable(std::int32_t on);

// Band-wise drawing of an unscaled DIB: 1 when every monitor is locked and
// prepared. palette: 256 entries of blue, green, red, unused (8- and 1-bit).
std::int32_t BlitBeginBands(HDC dc, const BITMAPINFO* info, std::int32_t srcWidth, std::int32_t srcHeight,
                            std::int32_t destWidth, std::int32_t destHeight, const BYTE* palette);
// While band-wise drawing is active, sets the band origin, which is added to
// the dither coordinates of the rows drawn, and returns x; otherwise returns 0.
// Band-wise drawing starts with the origin (0, 0).
std::int32_t BlitSetBandOrigin(std::int32_t x, std::int32_t y);
// While band-wise drawing is active, draws the DIB rows of a presentation and
// returns 1; otherwise draws nothing and returns 0.
std::int32_t BlitDrawRows(const PalBlitArgs& a);
// Unlocks and releases the bands: 1 when they were active.
std::int32_t BlitEndBands();

// A rectangle of the context window's client area (right and bottom
// exclusive) on one monitor: the surface locked, or else a 24-bit buffer.
// Non-zero when the lock record is active.
std::int32_t BlitBegin(HMONITOR key, HDC dc, const RECT* rect, BlitLock* lock);
// Unlocks and frees the buffer.
void BlitEnd(HMONITOR key, BlitLock* lock);
// Unlocks, then puts the buffered rows first to end (exclusive, from the
// rectangle's top) on the context, then frees the buffer.
void BlitEndConvert(HMONITOR key, BlitLock* lock, std::int32_t first, std::int32_t end);
// Unlocks, then puts each rectangle of the buffer (relative to the locked
// rectangle) on the context, then frees the buffer.
void BlitEndRects(HMONITOR key, BlitLock* lock, const RECT* rects, std::int32_t count);

// Enlarges a DIB straight into every monitor it overlaps; 1 when it drew on
// all of them, 0 when the caller must draw it another way.
std::int32_t BlitStretchDib(const PalBlitArgs& a);

// Draws the source rectangle of the DIB into the destination rectangle: the
// rows straight into the bands when they are active, else enlarged straight
// into the surfaces, else through GDI (PalBlitGdi).
void PalBlitDib(const PalBlitArgs& a);
