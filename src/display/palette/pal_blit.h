// GDI presentation of device-independent bitmaps: a dithered path through
// cached device-dependent bitmaps for 15- and 16-bit screens, and plain GDI
// last.
#pragma once

#include <cstdint>

#include "host/gdi/gdi.h"

// The arguments of one presentation, in the order SetDIBitsToDevice and
// StretchDIBits take them, with the DIB's row count, bytes per row and the
// row phase of the dither.
struct PalBlitArgs {
    HDC dc = 0;
    std::int32_t x = 0, y = 0;                     // destination top-left corner
    std::int32_t destWidth = 0, destHeight = 0;
    std::int32_t srcX = 0, srcY = 0;
    std::int32_t srcWidth = 0, srcHeight = 0;
    UINT firstScan = 0, scanCount = 0;
    const BYTE* rows = nullptr;                    // bottom-up: the lowest picture row first
    const BITMAPINFO* info = nullptr;
    UINT colourUse = DIB_RGB_COLORS;
    DWORD rop = SRCCOPY;
    std::int32_t dibRows = 0;
    std::int32_t dibStride = 0;
    std::int32_t rowPhase = 0;                     // added to a row's index for its dither parity
};

// Draws the source rectangle of the DIB into the destination rectangle
// through GDI: dithered through a cached device-dependent bitmap on a 15- or
// 16-bit screen where it can, else with plain GDI. PalBlitDib
// (display/devices/direct_blit.h) tries the direct paths before this one.
void PalBlitGdi(const PalBlitArgs& a);
