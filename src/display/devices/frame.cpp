// Frames: constructors, the row converter into frame pixels, the 2x2 ordered
// dither of 15/16-bit pieces, and the box reduction of oversampled frames.
#include "display/devices/frame.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "display/low/cpu_caps.h"
#include "display/devices/display_context.h"
#include "display/low/pixel_kernels.h"
#include "platform/alloc.h"

namespace {

// The 2x2 matrices by channel (blue, green, red) and position
// 2 x (row parity) + (column parity).
constexpr int kDitherMatrix[3][4] = {{3, 1, 0, 2}, {0, 3, 2, 1}, {3, 0, 1, 2}};

std::int32_t NotMmx() {
    CpuCaps caps;
    CpuGetCaps(&caps);
    return caps.mmx ? 0 : 1;
}

bool ValidFormat(std::int32_t format) { return format >= PixBgr24 && format <= Pix16; }

// One frame pixel from blue, green, red by the byte order of its format.
DWORD Pack(std::int32_t format, DWORD b, DWORD g, DWORD r) {
    switch (format) {
    case PixRgb24:
    case PixRgbx32: return r | g << 8 | b << 16;
    case PixXbgr32: return b << 8 | g << 16 | r << 24;
    case PixXrgb32: return r << 8 | g << 16 | b << 24;
    default: return b | g << 8 | r << 16;
    }
}

DWORD* Row(Frame* f, std::int32_t y) { return f->pixels + std::size_t(y) * std::size_t(f->width); }

void ZeroPixels(Frame* f) {
    std::fill_n(f->pixels, std::size_t(f->width) * std::size_t(f->height), DWORD(0));
}

bool Fits(std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h, std::int32_t width,
          std::int32_t height) {
    return left >= 0 && top >= 0 && w >= 0 && h >= 0 && std::int64_t(left) + w <= width &&
           std::int64_t(top) + h <= height;
}

// What converting rows into one format needs: the dither set of a Pix16
// format, the palette pixels of a palette bitmap.
struct RowSetup {
    FrameDitherSet dither;
    BYTE palette[1024];
    DWORD palettePixels[256];
    std::int32_t paletteFlag = 0;

    void Prepare(const FrameSource& source, std::int32_t format, const std::int32_t bits[3], std::int32_t flag) {
        paletteFlag = source.bits == 8 && source.palette ? 1 : 0;
        if (format == Pix16) FrameBuildDitherTables(bits, dither.tables512, dither.tables256, dither.pointers, flag);
        if (paletteFlag) {
            std::memcpy(palette, source.palette, sizeof palette);
            FrameBuildPaletteLut(palette, palettePixels, format);
        }
    }
    void Convert(DWORD* dest, const BYTE* src, std::int32_t count, std::int32_t format, std::int32_t parity) const {
        FrameConvertRow(dest, src, count, format, paletteFlag, dither.pointers + 6 * (parity & 1), palette,
                        palettePixels);
    }
};

RowSetup* NewRowSetup() {
    void* block = PlatAlloc(sizeof(RowSetup));
    return block ? new (block) RowSetup : nullptr;
}

void FreeRowSetup(RowSetup* s) { PlatFree(s); }

// The screen corner of a frame centred on the display's client area.
void CentreOn(const DisplayContext* d, std::int32_t width, std::int32_t height, std::int32_t* x, std::int32_t* y) {
    *x = d->clientX + ((d->clientWidth - width) >> 1);
    *y = d->clientY + ((d->clientHeight - height) >> 1);
}

// One piece per monitor the frame overlaps at its screen corner, in table order.
void CutIntoPieces(Frame* f, const DisplayContext* d, std::int32_t x, std::int32_t y) {
    f->pieceCount = 0;
    for (int i = 0; i < d->monitorCount && f->pieceCount < kFrameMaxPieces; ++i) {
        const MonitorEntry& m = d->monitors[i];
        const LONG l = std::max<LONG>(m.left, x), t = std::max<LONG>(m.top, y);
        const LONG r = std::min<LONG>(m.right, x + f->width), b = std::min<LONG>(m.bottom, y + f->height);
        if (l >= r || t >= b) continue;
        f->pieces[f->pieceCount++] = {l - x, t - y, r - x, b - y, m.format, m.key};
    }
}

const MonitorEntry* FindEntry(DisplayContext* d, HMONITOR key) { return DispFindMonitor(d, key); }

}  // namespace

Frame* FrameNew(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t flag) {
    if (!ValidFormat(format) || width < 0 || height < 0 || width > INT32_MAX / 4) return nullptr;
    void* block = PlatAlloc(sizeof(Frame));
    if (!block) return nullptr;
    Frame* f = new (block) Frame{};
    f->pixels = static_cast<DWORD*>(PlatAlloc(std::max<std::size_t>(1, std::size_t(width) * std::size_t(height) * 4)));
    if (!f->pixels) {
        PlatFree(f);
        return nullptr;
    }
    f->width = width;
    f->height = height;
    f->pitch = width * 4;
    f->bytesPerPixel = 4;
    f->encoding16 = flag;
    f->pieces[0] = {0, 0, width, height, format, 0};
    f->pieceCount = 1;
    return f;
}

void FrameFree(Frame* frame) {
    if (!frame) return;
    PlatFree(frame->pixels);
    PlatFree(frame);
}

Frame* FrameFromRows(const FrameSource& source, std::int32_t width, std::int32_t height, std::int32_t left,
                     std::int32_t top, std::int32_t format, const std::int32_t bits[3]) {
    if (!ValidFormat(format) || (format == Pix16 && !bits)) return nullptr;
    if (!Fits(left, top, source.width, source.height, width, height)) return nullptr;
    Frame* f = FrameNew(width, height, format, NotMmx());
    RowSetup* setup = f ? NewRowSetup() : nullptr;
    if (!setup) {
        FrameFree(f);
        return nullptr;
    }
    ZeroPixels(f);
    setup->Prepare(source, format, bits, f->encoding16);
    for (std::int32_t r = 0; r < source.height; ++r)
        setup->Convert(Row(f, top + r) + left, source.rows[r], source.width, format, r);
    FreeRowSetup(setup);
    f->pictureLeft = left, f->pictureTop = top;
    f->pictureWidth = source.width, f->pictureHeight = source.height;
    return f;
}

Frame* FrameNewOnDisplay(std::int32_t width, std::int32_t height, DisplayContext* display) {
    std::lock_guard hold(display->guard.mutex);
    Frame* f = FrameNew(width, height, PixBgr24, NotMmx());
    if (!f) return nullptr;
    CentreOn(display, width, height, &f->screenLeft, &f->screenTop);
    CutIntoPieces(f, display, f->screenLeft, f->screenTop);
    f->pictureWidth = width, f->pictureHeight = height;
    return f;
}

Frame* FrameFromRowsOnDisplay(const FrameSource& source, std::int32_t width, std::int32_t height,
                              std::int32_t left, std::int32_t top, DisplayContext* display) {
    if (!Fits(left, top, source.width, source.height, width, height)) return nullptr;
    std::lock_guard hold(display->guard.mutex);
    Frame* f = FrameNewOnDisplay(width, height, display);
    RowSetup* setup = f ? NewRowSetup() : nullptr;
    if (!setup) {
        FrameFree(f);
        return nullptr;
    }
    ZeroPixels(f);
    const std::int32_t pr = left + source.width, pb = top + source.height;
    for (int p = 0; p < f->pieceCount; ++p) {
        const FramePiece& piece = f->pieces[p];
        const std::int32_t l = std::max(piece.left, left), t = std::max(piece.top, top);
        const std::int32_t r = std::min(piece.right, pr), b = std::min(piece.bottom, pb);
        if (l >= r || t >= b) continue;
        const MonitorEntry* m = FindEntry(display, piece.key);
        if (!m) continue;
        setup->Prepare(source, piece.format, m->bitCounts, f->encoding16);
        for (std::int32_t y = t; y < b; ++y)
            setup->Convert(Row(f, y) + l, source.rows[y - top] + std::size_t(l - left) * (source.bits / 8), r - l,
                           piece.format, y - t);
    }
    FreeRowSetup(setup);
    f->pictureLeft = left, f->pictureTop = top;
    f->pictureWidth = source.width, f->pictureHeight = source.height;
    return f;
}

void FrameFitSizes(std::int32_t widthA, std::int32_t heightA, std::int32_t widthB, std::int32_t heightB,
                   std::int32_t* width, std::int32_t* height, std::int32_t* leftA, std::int32_t* topA,
                   std::int32_t* leftB, std::int32_t* topB) {
    *width = std::max(widthA, widthB);
    *height = std::max(heightA, heightB);
    *leftA = (*width - widthA) >> 1;
    *topA = (*height - heightA) >> 1;
    *leftB = (*width - widthB) >> 1;
    *topB = (*height - heightB) >> 1;
}

namespace {

// Copies the source's picture rectangle word for word to (left, top) of a
// zeroed frame; false when it does not fit there or in the source.
bool CopyPicture(const Frame* src, Frame* f, std::int32_t left, std::int32_t top) {
    const std::int32_t w = src->pictureWidth, h = src->pictureHeight;
    if (!Fits(src->pictureLeft, src->pictureTop, w, h, src->width, src->height)) return false;
    if (!Fits(left, top, w, h, f->width, f->height)) return false;
    ZeroPixels(f);
    for (std::int32_t y = 0; y < h; ++y)
        std::copy_n(src->pixels + std::size_t(src->pictureTop + y) * std::size_t(src->width) + src->pictureLeft, w,
                    Row(f, top + y) + left);
    f->pictureLeft = left, f->pictureTop = top, f->pictureWidth = w, f->pictureHeight = h;
    return true;
}

}  // namespace

Frame* FrameExtend(const Frame* frame, std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top,
                   std::int32_t format) {
    if (!frame) return nullptr;
    Frame* f = FrameNew(width, height, format, frame->encoding16);
    if (f && !CopyPicture(frame, f, left, top)) {
        FrameFree(f);
        return nullptr;
    }
    return f;
}

Frame* FrameExtendOnDisplay(const Frame* frame, std::int32_t width, std::int32_t height, std::int32_t left,
                            std::int32_t top, DisplayContext* display) {
    if (!frame) return nullptr;
    Frame* f = FrameNewOnDisplay(width, height, display);
    if (f && !CopyPicture(frame, f, left, top)) {
        FrameFree(f);
        return nullptr;
    }
    if (f) {
        f->encoding16 = frame->encoding16;
        f->screenLeft = frame->screenLeft;
        f->screenTop = frame->screenTop;
    }
    return f;
}

namespace {

// Fills rows [top, bottom) x [left, right) of a Pix16 area with converted
// black, row parity counted from `top`; false when memory runs out.
bool FillBlack16(Frame* f, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                 const std::int32_t bits[3]) {
    RowSetup* setup = NewRowSetup();
    BYTE* black = static_cast<BYTE*>(PlatAlloc(std::max<std::size_t>(1, std::size_t(right - left) * 3)));
    if (!setup || !black) {
        FreeRowSetup(setup);
        PlatFree(black);
        return false;
    }
    std::fill_n(black, std::size_t(right - left) * 3, BYTE(0));
    setup->Prepare(FrameSource{}, Pix16, bits, f->encoding16);
    for (std::int32_t y = top; y < bottom; ++y) setup->Convert(Row(f, y) + left, black, right - left, Pix16, y - top);
    FreeRowSetup(setup);
    PlatFree(black);
    return true;
}

}  // namespace

Frame* FrameNewBlack(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t,
                     const std::int32_t bits[3]) {
    if (format == Pix16 && !bits) return nullptr;
    Frame* f = FrameNew(width, height, format, NotMmx());
    if (!f) return nullptr;
    ZeroPixels(f);
    if (format == Pix16 && f->encoding16 == 0 && !FillBlack16(f, 0, 0, width, height, bits)) {
        FrameFree(f);
        return nullptr;
    }
    f->pictureWidth = width, f->pictureHeight = height;
    return f;
}

Frame* FrameNewBlackOnDisplay(std::int32_t width, std::int32_t height, DisplayContext* display) {
    std::lock_guard hold(display->guard.mutex);
    Frame* f = FrameNewOnDisplay(width, height, display);
    if (!f) return nullptr;
    ZeroPixels(f);
    for (int p = 0; p < f->pieceCount; ++p) {
        const FramePiece& piece = f->pieces[p];
        if (piece.format != Pix16) continue;
        const MonitorEntry* m = FindEntry(display, piece.key);
        if (m && !FillBlack16(f, piece.left, piece.top, piece.right, piece.bottom, m->bitCounts)) {
            FrameFree(f);
            return nullptr;
        }
    }
    return f;
}

void FrameBuildDitherTables(const std::int32_t bits[3], BYTE tables512[3][512], BYTE tables256[12][256],
                            const BYTE* pointers[12], std::int32_t flag) {
    for (int c = 0; c < 3; ++c) {
        const int b = std::clamp<int>(bits[c], 1, 8);
        const int top = (1 << b) - 1;
        if (flag) {
            for (int x = 0; x < 512; ++x) tables512[c][x] = BYTE(std::min(x >> (8 - b), top));
        }
        for (int group = 0; group < 4; ++group) {
            const int m = kDitherMatrix[c][group];
            const int d = b <= 6 ? m << (6 - b) : m >> (b - 6);
            BYTE* table = tables256[group * 3 + c];
            if (flag) {
                pointers[group * 3 + c] = tables512[c] + d;
                continue;
            }
            // 4-bit channels would overflow a byte; the value stays at 255.
            for (int v = 0; v < 256; ++v) table[v] = BYTE(std::min(v * 249 / 255 + d, 255));
            pointers[group * 3 + c] = table;
        }
    }
}

void FrameBuildPaletteLut(const BYTE* palette, DWORD* pixels, std::int32_t format) {
    if (format == Pix16) return;
    for (int i = 0; i < 256; ++i) pixels[i] = Pack(format, palette[4 * i], palette[4 * i + 1], palette[4 * i + 2]);
}

void FrameConvertRow(DWORD* destination, const BYTE* source, std::int32_t count, std::int32_t format,
                     std::int32_t paletteFlag, const BYTE* const rowPointers[6], const BYTE* palette,
                     const DWORD* palettePixels) {
    if (format != Pix16) {
        if (paletteFlag) {
            for (std::int32_t i = 0; i < count; ++i) destination[i] = palettePixels[source[i]];
        } else {
            for (std::int32_t i = 0; i < count; ++i, source += 3)
                destination[i] = Pack(format, source[0], source[1], source[2]);
        }
        return;
    }
    // Pixel pairs: column 0 pointers, then column 1; a last odd pixel takes column 0's.
    for (std::int32_t i = 0; i < count; ++i) {
        const BYTE* bgr = paletteFlag ? palette + 4 * std::size_t(source[i]) : source + 3 * std::size_t(i);
        const BYTE* const* p = rowPointers + 3 * (i & 1);
        destination[i] = DWORD(p[0][bgr[0]]) | DWORD(p[1][bgr[1]]) << 8 | DWORD(p[2][bgr[2]]) << 16;
    }
}

namespace {

// The per-byte box average of output pixel o of a reduced row (factor x
// factor pixels, a partial group at either end); null rows are black.
DWORD BoxAverage(const DWORD* const* rows, std::int32_t factor, int shift, std::int32_t o, std::int32_t p,
                 std::int32_t sourceWidth) {
    const std::int64_t first = p ? (o == 0 ? 0 : factor - p + std::int64_t(o - 1) * factor) : std::int64_t(o) * factor;
    const std::int64_t end = std::min<std::int64_t>(p && o == 0 ? factor - p : first + factor, sourceWidth);
    DWORD sums[4] = {};
    for (int k = 0; k < factor; ++k) {
        if (!rows[k]) continue;
        for (std::int64_t x = first; x < end; ++x)
            for (int byte = 0; byte < 4; ++byte) sums[byte] += (rows[k][x] >> (8 * byte)) & 0xff;
    }
    return (sums[0] >> shift) | (sums[1] >> shift) << 8 | (sums[2] >> shift) << 16 | (sums[3] >> shift) << 24;
}

}  // namespace

Frame* FrameReduce(std::int32_t width, std::int32_t height, DisplayContext* display, const Frame* source,
                   std::int32_t factor, std::int32_t phaseX, std::int32_t phaseY, std::int32_t sourceWidth,
                   std::int32_t sourceHeight) {
    if (!source || (factor != 2 && factor != 4) || sourceWidth < 0 || sourceHeight < 0 ||
        sourceWidth > source->width || sourceHeight > source->height)
        return nullptr;
    Frame* f = FrameNewOnDisplay(width, height, display);
    if (!f) return nullptr;
    const int shift = factor == 2 ? 2 : 4;
    const std::int32_t p = phaseX > 0 && phaseX < factor ? phaseX : 0;
    // Factor 4 takes its full groups through the box kernel when the processor
    // has MMX, rows outside the source through a black row.
    CpuCaps caps;
    CpuGetCaps(&caps);
    std::vector<DWORD> black;
    if (factor == 4 && caps.mmx) black.assign(std::size_t(sourceWidth) + 4, 0);
    const std::int32_t fullFirst = p ? 1 : 0;  // the first output that is a full group
    std::int64_t fullEnd = fullFirst;          // and the end of the run of full ones
    while (fullEnd < width && (p ? factor - p + (fullEnd - 1) * factor : fullEnd * factor) + factor <= sourceWidth) {
        ++fullEnd;
    }
    std::int64_t slot = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        // The rows of this output row: the scratch (black) row for the first
        // phaseY slots and after the last source row.
        const DWORD* rows[4] = {};
        for (int k = 0; k < factor; ++k, ++slot) {
            const std::int64_t r = slot - phaseY;
            rows[k] = r >= 0 && r < sourceHeight ? source->pixels + std::size_t(r) * std::size_t(source->width) : nullptr;
        }
        DWORD* out = Row(f, y);
        std::int32_t o = 0;
        if (!black.empty() && fullEnd > fullFirst) {
            const std::size_t first = p ? std::size_t(factor - p) : 0;
            const DWORD* r[4];
            for (int k = 0; k < 4; ++k) r[k] = (rows[k] ? rows[k] : black.data()) + first;
            for (; o < fullFirst; ++o) out[o] = BoxAverage(rows, factor, shift, o, p, sourceWidth);
            KrnBoxReduce4(out + fullFirst, r[0], r[1], r[2], r[3], std::int32_t(fullEnd - fullFirst));
            o = std::int32_t(fullEnd);
        }
        for (; o < width; ++o) out[o] = BoxAverage(rows, factor, shift, o, p, sourceWidth);
    }
    return f;
}
