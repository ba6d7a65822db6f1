// SetDIBitsToDevice and StretchDIBits: bottom-up DIB rows padded to 4 bytes,
// banding by start scan and line count, source origin at the lower-left.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/gdi/canvas.h"
#include "host/gdi/dib_rows.h"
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

    // The row y (from the bottom) when it is in the picture and the band, else null.
    const BYTE* Row(std::int64_t y) const {
        if (y < firstRow || y >= firstRow + rowCount || y >= height) return nullptr;
        return bits + std::size_t(y - firstRow) * stride;
    }

    // Calls use(colourAt) with a reader of the colour at column x of a row,
    // made once for the DIB's depth.
    template <class Use>
    void WithReader(Use&& use) const {
        switch (bitCount) {
        case 1: use([this](const BYTE* row, LONG x) { return colours[(row[x >> 3] >> (7 - (x & 7))) & 1]; }); break;
        case 4:
            use([this](const BYTE* row, LONG x) {
                return colours[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
            });
            break;
        case 8: use([this](const BYTE* row, LONG x) { return colours[row[x]]; }); break;
        case 16:
            use([](const BYTE* row, LONG x) {
                const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
                auto widen = [](unsigned v) { return BYTE((v << 3) | (v >> 2)); };
                return RGB(widen((w >> 10) & 31), widen((w >> 5) & 31), widen(w & 31));
            });
            break;
        case 24:
            use([](const BYTE* row, LONG x) {
                const BYTE* p = row + 3 * std::size_t(x);
                return RGB(p[2], p[1], p[0]);
            });
            break;
        default:
            use([](const BYTE* row, LONG x) {
                const BYTE* p = row + 4 * std::size_t(x);
                return RGB(p[2], p[1], p[0]);
            });
            break;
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

// The row writers of a DIB for each canvas a transfer meets, picked again only
// when the canvas layout changes (one per monitor at most).
class RowWriters {
public:
    explicit RowWriters(const DibSource& dib) : dib_(dib) {}
    // Null members for a canvas the generic path draws.
    const DibRows& For(const Canvas& canvas) {
        if (!picked_ || canvas.layout != layout_ || canvas.mono != mono_) {
            picked_ = true;
            layout_ = canvas.layout;
            mono_ = canvas.mono;
            tables_.width = dib_.width;
            rows_ = mono_ ? DibRows{} : DibRowsFor(dib_.bitCount, layout_, dib_.colours, &tables_);
        }
        return rows_;
    }
    const DibRowTables& Tables() const { return tables_; }

private:
    const DibSource& dib_;
    bool picked_ = false;
    host::PixelLayout layout_ = host::PixelLayout::Bgrx32;
    bool mono_ = false;
    DibRows rows_;
    DibRowTables tables_;
};

BYTE* CanvasAt(const Canvas& canvas, LONG cx, LONG cy) {
    return canvas.bits + std::size_t(cy) * std::size_t(canvas.pitch) + std::size_t(cx) * std::size_t(canvas.bytesPerPixel);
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
    RowWriters writers(dib);
    dib.WithReader([&](auto colourAt) {
        PaintSpans(view, dest, [&](const Canvas& canvas, LONG cx, LONG cy, LONG x, LONG y, LONG count) {
            const BYTE* row = dib.Row(std::int64_t(ySrc) + (h - 1 - (std::int64_t(y) - yDest)));
            if (!row) return;
            // The part of the run whose columns lie in the picture.
            const std::int64_t first = std::int64_t(xSrc) + (std::int64_t(x) - xDest);
            const std::int64_t skip = std::clamp<std::int64_t>(-first, 0, count);
            const std::int64_t end = std::clamp<std::int64_t>(dib.width - first, 0, count);
            if (skip >= end) return;
            const LONG column = LONG(first + skip);
            if (const DibRunFn run = writers.For(canvas).run) {
                run(CanvasAt(canvas, cx + LONG(skip), cy), row, column, LONG(end - skip), writers.Tables());
                return;
            }
            StoreRun(canvas, cx + LONG(skip), cy, LONG(end - skip),
                     [&](LONG i) { return colourAt(row, column + i); });
        });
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
    // Each destination pixel takes the source pixel under its centre; the
    // source column of every destination column is found once. The columns
    // run monotonically, so those inside the picture are one range [inFirst, inEnd).
    std::vector<std::int32_t> columns(static_cast<std::size_t>(dw));
    std::int64_t inFirst = dw, inEnd = 0;
    for (std::int64_t u = 0; u < dw; ++u) {
        const std::int64_t c = srcLeft + (2 * (mirrorX ? dw - 1 - u : u) + 1) * sw / (2 * dw);
        const bool inside = c >= 0 && c < dib.width;
        columns[std::size_t(u)] = inside ? std::int32_t(c) : 0;
        if (inside) {
            inFirst = std::min(inFirst, u);
            inEnd = u + 1;
        }
    }
    // The source row of every destination row, likewise.
    std::vector<std::int64_t> sourceRows(static_cast<std::size_t>(dh));
    for (std::int64_t v = 0; v < dh; ++v) sourceRows[std::size_t(v)] = srcTopRow - (2 * (mirrorY ? dh - 1 - v : v) + 1) * sh / (2 * dh);
    RowWriters writers(dib);
    // The run drawn last: a run right below it from the same source row and
    // columns is a copy of it.
    struct Drawn {
        const BYTE* bits = nullptr;
        const BYTE* row = nullptr;
        LONG at = 0, cy = 0, n = 0;
    } last;
    dib.WithReader([&](auto colourAt) {
        PaintSpans(view, dest, [&](const Canvas& canvas, LONG cx, LONG cy, LONG x, LONG y, LONG count) {
            const BYTE* row = dib.Row(sourceRows[std::size_t(y - top)]);
            if (!row) return;
            // The columns of the run inside the picture; the others are left alone.
            const std::int64_t u0 = std::max<std::int64_t>(x - left, inFirst);
            const std::int64_t u1 = std::min<std::int64_t>(std::int64_t(x - left) + count, inEnd);
            if (u0 >= u1) return;
            const std::int32_t* column = columns.data() + u0;
            const LONG at = cx + LONG(u0 - (x - left)), n = LONG(u1 - u0);
            const Drawn now{canvas.bits, row, at, cy, n};
            if (!canvas.mono && last.bits == now.bits && last.row == row && last.at == at && last.n == n &&
                last.cy + 1 == cy) {
                std::memcpy(CanvasAt(canvas, at, cy), CanvasAt(canvas, at, last.cy),
                            std::size_t(n) * std::size_t(canvas.bytesPerPixel));
                last = now;
                return;
            }
            last = now;
            if (const DibStretchFn stretch = writers.For(canvas).stretch) {
                stretch(CanvasAt(canvas, at, cy), row, column, n, writers.Tables());
                return;
            }
            StoreRun(canvas, at, cy, n, [&](LONG k) { return colourAt(row, LONG(column[k])); });
        });
    });
    return int(dh);
}
