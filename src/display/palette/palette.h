// The program palette and the display format set-up done once at start-up:
// the 256-colour GDI palette, the screen depth, the 15/16-bit pixel layout
// with its dither tables, and the probes of device-dependent bitmaps.
#pragma once

#include <cstdint>

#include "host/base.h"

// Colour i (0 to 255) of the program colour table.
COLORREF PalProgramColour(int i);

extern HPALETTE PalPalette;        // the GDI palette of the colour table; 0 before PalInit
extern std::int32_t PalScreenBits; // BITSPIXEL of the screen; 0 before PalInit

// The 15/16-bit layout of the screen.
enum HiColorKind : std::int32_t {
    HiColorNone = 0,        // 8, 24 or 32 bits, or an unknown 16-bit layout
    HiColor565RedHigh = 1,
    HiColor565BlueHigh = 2,
    HiColor555RedHigh = 3,
    HiColor555BlueHigh = 4,
};
extern std::int32_t HiColorLayout;

// Dither tables of the 15/16-bit layout, by row parity, half of a 32-bit word
// (0: the first pixel in the low 16 bits, 1: the second in the high 16 bits)
// and colour (0 red, 1 green, 2 blue), indexed by the colour byte. A pixel is
// the bitwise or of its three entries. Filled only for layouts 1 to 4.
extern DWORD HiColorTables[2][2][3][256];

// 200 x 200 15/16-bit device-dependent bitmap for small pictures and its
// 80,000-byte pixel buffer; made only when HiColorLayout is not 0.
extern HBITMAP PalScratchBitmap;
extern BYTE* PalScratchBuffer;

// 1 when 15/16-bit device-dependent bitmaps cannot be used.
extern std::int32_t PalDdbFailed;

void PalInit();
void PalShutdown();
// 1 (also before PalInit) when a 24-bit device-dependent bitmap of one pixel
// has an even row length, else 0. The one flag both PalInit and the bitmap
// library's BitInit set.
std::int32_t PalGetDdbPadding();
// The probe: makes a 1 x 1, 1-plane, 24-bit device-dependent bitmap, sets the
// flag to 1 when its row length in bytes is even and to 0 when odd, and
// deletes it; when it cannot be made or described the flag keeps its value.
void PalProbeDdbPadding();
// Sets PalDdbFailed from a trial selection of a 15/16-bit bitmap.
void PalProbeHiColorDdb();

// Fills HiColorTables for a layout 1 to 4.
void PalBuildHiColorTables(std::int32_t layout);
