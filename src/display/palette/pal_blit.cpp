// PalBlitGdi: the dithered 15/16-bit bitmap path, then plain GDI.
#include "display/palette/pal_blit.h"

#include <cstring>
#include <new>

#include "display/palette/pal_ddb_cache.h"
#include "display/palette/palette.h"
#include "host/kernel/heap.h"

namespace {

// Pixel tables of an 8-bit DIB's colours: by row parity and half of a word,
// the dithered pixel of each colour (second half: in the high 16 bits).
DWORD gIndexTables[2][2][256];
RGBQUAD gIndexColours[256];  // the colours the tables were built from; zero at first

// Where the rows of one conversion go.
struct DdbTarget {
    BYTE* buffer = nullptr;
    std::int32_t rowLength = 0;
};

DWORD HiPixel(int parity, int half, BYTE red, BYTE green, BYTE blue) {
    return HiColorTables[parity][half][0][red] | HiColorTables[parity][half][1][green] |
           HiColorTables[parity][half][2][blue];
}

void BuildIndexTables(const RGBQUAD* colours) {
    if (std::memcmp(colours, gIndexColours, sizeof gIndexColours) == 0) return;
    std::memcpy(gIndexColours, colours, sizeof gIndexColours);
    for (int parity = 0; parity < 2; ++parity)
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < 256; ++j)
                gIndexTables[parity][half][j] =
                    HiPixel(parity, half, colours[j].rgbRed, colours[j].rgbGreen, colours[j].rgbBlue);
}

void Store16(BYTE* p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

void Store32(BYTE* p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

// One row: a first pixel in the second half of a word alone, then pairs
// into whole words, then a last pixel alone into the first half of the next
// word; pixel(parity, half, i) gives pixel i in the position of its half.
template <class Pixel>
void ConvertRow(BYTE* out, std::int32_t width, int parity, Pixel&& pixel) {
    std::int32_t i = 0;
    if ((reinterpret_cast<std::uintptr_t>(out) & 3) == 2 && width > 0) {
        Store16(out, pixel(parity, 1, 0) >> 16);
        out += 2;
        i = 1;
    }
    for (; i + 1 < width; i += 2, out += 4) Store32(out, pixel(parity, 0, i) | pixel(parity, 1, i + 1));
    if (i < width) Store16(out, pixel(parity, 1, i) >> 16);
}

// The DIB's rows, bottom-up, into the target top-down.
void ConvertRows(const PalBlitArgs& a, int bits, const DdbTarget& t) {
    for (std::int32_t r = a.srcHeight - 1; r >= 0; --r) {
        const BYTE* row = a.rows + std::size_t(r) * std::size_t(a.dibStride);
        BYTE* out = t.buffer + std::size_t(a.srcHeight - 1 - r) * std::size_t(t.rowLength);
        const int parity = (a.rowPhase + r) & 1;
        if (bits == 24) {
            ConvertRow(out, a.srcWidth, parity, [row](int p, int half, std::int32_t i) {
                const BYTE* px = row + 3 * std::size_t(i);
                return HiPixel(p, half, px[2], px[1], px[0]);
            });
        } else {
            ConvertRow(out, a.srcWidth, parity,
                       [row](int p, int half, std::int32_t i) { return gIndexTables[p][half][row[i]]; });
        }
    }
}

void PlainGdi(const PalBlitArgs& a) {
    if (a.destWidth == a.srcWidth && a.destHeight == a.srcHeight) {
        SetDIBitsToDevice(a.dc, a.x, a.y, DWORD(a.destWidth), DWORD(a.destHeight), a.srcX, a.srcY, a.firstScan,
                          a.scanCount, a.rows, a.info, a.colourUse);
    } else {
        StretchDIBits(a.dc, a.x, a.y, a.destWidth, a.destHeight, a.srcX, a.srcY, a.srcWidth, a.srcHeight, a.rows,
                      a.info, a.colourUse, a.rop);
    }
}

WORD HiBits() { return HiColorLayout <= HiColor565BlueHigh ? 16 : 15; }

// Turns the bitmap path off for good: a bitmap could not be made or selected.
void FailBitmaps() {
    PalReleaseDdbCache();
    PalDdbFailed = 1;
}

PalDdbEntry* FindEntry(std::int32_t width, std::int32_t height) {
    for (std::int32_t i = 0; i < PalDdbCache.count; ++i) {
        PalDdbEntry& e = PalDdbCache.entries[i];
        if (e.desc.bmWidth == width && e.desc.bmHeight == height) return &e;
    }
    return nullptr;
}

// Converts, copies into the bitmap and blits it; false sends the call to
// plain GDI. A fresh entry joins the cache once its bitmap was selected.
bool DrawThroughDdb(const PalBlitArgs& a, int bits) {
    const std::int32_t width = a.info->bmiHeader.biWidth;
    bool scratch = false;
    PalDdbEntry fresh;
    PalDdbEntry* entry = nullptr;
    DdbTarget target;
    HBITMAP bitmap = 0;
    if (bits == 8 && width <= 200 && a.dibRows < 200 && PalScratchBitmap != 0) {
        scratch = true;
        target = {PalScratchBuffer, 400};
        bitmap = PalScratchBitmap;
    } else if ((entry = FindEntry(width, a.dibRows)) != nullptr) {
        target = {entry->buffer, entry->desc.bmWidthBytes};
        bitmap = entry->bitmap;
    } else {
        if (PalDdbCache.count == 4) {
            PalFreeDdbEntry(PalDdbCache.entries[0]);
            for (int i = 1; i < 4; ++i) PalDdbCache.entries[i - 1] = PalDdbCache.entries[i];
            PalDdbCache.entries[3] = PalDdbEntry{};
            PalDdbCache.count = 3;
        }
        const std::size_t bytes = 2 * std::size_t(width) * std::size_t(a.dibRows);
        fresh.buffer = static_cast<BYTE*>(host::HeapAllocate(bytes));
        if (fresh.buffer == nullptr) return false;
        fresh.desc.bmType = 0;
        fresh.desc.bmWidth = width;
        fresh.desc.bmHeight = a.dibRows;
        fresh.desc.bmWidthBytes = 2 * width;
        fresh.desc.bmPlanes = 1;
        fresh.desc.bmBitsPixel = HiBits();
        fresh.desc.bmBits = fresh.buffer;
        target = {fresh.buffer, fresh.desc.bmWidthBytes};
    }

    ConvertRows(a, bits, target);

    if (!scratch && entry == nullptr) {
        fresh.bitmap = CreateBitmapIndirect(&fresh.desc);
        bitmap = fresh.bitmap;
        // The bitmap must hold its rows exactly as they were written.
        BITMAP made;
        if (bitmap != 0 && (GetObjectA(bitmap, sizeof made, &made) == 0 || made.bmWidthBytes != fresh.desc.bmWidthBytes)) {
            PalFreeDdbEntry(fresh);
            return false;
        }
    }
    if (bitmap != 0) SetBitmapBits(bitmap, DWORD(target.rowLength) * DWORD(a.dibRows), target.buffer);
    const HDC memory = CreateCompatibleDC(0);
    const HGDIOBJ old = (bitmap != 0 && memory != 0) ? SelectObject(memory, bitmap) : 0;
    if (old == 0) {
        if (memory != 0) DeleteDC(memory);
        if (scratch) {
            // Forgotten here, so that the shutdown does not release it again.
            DeleteObject(PalScratchBitmap);
            PalScratchBitmap = 0;
            host::HeapRelease(PalScratchBuffer);
            PalScratchBuffer = nullptr;
        } else if (entry == nullptr) {
            PalFreeDdbEntry(fresh);
        }
        FailBitmaps();
        return false;
    }
    if (!scratch && entry == nullptr) PalDdbCache.entries[PalDdbCache.count++] = fresh;
    if (a.destWidth == a.srcWidth && a.destHeight == a.srcHeight) {
        BitBlt(a.dc, a.x, a.y, a.srcWidth, a.srcHeight, memory, 0, 0, a.rop);
    } else {
        StretchBlt(a.dc, a.x, a.y, a.destWidth, a.destHeight, memory, 0, 0, a.srcWidth, a.srcHeight, a.rop);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    return true;
}

}  // namespace

void PalBlitGdi(const PalBlitArgs& a) {
    const int bits = a.info ? a.info->bmiHeader.biBitCount : 0;
    // The bitmap path converts the whole DIB from its first row and column:
    // a source larger than the DIB goes to plain GDI.
    const bool fits = a.rows != nullptr && a.srcWidth > 0 && a.srcHeight > 0 &&
                      a.srcWidth <= a.info->bmiHeader.biWidth && a.srcHeight <= a.dibRows;
    if (PalDdbFailed == 0 && HiColorLayout != HiColorNone && (bits == 24 || bits == 8) && fits &&
        GetDeviceCaps(a.dc, TECHNOLOGY) == DT_RASDISPLAY) {
        if (bits == 8) BuildIndexTables(a.info->bmiColors);
        if (DrawThroughDdb(a, bits)) return;
    }
    PlainGdi(a);
}
