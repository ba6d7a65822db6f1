// The matrix inverse DCT with SSE2: the same sums as IdctMatrixForm (16-bit
// saturated inputs, 16 x 16-bit products summed with wrap-around in 32 bits,
// the same rounding and clamping), eight lanes at a time.
#include "codec/jpg_dec_block.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <bit>

#include "codec/jpg_sse2.h"
#include "codec/jpg_tables.h"

namespace {

// Pair constants: lanes (M[k][x], M[k + 2][x]) for x = 0 .. 3, for k = 0, 4
// (the even rows) and 1, 5 (the odd ones). The matrix is symmetric about its
// middle column, M[k][7 - x] = (-1)^k M[k][x], so outputs 7 - x are the even
// sums less the odd ones.
struct MatrixPairs {
    __m128i v[4];        // k = 0, 4, 1, 5
    __m128i lane[4][4];  // [x][k]: the pair of v[k] for x in every lane
};

MatrixPairs MakePairs() {
    MatrixPairs p{};
    const int rows[4] = {0, 4, 1, 5};
    for (int a = 0; a < 4; ++a) {
        alignas(16) std::int16_t lanes[8];
        for (int x = 0; x < 4; ++x) {
            lanes[2 * x] = IdctMatrix[rows[a]][x];
            lanes[2 * x + 1] = IdctMatrix[rows[a] + 2][x];
        }
        p.v[a] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        for (int x = 0; x < 4; ++x) {
            const auto pair = static_cast<std::uint16_t>(lanes[2 * x]) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(lanes[2 * x + 1])) << 16);
            p.lane[x][a] = _mm_set1_epi32(static_cast<std::int32_t>(pair));
        }
    }
    return p;
}

const MatrixPairs& Pairs() {
    static const MatrixPairs pairs = MakePairs();
    return pairs;
}

// The sums of `in` (8 lanes of 16 bits, input k in lane k) times the matrix,
// for outputs 0..3 and 4..7, wrapping in 32 bits as the portable sums do.
// Without `Upper`, inputs 4 to 7 are 0 and add nothing.
template <bool Upper>
inline void MatrixTimes(const MatrixPairs& m, __m128i in, __m128i& lo, __m128i& hi) {
    // Lanes 0, 2, 1, 3, 4, 6, 5, 7: the pairs (0, 2), (1, 3), (4, 6), (5, 7).
    const __m128i pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(in, 0xD8), 0xD8);
    __m128i even = _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0x00), m.v[0]);
    __m128i odd = _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0x55), m.v[2]);
    if (Upper) {
        even = _mm_add_epi32(even, _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0xAA), m.v[1]));
        odd = _mm_add_epi32(odd, _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0xFF), m.v[3]));
    }
    lo = _mm_add_epi32(even, odd);
    hi = _mm_shuffle_epi32(_mm_sub_epi32(even, odd), 0x1B);
}

// Row pass over the column results as they stand (register c holds column
// c, row n in lane n): output x of every row at once is the sum over the
// columns, even and odd apart, then the 8x8 result is transposed into rows.
template <bool Upper>
inline void RowPass(const MatrixPairs& m, const __m128i col[8], std::uint8_t* out, std::int32_t stride) {
    const __m128i round = _mm_set1_epi32((128 << 18) + (1 << 17));
    const __m128i p02lo = _mm_unpacklo_epi16(col[0], col[2]), p02hi = _mm_unpackhi_epi16(col[0], col[2]);
    const __m128i p13lo = _mm_unpacklo_epi16(col[1], col[3]), p13hi = _mm_unpackhi_epi16(col[1], col[3]);
    const __m128i p46lo = _mm_unpacklo_epi16(col[4], col[6]), p46hi = _mm_unpackhi_epi16(col[4], col[6]);
    const __m128i p57lo = _mm_unpacklo_epi16(col[5], col[7]), p57hi = _mm_unpackhi_epi16(col[5], col[7]);
    const auto descale = [&round](__m128i lo, __m128i hi) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 18), _mm_srai_epi32(_mm_add_epi32(hi, round), 18));
    };
    __m128i v[8];
    for (int x = 0; x < 4; ++x) {
        const __m128i* k = m.lane[x];
        __m128i elo = _mm_madd_epi16(p02lo, k[0]), ehi = _mm_madd_epi16(p02hi, k[0]);
        __m128i olo = _mm_madd_epi16(p13lo, k[2]), ohi = _mm_madd_epi16(p13hi, k[2]);
        if (Upper) {
            elo = _mm_add_epi32(elo, _mm_madd_epi16(p46lo, k[1]));
            ehi = _mm_add_epi32(ehi, _mm_madd_epi16(p46hi, k[1]));
            olo = _mm_add_epi32(olo, _mm_madd_epi16(p57lo, k[3]));
            ohi = _mm_add_epi32(ohi, _mm_madd_epi16(p57hi, k[3]));
        }
        v[x] = descale(_mm_add_epi32(elo, olo), _mm_add_epi32(ehi, ohi));
        v[7 - x] = descale(_mm_sub_epi32(elo, olo), _mm_sub_epi32(ehi, ohi));
    }
    Transpose8x8(v);
    for (int n = 0; n < 8; n += 2) {
        const __m128i samples = _mm_packus_epi16(v[n], v[n + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(n) * stride), samples);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(n + 1) * stride),
                         _mm_unpackhi_epi64(samples, samples));
    }
}

}  // namespace

void IdctMatrixFormSse2(std::int32_t coef[64], std::uint64_t mask, std::uint8_t* out, std::int32_t stride) {
    if (mask == 1) {
        // The DC alone: both passes' sums are the same in every lane, so all
        // 64 samples are one value.
        const auto saturate = [](std::int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); };
        const std::int32_t column = saturate((saturate(coef[0]) * 8192 + 1024) >> 11);
        const std::int32_t sample = (column * 8192 + (128 << 18) + (1 << 17)) >> 18;
        const auto value = static_cast<std::uint8_t>(sample < 0 ? 0 : (sample > 255 ? 255 : sample));
        coef[0] = 0;
        const __m128i row = _mm_set1_epi8(static_cast<char>(value));
        for (int n = 0; n < 8; ++n) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(n) * stride), row);
        return;
    }
    const MatrixPairs& m = Pairs();
    // Columns past the last one with a coefficient give zeros (the DC is
    // always present).
    const int columns = (63 - std::countl_zero(mask | 1)) / 8 + 1;
    // Column c (8 rows, stored together) saturated to 16 bits, cleared; the
    // columns past the last are 0 already.
    __m128i col[8];
    const __m128i zero = _mm_setzero_si128();
    for (int c = 0; c < 8; ++c) {
        auto* p = reinterpret_cast<__m128i*>(coef + 8 * c);
        col[c] = _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
    }
    for (int c = 0; c < columns; ++c) {
        auto* p = reinterpret_cast<__m128i*>(coef + 8 * c);
        _mm_storeu_si128(p, zero);
        _mm_storeu_si128(p + 1, zero);
    }
    // Column pass: for each column its 8 outputs n, as (sum + 1024) >> 11,
    // saturated to 16 bits as the row pass reads them.
    const __m128i round1 = _mm_set1_epi32(1024);
    for (int c = 0; c < columns; ++c) {
        __m128i lo, hi;
        if (((mask >> (8 * c)) & 0xF0) != 0)
            MatrixTimes<true>(m, col[c], lo, hi);
        else
            MatrixTimes<false>(m, col[c], lo, hi);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, round1), 11);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, round1), 11);
        col[c] = _mm_packs_epi32(lo, hi);
    }
    if (columns > 4)
        RowPass<true>(m, col, out, stride);
    else
        RowPass<false>(m, col, out, stride);
}

#endif
