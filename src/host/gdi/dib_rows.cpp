// DIB row writers: one template per source depth and canvas layout, so the
// inner loops hold no call and no branch on the layout.
#include "host/gdi/dib_rows.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstring>

namespace host::gdi {
namespace {

// A canvas pixel from blue, green, red: the value and its size in bytes.
template <PixelLayout L>
struct Encode;
template <>
struct Encode<PixelLayout::Bgrx32> {
    static constexpr int kBytes = 4;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) { return b | g << 8 | r << 16; }
};
template <>
struct Encode<PixelLayout::Rgbx32> {
    static constexpr int kBytes = 4;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) { return r | g << 8 | b << 16; }
};
template <>
struct Encode<PixelLayout::Xbgr32> {
    static constexpr int kBytes = 4;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) { return b << 8 | g << 16 | r << 24; }
};
template <>
struct Encode<PixelLayout::Xrgb32> {
    static constexpr int kBytes = 4;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) { return r << 8 | g << 16 | b << 24; }
};
template <>
struct Encode<PixelLayout::Bgr24> {
    static constexpr int kBytes = 3;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) { return b | g << 8 | r << 16; }
};
template <>
struct Encode<PixelLayout::Rgb24> {
    static constexpr int kBytes = 3;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) { return r | g << 8 | b << 16; }
};
template <>
struct Encode<PixelLayout::Rgb565> {
    static constexpr int kBytes = 2;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) {
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    }
};
template <>
struct Encode<PixelLayout::Rgb555> {
    static constexpr int kBytes = 2;
    static std::uint32_t Of(std::uint32_t b, std::uint32_t g, std::uint32_t r) {
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    }
};

template <int Bytes>
void Put(BYTE* out, std::uint32_t v) {
    std::memcpy(out, &v, Bytes);  // little-endian: the low bytes
}

// The canvas pixel of source column x.
template <int BitCount, PixelLayout L>
std::uint32_t SourcePixel(const BYTE* row, std::int64_t x, const DibRowTables& t) {
    if constexpr (BitCount == 8) {
        return t.pixel[row[x]];
    } else {
        const BYTE* p = row + std::size_t(x) * (BitCount / 8);
        return Encode<L>::Of(p[0], p[1], p[2]);
    }
}

template <int BitCount, PixelLayout L>
void RunPlain(BYTE* out, const BYTE* row, LONG first, LONG count, const DibRowTables& t) {
    constexpr int kOut = Encode<L>::kBytes;
    for (LONG i = 0; i < count; ++i, out += kOut) Put<kOut>(out, SourcePixel<BitCount, L>(row, first + i, t));
}

template <int BitCount, PixelLayout L>
void Stretch(BYTE* out, const BYTE* row, const std::int32_t* columns, LONG count, const DibRowTables& t) {
    constexpr int kOut = Encode<L>::kBytes;
    for (LONG i = 0; i < count; ++i, out += kOut) {
        const std::int32_t c = columns[i];
        if constexpr (BitCount == 24 && L == PixelLayout::Bgrx32) {
            // One four-byte read where the pixel after it is still in the row.
            if (c + 1 < t.width) {
                std::uint32_t v;
                std::memcpy(&v, row + std::size_t(c) * 3, 4);
                Put<4>(out, v & 0xFFFFFF);
                continue;
            }
        }
        Put<kOut>(out, SourcePixel<BitCount, L>(row, c, t));
    }
}

// Four 24-bit pixels (12 of the 16 bytes loaded) as four 32-bit lanes
// blue, green, red, 0.
__m128i Expand4(const BYTE* s) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i m = _mm_set_epi32(0, 0, 0, 0x00FFFFFF);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(x, m), _mm_and_si128(_mm_slli_si128(x, 1), _mm_slli_si128(m, 4))),
                        _mm_or_si128(_mm_and_si128(_mm_slli_si128(x, 2), _mm_slli_si128(m, 8)),
                                     _mm_and_si128(_mm_slli_si128(x, 3), _mm_slli_si128(m, 12))));
}

// Eight pixels need ten in the run: the second load reads 16 bytes from the fifth.
constexpr LONG kRound24 = 10;

void Run24ToBgrx32(BYTE* out, const BYTE* row, LONG first, LONG count, const DibRowTables& t) {
    const BYTE* s = row + std::size_t(first) * 3;
    LONG i = 0;
    for (; count - i >= kRound24; i += 8, s += 24, out += 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Expand4(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), Expand4(s + 12));
    }
    RunPlain<24, PixelLayout::Bgrx32>(out, row, first + i, count - i, t);
}

// Four 32-bit lanes blue, green, red as 5-6-5 words, sign-extended in their
// lanes so that a signed pack keeps the 16 bits.
__m128i To565(__m128i px) {
    const __m128i b = _mm_and_si128(_mm_srli_epi32(px, 3), _mm_set1_epi32(0x1F));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(px, 5), _mm_set1_epi32(0x7E0));
    const __m128i r = _mm_and_si128(_mm_srli_epi32(px, 8), _mm_set1_epi32(0xF800));
    const __m128i w = _mm_or_si128(_mm_or_si128(b, g), r);
    return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16);
}

void Run24To565(BYTE* out, const BYTE* row, LONG first, LONG count, const DibRowTables& t) {
    const BYTE* s = row + std::size_t(first) * 3;
    LONG i = 0;
    for (; count - i >= kRound24; i += 8, s += 24, out += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(To565(Expand4(s)), To565(Expand4(s + 12))));
    }
    RunPlain<24, PixelLayout::Rgb565>(out, row, first + i, count - i, t);
}

void Run32ToBgrx32(BYTE* out, const BYTE* row, LONG first, LONG count, const DibRowTables&) {
    const BYTE* s = row + std::size_t(first) * 4;
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
    LONG i = 0;
    for (; count - i >= 4; i += 4, s += 16, out += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(x, mask));
    }
    for (; i < count; ++i, s += 4, out += 4) Put<4>(out, Encode<PixelLayout::Bgrx32>::Of(s[0], s[1], s[2]));
}

// With SSSE3 one byte shuffle per four pixels puts every byte in its place.
__attribute__((target("ssse3"))) void Run24ToBgrx32Ssse3(BYTE* out, const BYTE* row, LONG first, LONG count,
                                                         const DibRowTables& t) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const BYTE* s = row + std::size_t(first) * 3;
    LONG i = 0;
    for (; count - i >= kRound24; i += 8, s += 24, out += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(a, spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(b, spread));
    }
    RunPlain<24, PixelLayout::Bgrx32>(out, row, first + i, count - i, t);
}

// Eight pixels from the 16 bytes at s and the 16 at s + 8: green and red of
// each pixel as one 16-bit lane (red high), blue as another.
__attribute__((target("ssse3"))) void Run24To565Ssse3(BYTE* out, const BYTE* row, LONG first, LONG count,
                                                      const DibRowTables& t) {
    // Pixels 0 to 4 from the first load, 5 to 7 from the second (bytes - 8).
    const __m128i greenRedLo = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 13, 14, -1, -1, -1, -1, -1, -1);
    const __m128i greenRedHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 9, 11, 12, 14, 15);
    const __m128i blueLo = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
    const __m128i blueHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, -1, 10, -1, 13, -1);
    const __m128i redMask = _mm_set1_epi16(short(0xF800)), greenMask = _mm_set1_epi16(0xFC);
    const BYTE* s = row + std::size_t(first) * 3;
    LONG i = 0;
    for (; count - i >= kRound24; i += 8, s += 24, out += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i gr = _mm_or_si128(_mm_shuffle_epi8(a, greenRedLo), _mm_shuffle_epi8(b, greenRedHi));
        const __m128i blue = _mm_or_si128(_mm_shuffle_epi8(a, blueLo), _mm_shuffle_epi8(b, blueHi));
        const __m128i w = _mm_or_si128(_mm_or_si128(_mm_and_si128(gr, redMask), _mm_slli_epi16(_mm_and_si128(gr, greenMask), 3)),
                                       _mm_srli_epi16(blue, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
    }
    RunPlain<24, PixelLayout::Rgb565>(out, row, first + i, count - i, t);
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

void Run24ToBgr24(BYTE* out, const BYTE* row, LONG first, LONG count, const DibRowTables&) {
    std::memcpy(out, row + std::size_t(first) * 3, std::size_t(count) * 3);
}

template <PixelLayout L>
DibRows RowsOf(int bitCount) {
    switch (bitCount) {
    case 8: return {RunPlain<8, L>, Stretch<8, L>};
    case 24: return {RunPlain<24, L>, Stretch<24, L>};
    default: return {RunPlain<32, L>, Stretch<32, L>};
    }
}

template <PixelLayout L>
void FillTable(const std::array<COLORREF, 256>& colours, DibRowTables* t) {
    for (std::size_t i = 0; i < 256; ++i) {
        const COLORREF c = colours[i];
        t->pixel[i] = Encode<L>::Of(GetBValue(c), GetGValue(c), GetRValue(c));
    }
}

template <PixelLayout L>
DibRows Choose(int bitCount, const std::array<COLORREF, 256>& colours, DibRowTables* t) {
    if (bitCount == 8) FillTable<L>(colours, t);
    return RowsOf<L>(bitCount);
}

}  // namespace

DibRows DibRowsFor(int bitCount, PixelLayout layout, const std::array<COLORREF, 256>& colours, DibRowTables* t,
                   DibSimd simd) {
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) return {};
    DibRows rows;
    switch (layout) {
    case PixelLayout::Bgrx32: rows = Choose<PixelLayout::Bgrx32>(bitCount, colours, t); break;
    case PixelLayout::Rgbx32: rows = Choose<PixelLayout::Rgbx32>(bitCount, colours, t); break;
    case PixelLayout::Xbgr32: rows = Choose<PixelLayout::Xbgr32>(bitCount, colours, t); break;
    case PixelLayout::Xrgb32: rows = Choose<PixelLayout::Xrgb32>(bitCount, colours, t); break;
    case PixelLayout::Bgr24: rows = Choose<PixelLayout::Bgr24>(bitCount, colours, t); break;
    case PixelLayout::Rgb24: rows = Choose<PixelLayout::Rgb24>(bitCount, colours, t); break;
    case PixelLayout::Rgb565: rows = Choose<PixelLayout::Rgb565>(bitCount, colours, t); break;
    case PixelLayout::Rgb555: rows = Choose<PixelLayout::Rgb555>(bitCount, colours, t); break;
    default: return {};
    }
    // The common cases in SIMD; with SSSE3 when the processor has it.
    const bool ssse3 = simd == DibSimd::Best && HasSsse3();
    if (bitCount == 24 && layout == PixelLayout::Bgrx32) rows.run = ssse3 ? Run24ToBgrx32Ssse3 : Run24ToBgrx32;
    if (bitCount == 24 && layout == PixelLayout::Rgb565) rows.run = ssse3 ? Run24To565Ssse3 : Run24To565;
    if (bitCount == 24 && layout == PixelLayout::Bgr24) rows.run = Run24ToBgr24;
    if (bitCount == 32 && layout == PixelLayout::Bgrx32) rows.run = Run32ToBgrx32;
    return rows;
}

}  // namespace host::gdi
