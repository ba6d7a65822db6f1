// The SIMD colour converters: 8 pixels at a time in 16-bit lanes, the same
// Q15 sums as the tables (16 x 16-bit products summed in 32 bits).
#include <emmintrin.h>

#include "codec/jpg_enc_convert.h"

namespace jpgenc {

namespace {

struct Channels {
    __m128i b, g, r;  // eight 16-bit samples each
};

// Four pixels of `x` (bytes 0 to 11) as one 32-bit lane each: B, G, R, junk.
[[gnu::always_inline]] inline __m128i SpreadPixels(__m128i x) {
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(x, _mm_srli_si128(x, 3)),
                              _mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(x, 9)));
}

// The eight pixels at `bgr` (reads 28 bytes).
[[gnu::always_inline]] inline Channels Load8(const std::uint8_t* bgr) {
    const __m128i p0 = SpreadPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr)));
    const __m128i p1 = SpreadPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 12)));
    const __m128i byte = _mm_set1_epi32(0xFF);
    const auto channel = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, shift), byte),
                               _mm_and_si128(_mm_srli_epi32(p1, shift), byte));
    };
    return {channel(0), channel(8), channel(16)};
}

// Sums of horizontal pairs of 16 lanes (a then b) as 8 lanes.
[[gnu::always_inline]] inline __m128i PairSums(__m128i a, __m128i b) {
    const __m128i ones = _mm_set1_epi16(1);
    return _mm_packs_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
}
[[gnu::always_inline]] inline Channels PairSums(const Channels& a, const Channels& b) {
    return {PairSums(a.b, b.b), PairSums(a.g, b.g), PairSums(a.r, b.r)};
}
[[gnu::always_inline]] inline Channels Add(const Channels& a, const Channels& b) {
    return {_mm_add_epi16(a.b, b.b), _mm_add_epi16(a.g, b.g), _mm_add_epi16(a.r, b.r)};
}

struct Weights {
    std::int16_t b, g, r;
};
constexpr Weights kY{3736, 19235, 9798}, kCb{16384, -10855, -5529}, kCr{-2664, -13720, 16384};
// Rounding of Y and the chroma offset of one pixel (128.5 in Q15, less 1).
constexpr std::int32_t kYHalf = 16384, kChromaOffset = 4210687;

// (weights . channels + offset) >> shift for eight lanes, as 16-bit values.
[[gnu::always_inline]] inline __m128i Weighted(const Channels& c, Weights w, std::int32_t offset, int shift) {
    const __m128i bg = _mm_set_epi16(w.g, w.b, w.g, w.b, w.g, w.b, w.g, w.b);
    const __m128i r0 = _mm_set_epi16(0, w.r, 0, w.r, 0, w.r, 0, w.r);
    const __m128i zero = _mm_setzero_si128(), add = _mm_set1_epi32(offset);
    const auto half = [&](__m128i b, __m128i g, __m128i r) {
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b, g), bg), _mm_madd_epi16(r, r0));
        return _mm_srai_epi32(_mm_add_epi32(sum, add), shift);
    };
    const __m128i lo = half(c.b, c.g, _mm_unpacklo_epi16(c.r, zero));
    const __m128i hi = half(_mm_unpackhi_epi64(c.b, c.b), _mm_unpackhi_epi64(c.g, c.g), _mm_unpackhi_epi16(c.r, zero));
    return _mm_packs_epi32(lo, hi);
}

[[gnu::always_inline]] inline void Store8(std::uint8_t* out, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
}
[[gnu::always_inline]] inline void Store16(std::uint8_t* out, __m128i a, __m128i b) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
}

}  // namespace

void ConvertMcus444Mmx(const std::uint8_t* bgr, std::int32_t mcus, std::uint8_t* line) {
    for (std::int32_t m = 0; m < mcus; ++m, bgr += 24, line += 192) {
        const Channels c = Load8(bgr);
        Store8(line, Weighted(c, kY, kYHalf, 15));
        Store8(line + 8, Weighted(c, kCb, kChromaOffset, 15));
        Store8(line + 16, Weighted(c, kCr, kChromaOffset, 15));
    }
}

void ConvertMcus422Mmx(const std::uint8_t* bgr, std::int32_t mcus, std::uint8_t* line) {
    for (std::int32_t m = 0; m < mcus; ++m, bgr += 48, line += 256) {
        const Channels a = Load8(bgr), b = Load8(bgr + 24);
        Store16(line, Weighted(a, kY, kYHalf, 15), Weighted(b, kY, kYHalf, 15));
        const Channels pairs = PairSums(a, b);
        Store8(line + 16, Weighted(pairs, kCb, 2 * kChromaOffset, 16));
        Store8(line + 24, Weighted(pairs, kCr, 2 * kChromaOffset, 16));
    }
}

void ConvertMcus420Mmx(const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t mcus, std::uint8_t* line) {
    for (std::int32_t m = 0; m < mcus; ++m, top += 48, bottom += 48, line += 384) {
        const Channels a = Load8(top), b = Load8(top + 24), c = Load8(bottom), d = Load8(bottom + 24);
        Store16(line, Weighted(a, kY, kYHalf, 15), Weighted(b, kY, kYHalf, 15));
        Store16(line + 24, Weighted(c, kY, kYHalf, 15), Weighted(d, kY, kYHalf, 15));
        const Channels quads = Add(PairSums(a, b), PairSums(c, d));
        Store8(line + 16, Weighted(quads, kCb, 4 * kChromaOffset, 17));
        Store8(line + 24 + 16, Weighted(quads, kCr, 4 * kChromaOffset, 17));
    }
}

}  // namespace jpgenc
