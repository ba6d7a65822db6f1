// Box averages and single-pixel interpolation on 16-bit lanes.
#include "display/low/pixel_kernels.h"

#include <cstring>

#include "display/low/kernel_memory.h"

namespace {

// Four pixels of a row widened to two registers of 16-bit lanes, added to
// the sums of pixels 4i, 4i + 1 (lo) and 4i + 2, 4i + 3 (hi).
KRN_INLINE void AddRow(const DWORD* row, __m128i* sum) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = KrnLoad16(reinterpret_cast<const BYTE*>(row));
    *sum = _mm_add_epi16(*sum, _mm_add_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpackhi_epi8(x, zero)));
}

KRN_INLINE __m128i Widen(DWORD v) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128()); }
KRN_INLINE DWORD Narrow(__m128i v) { return DWORD(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }

template <int Factor, int OutBytes>
void BoxReduce(const BYTE* const* rows, BYTE* dest, std::int32_t count) {
    constexpr int kShift = Factor == 2 ? 2 : 4;
    for (std::int32_t i = 0; i < count; ++i, dest += OutBytes) {
        unsigned sum[3] = {0, 0, 0};
        for (int r = 0; r < Factor; ++r) {
            const BYTE* p = rows[r] + std::size_t(i) * Factor * 3;
            for (int k = 0; k < Factor; ++k, p += 3) {
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            }
        }
        for (int c = 0; c < 3; ++c) dest[c] = BYTE(sum[c] >> kShift);
        if constexpr (OutBytes == 4) dest[3] = 0;
    }
}

}  // namespace

void KrnBoxReduce4(DWORD* dest, const DWORD* row0, const DWORD* row1, const DWORD* row2, const DWORD* row3,
                   std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        __m128i sum = _mm_setzero_si128();
        const std::size_t at = std::size_t(i) * 4;
        AddRow(row0 + at, &sum);
        AddRow(row1 + at, &sum);
        AddRow(row2 + at, &sum);
        AddRow(row3 + at, &sum);
        // The two pixels' sums of each half make the 16-pixel sum.
        sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 4);
        dest[i] = Narrow(sum);
    }
}

DWORD KrnLerpPixel(DWORD a, DWORD b, std::int32_t weight) {
    const __m128i va = Widen(a), vb = Widen(b);
    const __m128i d = _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(vb, va), _mm_set1_epi16(short(weight))), 7);
    return Narrow(_mm_add_epi16(va, d));
}

DWORD KrnBilerpPixel(const BYTE* pixel, std::int32_t pitch, std::int32_t fx, std::int32_t fy) {
    DWORD p[4];
    std::memcpy(&p[0], pixel, 4);
    std::memcpy(&p[1], pixel + 4, 4);
    std::memcpy(&p[2], pixel + pitch, 4);
    std::memcpy(&p[3], pixel + pitch + 4, 4);
    const __m128i x = _mm_set1_epi16(short(fx)), y = _mm_set1_epi16(short(fy));
    const __m128i p00 = Widen(p[0]), p01 = Widen(p[1]), p10 = Widen(p[2]), p11 = Widen(p[3]);
    const __m128i top = _mm_add_epi16(_mm_slli_epi16(p00, 3), _mm_mullo_epi16(_mm_sub_epi16(p01, p00), x));
    const __m128i bottom = _mm_add_epi16(_mm_slli_epi16(p10, 3), _mm_mullo_epi16(_mm_sub_epi16(p11, p10), x));
    const __m128i v = _mm_add_epi16(_mm_slli_epi16(top, 3), _mm_mullo_epi16(_mm_sub_epi16(bottom, top), y));
    return Narrow(_mm_srli_epi16(v, 6));
}

void BoxReduce2To24(const BYTE* const* rows, BYTE* dest, std::int32_t count) { BoxReduce<2, 3>(rows, dest, count); }
void BoxReduce2To32(const BYTE* const* rows, BYTE* dest, std::int32_t count) { BoxReduce<2, 4>(rows, dest, count); }
void BoxReduce4To24(const BYTE* const* rows, BYTE* dest, std::int32_t count) { BoxReduce<4, 3>(rows, dest, count); }
void BoxReduce4To32(const BYTE* const* rows, BYTE* dest, std::int32_t count) { BoxReduce<4, 4>(rows, dest, count); }
