#include "host/ddraw/ddraw_rows.h"

#include <cstring>

namespace host::dd {

namespace {

// Pixels are converted through colours in chunks of this many.
constexpr LONG kChunk = 256;

DWORD Load32(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

DWORD Load16(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8; }

// 5- and 6-bit channels widened by repeating their high bits, as DecodePixel does.
DWORD Widen5(DWORD v) { return (v << 3) | (v >> 2); }
DWORD Widen6(DWORD v) { return (v << 2) | (v >> 4); }

DWORD Colour(DWORD r, DWORD g, DWORD b) { return r | g << 8 | b << 16; }

// The colours of n pixels, one loop per layout.
void DecodeRow(PixelLayout layout, const Palette& palette, const BYTE* in, DWORD* out, LONG n) {
    switch (layout) {
    case PixelLayout::Bgrx32:
        for (LONG i = 0; i < n; ++i) {
            const DWORD v = Load32(in + 4 * i);
            out[i] = Colour((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
        break;
    case PixelLayout::Rgbx32:
        for (LONG i = 0; i < n; ++i) out[i] = Load32(in + 4 * i) & 0xFFFFFF;
        break;
    case PixelLayout::Xbgr32:
        for (LONG i = 0; i < n; ++i) {
            const DWORD v = Load32(in + 4 * i);
            out[i] = Colour(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF);
        }
        break;
    case PixelLayout::Xrgb32:
        for (LONG i = 0; i < n; ++i) out[i] = Load32(in + 4 * i) >> 8;
        break;
    case PixelLayout::Bgr24:
        for (LONG i = 0; i < n; ++i) out[i] = Colour(in[3 * i + 2], in[3 * i + 1], in[3 * i]);
        break;
    case PixelLayout::Rgb24:
        for (LONG i = 0; i < n; ++i) out[i] = Colour(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
        break;
    case PixelLayout::Rgb565:
        for (LONG i = 0; i < n; ++i) {
            const DWORD v = Load16(in + 2 * i);
            out[i] = Colour(Widen5(v >> 11), Widen6((v >> 5) & 63), Widen5(v & 31));
        }
        break;
    case PixelLayout::Rgb555:
        for (LONG i = 0; i < n; ++i) {
            const DWORD v = Load16(in + 2 * i);
            out[i] = Colour(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
        }
        break;
    case PixelLayout::Pal8:
        for (LONG i = 0; i < n; ++i) out[i] = palette[in[i]] & 0xFFFFFF;
        break;
    }
}

void Store32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

void Store16(BYTE* p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// n colours written as pixels of the layout, one loop per layout.
void EncodeRow(PixelLayout layout, const Palette& palette, const DWORD* in, BYTE* out, LONG n) {
    auto r = [](DWORD c) { return c & 0xFF; };
    auto g = [](DWORD c) { return (c >> 8) & 0xFF; };
    auto b = [](DWORD c) { return (c >> 16) & 0xFF; };
    switch (layout) {
    case PixelLayout::Bgrx32:
        for (LONG i = 0; i < n; ++i) Store32(out + 4 * i, b(in[i]) | g(in[i]) << 8 | r(in[i]) << 16);
        break;
    case PixelLayout::Rgbx32:
        for (LONG i = 0; i < n; ++i) Store32(out + 4 * i, in[i] & 0xFFFFFF);
        break;
    case PixelLayout::Xbgr32:
        for (LONG i = 0; i < n; ++i) Store32(out + 4 * i, b(in[i]) << 8 | g(in[i]) << 16 | r(in[i]) << 24);
        break;
    case PixelLayout::Xrgb32:
        for (LONG i = 0; i < n; ++i) Store32(out + 4 * i, (in[i] & 0xFFFFFF) << 8);
        break;
    case PixelLayout::Bgr24:
        for (LONG i = 0; i < n; ++i) {
            out[3 * i] = BYTE(b(in[i]));
            out[3 * i + 1] = BYTE(g(in[i]));
            out[3 * i + 2] = BYTE(r(in[i]));
        }
        break;
    case PixelLayout::Rgb24:
        for (LONG i = 0; i < n; ++i) {
            out[3 * i] = BYTE(r(in[i]));
            out[3 * i + 1] = BYTE(g(in[i]));
            out[3 * i + 2] = BYTE(b(in[i]));
        }
        break;
    case PixelLayout::Rgb565:
        for (LONG i = 0; i < n; ++i)
            Store16(out + 2 * i, (r(in[i]) >> 3) << 11 | (g(in[i]) >> 2) << 5 | b(in[i]) >> 3);
        break;
    case PixelLayout::Rgb555:
        for (LONG i = 0; i < n; ++i)
            Store16(out + 2 * i, (r(in[i]) >> 3) << 10 | (g(in[i]) >> 3) << 5 | b(in[i]) >> 3);
        break;
    case PixelLayout::Pal8: {
        // The nearest entry is a search of the palette: runs of one colour,
        // the common case, search once.
        DWORD last = 0;
        BYTE index = 0;
        for (LONG i = 0; i < n; ++i) {
            if (i == 0 || in[i] != last) {
                EncodePixel(layout, palette, in[i], &index);
                last = in[i];
            }
            out[i] = index;
        }
        break;
    }
    }
}

int BytesOf(PixelLayout layout) { return DescribeLayout(layout).bitsPerPixel / 8; }

}  // namespace

void ConvertRow(PixelLayout from, const Palette& fromPalette, const BYTE* in, PixelLayout to,
                const Palette& toPalette, BYTE* out, LONG count) {
    const int inBytes = BytesOf(from), outBytes = BytesOf(to);
    DWORD colours[kChunk];
    for (LONG done = 0; done < count; done += kChunk) {
        const LONG n = count - done < kChunk ? count - done : kChunk;
        DecodeRow(from, fromPalette, in + std::ptrdiff_t(done) * inBytes, colours, n);
        EncodeRow(to, toPalette, colours, out + std::ptrdiff_t(done) * outBytes, n);
    }
}

void GatherRow(const BYTE* in, const LONG* columns, int bytes, BYTE* out, LONG count) {
    switch (bytes) {
    case 4:
        for (LONG i = 0; i < count; ++i) std::memcpy(out + 4 * i, in + std::ptrdiff_t(columns[i]) * 4, 4);
        break;
    case 3:
        for (LONG i = 0; i < count; ++i) std::memcpy(out + 3 * i, in + std::ptrdiff_t(columns[i]) * 3, 3);
        break;
    case 2:
        for (LONG i = 0; i < count; ++i) std::memcpy(out + 2 * i, in + std::ptrdiff_t(columns[i]) * 2, 2);
        break;
    default:
        for (LONG i = 0; i < count; ++i) out[i] = in[columns[i]];
        break;
    }
}

}  // namespace host::dd
