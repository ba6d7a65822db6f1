// YCbCr to blue, green, red with SSE2: eight pixels of an MCU row at once,
// with the same 14-bit sums and clamping as the table converter.
#include "codec/jpg_dec_output.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

// (a * ka + b * kb + bias) >> 14 for eight 16-bit lane pairs, packed to 16 bits.
inline __m128i Sum14(__m128i a, __m128i b, __m128i k, __m128i bias) {
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, bias), 14), _mm_srai_epi32(_mm_add_epi32(hi, bias), 14));
}

// Twelve bytes B, G, R of four pixels from their 32-bit lanes B, G, R, 0,
// in bytes 0 to 11.
inline __m128i PackPixels(__m128i bgr0) {
    const __m128i low3 = _mm_set1_epi64x(0xFFFFFF);
    // Each 64-bit half: its first pixel's 3 bytes, then its second's.
    const __m128i halves = _mm_or_si128(_mm_and_si128(bgr0, low3), _mm_slli_epi64(_mm_srli_epi64(bgr0, 32), 24));
    const __m128i first = _mm_set_epi32(0, 0, 0xFFFF, static_cast<int>(0xFFFFFFFF));
    return _mm_or_si128(_mm_and_si128(halves, first), _mm_andnot_si128(first, _mm_srli_si128(halves, 2)));
}

// The 24 bytes of eight pixels at `out`, from their 8-bit B, G and R lanes.
inline void StorePixels(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
    const __m128i bg = _mm_unpacklo_epi8(b, g), r0 = _mm_unpacklo_epi8(r, _mm_setzero_si128());
    const __m128i lo = PackPixels(_mm_unpacklo_epi16(bg, r0)), hi = PackPixels(_mm_unpackhi_epi16(bg, r0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(lo, _mm_slli_si128(hi, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(hi, 4));
}

}  // namespace

void ConvertYccRowsSse2(std::int32_t n, std::int32_t w, const std::uint8_t* mcus, std::uint8_t** rows) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i kB = _mm_set1_epi32(29032 | (8192 << 16));   // lanes (x, 1) -> 29032 x + 8192
    const __m128i kR = _mm_set1_epi32(22970 | (8192 << 16));
    const __m128i kG = _mm_set1_epi32(static_cast<std::int32_t>((-5638 & 0xFFFF) | (static_cast<std::uint32_t>(-11700) << 16)));
    const __m128i noBias = _mm_setzero_si128();
    const __m128i gBias = _mm_set1_epi32(8192);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* mcu = mcus + 24 * i;
        std::uint8_t* out = rows[i];
        for (std::int32_t x = 0; x < w; x += 8, mcu += 192) {
            const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mcu)), zero);
            const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mcu + 8)), zero), centre);
            const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mcu + 16)), zero), centre);
            const __m128i bv = _mm_packus_epi16(_mm_add_epi16(y, Sum14(cb, ones, kB, noBias)), zero);
            const __m128i gv = _mm_packus_epi16(_mm_add_epi16(y, Sum14(cb, cr, kG, gBias)), zero);
            const __m128i rv = _mm_packus_epi16(_mm_add_epi16(y, Sum14(cr, ones, kR, noBias)), zero);
            if (w - x >= 8) {
                StorePixels(out + 3 * x, bv, gv, rv);
                continue;
            }
            // The last, partial group of the row stops at its last pixel.
            alignas(16) std::uint8_t b[16], g[16], r[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(b), bv);
            _mm_store_si128(reinterpret_cast<__m128i*>(g), gv);
            _mm_store_si128(reinterpret_cast<__m128i*>(r), rv);
            std::uint8_t* p = out + 3 * x;
            for (std::int32_t k = 0; k < w - x; ++k, p += 3) {
                p[0] = b[k];
                p[1] = g[k];
                p[2] = r[k];
            }
        }
    }
}

#endif
