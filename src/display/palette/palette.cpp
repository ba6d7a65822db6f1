// Program palette and display format set-up.
#include "display/palette/palette.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/palette/pal_ddb_cache.h"
#include "display/palette/pal_dither.h"
#include "host/gdi/gdi.h"
#include "host/kernel/heap.h"

HPALETTE PalPalette = 0;
std::int32_t PalScreenBits = 0;
std::int32_t HiColorLayout = HiColorNone;
DWORD HiColorTables[2][2][3][256];
HBITMAP PalScratchBitmap = 0;
BYTE* PalScratchBuffer = nullptr;
std::int32_t PalDdbFailed = 0;

namespace {

std::int32_t gDdbPadding = 1;

struct ColourTable {
    COLORREF c[256];
};

// The colour table: system colours, a colour cube less 25 of its points,
// extra colours, greys, warm tones, and the eight pure colours at the end.
ColourTable BuildColourTable() {
    ColourTable t{};
    int n = 0;
    const auto add = [&](int r, int g, int b) { t.c[n++] = RGB(BYTE(r), BYTE(g), BYTE(b)); };
    add(0, 0, 0), add(128, 0, 0), add(0, 128, 0), add(128, 128, 0);
    add(0, 0, 128), add(128, 0, 128), add(0, 128, 128), add(192, 192, 192);
    add(0, 0, 0), add(0, 0, 0);
    static const int kRed[6] = {0, 51, 102, 153, 204, 255};
    static const int kGreen[7] = {0, 42, 85, 127, 170, 213, 255};
    static const int kBlue[5] = {0, 63, 127, 191, 255};
    static const int kLeftOut[25][3] = {
        {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {255, 255, 0},   {0, 0, 255},
        {255, 0, 255},   {0, 255, 255},   {255, 255, 255}, {0, 127, 0},     {51, 255, 0},
        {153, 255, 0},   {0, 255, 63},    {51, 255, 63},   {102, 255, 63},  {153, 255, 63},
        {204, 255, 63},  {255, 255, 63},  {0, 0, 127},     {0, 127, 127},   {51, 255, 127},
        {153, 255, 127}, {51, 255, 191},  {153, 255, 191}, {51, 255, 255},  {153, 255, 255}};
    for (int b : kBlue) {
        for (int g : kGreen) {
            for (int r : kRed) {
                const bool out = std::any_of(std::begin(kLeftOut), std::end(kLeftOut), [&](const int* p) {
                    return p[0] == r && p[1] == g && p[2] == b;
                });
                if (!out) add(r, g, b);
            }
        }
    }
    add(170, 0, 0), add(170, 0, 170), add(170, 85, 0), add(170, 170, 170);
    add(85, 85, 85), add(85, 85, 255), add(85, 255, 85), add(85, 255, 255);
    for (int v : {11, 22, 33, 44, 55, 66, 77, 89, 100, 111, 122, 133, 144, 155, 166, 178, 189, 200, 211,
                  222, 233, 244}) {
        add(v, v, v);
    }
    static const int kWarm[14][3] = {{255, 191, 159}, {229, 148, 95}, {178, 106, 63}, {159, 79, 39},
                                     {127, 63, 31},   {95, 47, 23},   {63, 31, 15},   {31, 15, 7},
                                     {255, 234, 192}, {224, 192, 175}, {229, 180, 143}, {204, 149, 127},
                                     {204, 148, 63},  {178, 138, 95}};
    for (const auto& w : kWarm) add(w[0], w[1], w[2]);
    for (int i = 0; i < 9; ++i) add(0, 0, 0);
    add(128, 128, 128), add(255, 0, 0), add(0, 255, 0), add(255, 255, 0);
    add(0, 0, 255), add(255, 0, 255), add(0, 255, 255), add(255, 255, 255);
    return t;
}

const ColourTable& Colours() {
    static const ColourTable table = BuildColourTable();
    return table;
}

// Dither adds by field (high, 6-bit middle, 5-bit middle, low) and by
// (even row first, even second, odd first, odd second).
constexpr int kHiAdds[4][4] = {{0, 4, 6, 2}, {0, 3, 2, 1}, {0, 6, 4, 2}, {6, 2, 0, 4}};

// Bits per pixel of a 15/16-bit layout.
UINT LayoutBits(std::int32_t layout) { return layout <= HiColor565BlueHigh ? 16 : 15; }

HBITMAP MakeDdb(int width, int height, LONG rowBytes, WORD bits, void* pixels) {
    BITMAP desc;
    desc.bmType = 0;
    desc.bmWidth = width;
    desc.bmHeight = height;
    desc.bmWidthBytes = rowBytes;
    desc.bmPlanes = 1;
    desc.bmBitsPixel = bits;
    desc.bmBits = pixels;
    return CreateBitmapIndirect(&desc);
}

// The layout from the low 16 bits of a 1 x 1 bitmap filled with cyan.
std::int32_t ProbeLayout() {
    std::int32_t layout = HiColorNone;
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bmp = MakeDdb(1, 1, 2, WORD(PalScreenBits), nullptr);
    if (dc != 0 && bmp != 0) {
        const HGDIOBJ old = SelectObject(dc, bmp);
        const HBRUSH brush = CreateSolidBrush(0xFFFF00);
        const RECT one{0, 0, 1, 1};
        FillRect(dc, &one, brush);
        DeleteObject(brush);
        BYTE bytes[4] = {};
        GetBitmapBits(bmp, 4, bytes);
        switch (bytes[0] | bytes[1] << 8) {
        case 0x07FF: layout = HiColor565RedHigh; break;
        case 0xFFE0: layout = HiColor565BlueHigh; break;
        case 0x03FF: layout = HiColor555RedHigh; break;
        case 0x7FE0: layout = HiColor555BlueHigh; break;
        default: break;
        }
        if (old != 0) SelectObject(dc, old);
    }
    if (bmp != 0) DeleteObject(bmp);
    if (dc != 0) DeleteDC(dc);
    return layout;
}

}  // namespace

COLORREF PalProgramColour(int i) { return Colours().c[i & 255]; }

void PalBuildHiColorTables(std::int32_t layout) {
    const bool six = layout == HiColor565RedHigh || layout == HiColor565BlueHigh;
    // Fields high, middle, low: adds row, width, lowest bit.
    const int addRow[3] = {0, six ? 1 : 2, 3};
    const int width[3] = {5, six ? 6 : 5, 5};
    const int low[3] = {six ? 11 : 10, 5, 0};
    for (int parity = 0; parity < 2; ++parity) {
        for (int half = 0; half < 2; ++half) {
            for (int f = 0; f < 3; ++f) {
                const int a = kHiAdds[addRow[f]][parity * 2 + half];
                for (int v = 0; v < 256; ++v) {
                    HiColorTables[parity][half][f][v] =
                        DWORD(std::min(v + a, 255) >> (8 - width[f])) << (low[f] + 16 * half);
                }
            }
            // Blue high: the red byte fills the low field and the blue byte the high one.
            if (layout == HiColor565BlueHigh || layout == HiColor555BlueHigh) {
                std::swap(HiColorTables[parity][half][0], HiColorTables[parity][half][2]);
            }
        }
    }
}

void PalProbeHiColorDdb() {
    if (HiColorLayout == HiColorNone) return;
    PalDdbFailed = 0;
    BYTE pixel[2] = {0x61, 0x62};
    const HBITMAP bmp = MakeDdb(1, 1, 2, WORD(LayoutBits(HiColorLayout)), pixel);
    const HDC dc = CreateCompatibleDC(0);
    const HGDIOBJ old = (bmp != 0 && dc != 0) ? SelectObject(dc, bmp) : 0;
    if (old == 0) {
        PalDdbFailed = 1;
    } else {
        SelectObject(dc, old);
    }
    if (dc != 0) DeleteDC(dc);
    if (bmp != 0) DeleteObject(bmp);
}

std::int32_t PalGetDdbPadding() { return gDdbPadding; }

void PalProbeDdbPadding() {
    const HBITMAP probe = CreateBitmap(1, 1, 1, 24, nullptr);
    if (probe == 0) return;
    BITMAP info;
    if (GetObjectA(probe, sizeof info, &info) != 0) gDdbPadding = info.bmWidthBytes % 2 == 0 ? 1 : 0;
    DeleteObject(probe);
}

void PalInit() {
    PalBuildDitherTables();

    LOGPALETTE lp;
    lp.palVersion = 0x300;
    lp.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        lp.palPalEntry[i].peRed = PalColours[i][0];
        lp.palPalEntry[i].peGreen = PalColours[i][1];
        lp.palPalEntry[i].peBlue = PalColours[i][2];
        lp.palPalEntry[i].peFlags = 0;
    }
    PalPalette = CreatePalette(&lp);

    HiColorLayout = HiColorNone;
    const HDC screen = GetDC(0);
    PalScreenBits = screen != 0 ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    if (screen != 0) ReleaseDC(0, screen);
    if (PalScreenBits <= 8) return;

    HiColorLayout = ProbeLayout();
    if (HiColorLayout != HiColorNone) PalBuildHiColorTables(HiColorLayout);
    PalProbeDdbPadding();
    PalProbeHiColorDdb();

    if (HiColorLayout != HiColorNone) {
        PalScratchBuffer = static_cast<BYTE*>(host::HeapAllocateZeroed(80000, 1));
        if (PalScratchBuffer != nullptr) {
            PalScratchBitmap = MakeDdb(200, 200, 400, WORD(LayoutBits(HiColorLayout)), PalScratchBuffer);
        }
    }
}

void PalShutdown() {
    if (PalPalette != 0) DeleteObject(PalPalette);
    PalPalette = 0;
    PalReleaseDdbCache();
    if (PalScratchBuffer != nullptr) {
        if (PalScratchBitmap != 0) DeleteObject(PalScratchBitmap);
        PalScratchBitmap = 0;
        host::HeapRelease(PalScratchBuffer);
        PalScratchBuffer = nullptr;
    }
}
