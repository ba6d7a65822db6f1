// SetDIBitsToDevice and StretchDIBits: bottom-up DIB rows padded to 4 bytes,
// banding by start scan and line count, source origin at the lower-left.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>

#include "host/gdi/canvas.h"
#include "host/gdi/gdi.h"

using namespace host::gdi;

namespace {

// Widest DIB accepted: keeps row lengths and positions far from overflow.
constexpr LONG kMaxDibSide = 1 << 20;

// The pixels of a DIB: rows counted from the bottom; `bits` holds the rows
// firstRow .. firstRow + rowCount - 1.
struct DibSource {
    const BYTE* bits = nullptr;
    LONG width = 0;
    LONG height = 0;
    int bitCount = 0;
    std::size_t stride = 0;
    LONG firstRow = 0;
    LONG rowCount = 0;
    std::array<COLORREF, 256> colours{};

    // The colour at column x of row y (from the bottom); false outside the
    // picture or the band.
    bool At(std::int64_t x64, std::int64_t y64, COLORREF& out) const {
        if (x64 < 0 || x64 >= width || y64 < firstRow || y64 >= firstRow + rowCount || y64 >= height)
            return false;
        const LONG x = LONG(x64), y = LONG(y64);
        const BYTE* row = bits + std::size_t(y - firstRow) * stride;
        switch (bitCount) {
        case 1: out = colours[(row[x >> 3] >> (7 - (x & 7))) & 1]; return true;
        case 4: out = colours[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)]; return true;
        case 8: out = colours[row[x]]; return true;
        case 16: {
            const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
            auto widen = [](unsigned v) { return BYTE((v << 3) | (v >> 2)); };
            out = RGB(widen((w >> 10) & 31), widen((w >> 5) & 31), widen(w & 31));
            return true;
        }
        case 24: {
            const BYTE* p = row + 3 * std::size_t(x);
            out = RGB(p[2], p[1], p[0]);
            return true;
        }
        default: {
            const BYTE* p = row + 4 * std::size_t(x);
            out = RGB(p[2], p[1], p[0]);
            return true;
        }
        }
    }
};

// Checks the header and builds the colour table. Top-down DIBs, compressed
// DIBs and depths other than 1, 4, 8, 16, 24 and 32 are refused.
bool PrepareDib(const void* bits, const BITMAPINFO* info, UINT colourUse,
                const std::vector<PALETTEENTRY>& palette, DibSource& dib) {
    if (!bits || !info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < kBitmapInfoHeaderBytes || h.biPlanes != 1 || h.biCompression != BI_RGB)
        return false;
    if (h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight <= 0 || h.biHeight > kMaxDibSide)
        return false;
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    if (colourUse != DIB_RGB_COLORS && colourUse != DIB_PAL_COLORS) return false;
    dib.bits = static_cast<const BYTE*>(bits);
    dib.width = h.biWidth;
    dib.height = h.biHeight;
    dib.bitCount = h.biBitCount;
    dib.stride = ((std::size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    if (h.biBitCount <= 8) {
        const std::size_t maxEntries = std::size_t(1) << h.biBitCount;
        const std::size_t entries =
            h.biClrUsed != 0 && h.biClrUsed < maxEntries ? h.biClrUsed : maxEntries;
        for (std::size_t i = 0; i < entries; ++i) {
            if (colourUse == DIB_PAL_COLORS) {
                const WORD index = GetDibPaletteIndex(*info, int(i));
                if (index < palette.size())
                    dib.colours[i] = RGB(palette[index].peRed, palette[index].peGreen,
                                         palette[index].peBlue);
            } else {
                const RGBQUAD& q = info->bmiColors[i];
                dib.colours[i] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
        }
    }
    return true;
}

LONG Clamp(std::int64_t v) {
    if (v < -kMaxDibSide * 4) return -kMaxDibSide * 4;
    if (v > kMaxDibSide * 4) return kMaxDibSide * 4;
    return LONG(v);
}

}  // namespace

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT colourUse) {
    DcView view;
    if (!ViewDc(dc, view)) return 0;
    DibSource dib;
    if (!PrepareDib(bits, info, colourUse, view.palette, dib)) return 0;
    if (startScan >= UINT(dib.height)) return 0;
    dib.firstRow = LONG(startScan);
    dib.rowCount = LONG(std::min<UINT>(lines, UINT(dib.height) - startScan));
    if (dib.rowCount == 0 || width == 0 || height == 0) return 0;
    const LONG w = Clamp(std::min<DWORD>(width, DWORD(kMaxDibSide)));
    const LONG h = Clamp(std::min<DWORD>(height, DWORD(kMaxDibSide)));
    const RECT dest{xDest, yDest, Clamp(std::int64_t(xDest) + w), Clamp(std::int64_t(yDest) + h)};
    // Destination row j shows source row ySrc + h - 1 - j (counted from the
    // bottom); column i shows source column xSrc + i.
    PaintRect(view, dest, [&](LONG x, LONG y) {
        COLORREF colour = 0;
        const bool draw = dib.At(std::int64_t(xSrc) + (std::int64_t(x) - xDest),
                                 std::int64_t(ySrc) + (h - 1 - (std::int64_t(y) - yDest)), colour);
        return std::pair{draw, colour};
    });
    return dib.rowCount;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT colourUse, DWORD rop) {
    if (rop != SRCCOPY) return 0;
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;
    DcView view;
    if (!ViewDc(dc, view)) return 0;
    DibSource dib;
    if (!PrepareDib(bits, info, colourUse, view.palette, dib)) return 0;
    dib.rowCount = dib.height;
    const std::int64_t dw = std::abs(std::int64_t(destWidth)), dh = std::abs(std::int64_t(destHeight));
    const std::int64_t sw = std::abs(std::int64_t(srcWidth)), sh = std::abs(std::int64_t(srcHeight));
    if (dw > kMaxDibSide || dh > kMaxDibSide || sw > kMaxDibSide || sh > kMaxDibSide) return 0;
    const LONG left = Clamp(std::min<std::int64_t>(xDest, std::int64_t(xDest) + destWidth));
    const LONG top = Clamp(std::min<std::int64_t>(yDest, std::int64_t(yDest) + destHeight));
    const RECT dest{left, top, Clamp(left + dw), Clamp(top + dh)};
    const bool mirrorX = (destWidth < 0) != (srcWidth < 0);
    const bool mirrorY = (destHeight < 0) != (srcHeight < 0);
    const std::int64_t srcLeft = std::min<std::int64_t>(xSrc, std::int64_t(xSrc) + srcWidth);
    const std::int64_t srcBottom = std::min<std::int64_t>(ySrc, std::int64_t(ySrc) + srcHeight);
    const std::int64_t srcTopRow = srcBottom + sh - 1;
    // Each destination pixel takes the source pixel under its centre.
    PaintRect(view, dest, [&](LONG x, LONG y) {
        std::int64_t u = x - left, v = y - top;
        if (mirrorX) u = dw - 1 - u;
        if (mirrorY) v = dh - 1 - v;
        const std::int64_t column = srcLeft + (2 * u + 1) * sw / (2 * dw);
        const std::int64_t row = srcTopRow - (2 * v + 1) * sh / (2 * dh);
        COLORREF colour = 0;
        const bool draw = dib.At(column, row, colour);
        return std::pair{draw, colour};
    });
    return int(dh);
}
