// The SIMD transform and quantiser of the encoder, in SSE2's 16-bit lanes.
#include "codec/jpg_enc_dct.h"
#include "codec/jpg_enc_quant.h"
#include "codec/jpg_sse2.h"

namespace jpgenc {

namespace {

[[gnu::always_inline]] inline __m128i Pair(std::int16_t a, std::int16_t b) {
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

// One output of a pass as 32-bit sums over the eight lanes, low and high
// four: p * ka + q * kb (+ r * kc + s * kd).
struct Sums {
    __m128i lo, hi;
};
[[gnu::always_inline]] inline Sums Madd(__m128i p, __m128i q, __m128i k) {
    return {_mm_madd_epi16(_mm_unpacklo_epi16(p, q), k), _mm_madd_epi16(_mm_unpackhi_epi16(p, q), k)};
}
[[gnu::always_inline]] inline Sums Add(Sums a, Sums b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
template <int Shift>
[[gnu::always_inline]] inline Sums Descale(Sums a) {
    const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
    return {_mm_srai_epi32(_mm_add_epi32(a.lo, round), Shift), _mm_srai_epi32(_mm_add_epi32(a.hi, round), Shift)};
}

// The eight outputs of one pass of the accurate transform over the lanes of
// x[0..7], multiplied out from its butterflies: every output is the same
// integer sum before the same descale. Outputs 0 and 4 are the undescaled
// t10 +- t11, which stay within 16 bits in both passes for 8-bit samples
// (each row result lies within -4096..4080, so eight of them sum to
// -32768..32640, and adding the rounding 16 cannot wrap).
struct PassOut {
    __m128i y0, y4;
    Sums y[8];  // 1, 2, 3, 5, 6, 7
};
template <int Shift>
[[gnu::always_inline]] inline PassOut AccuratePass(const __m128i x[8]) {
    const __m128i s07 = _mm_add_epi16(x[0], x[7]), d07 = _mm_sub_epi16(x[0], x[7]);
    const __m128i s16 = _mm_add_epi16(x[1], x[6]), d16 = _mm_sub_epi16(x[1], x[6]);
    const __m128i s25 = _mm_add_epi16(x[2], x[5]), d25 = _mm_sub_epi16(x[2], x[5]);
    const __m128i s34 = _mm_add_epi16(x[3], x[4]), d34 = _mm_sub_epi16(x[3], x[4]);
    const __m128i t10 = _mm_add_epi16(s07, s34), t13 = _mm_sub_epi16(s07, s34);
    const __m128i t11 = _mm_add_epi16(s16, s25), t12 = _mm_sub_epi16(s16, s25);
    PassOut o;
    o.y0 = _mm_add_epi16(t10, t11);
    o.y4 = _mm_sub_epi16(t10, t11);
    o.y[2] = Descale<Shift>(Madd(t13, t12, Pair(10703, 4433)));
    o.y[6] = Descale<Shift>(Madd(t13, t12, Pair(4433, -10704)));
    o.y[1] = Descale<Shift>(Add(Madd(d07, d16, Pair(11363, 9633)), Madd(d25, d34, Pair(6437, 2260))));
    o.y[3] = Descale<Shift>(Add(Madd(d07, d16, Pair(9633, -2259)), Madd(d25, d34, Pair(-11362, -6436))));
    o.y[5] = Descale<Shift>(Add(Madd(d07, d16, Pair(6437, -11362)), Madd(d25, d34, Pair(2261, 9633))));
    o.y[7] = Descale<Shift>(Add(Madd(d07, d16, Pair(2260, -6436)), Madd(d25, d34, Pair(9633, -11363))));
    return o;
}

}  // namespace

void FdctMmx(const std::uint8_t* samples, std::int32_t stride, WorkBlock out) {
    const __m128i zero = _mm_setzero_si128(), shift = _mm_set1_epi16(128);
    __m128i r[8];
    for (int i = 0; i < 8; ++i) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + i * stride));
        r[i] = _mm_sub_epi16(_mm_unpacklo_epi8(row, zero), shift);
    }
    // Row pass: lanes are rows, registers the sample positions.
    Transpose8x8(r);
    const PassOut rows = AccuratePass<11>(r);
    // y0 = (t10 + t11) * 4 and y4 likewise; the other outputs are descaled.
    r[0] = _mm_slli_epi16(rows.y0, 2);
    r[4] = _mm_slli_epi16(rows.y4, 2);
    for (int u : {1, 2, 3, 5, 6, 7}) r[u] = _mm_packs_epi32(rows.y[u].lo, rows.y[u].hi);
    // Column pass: lanes are frequencies u, registers the rows.
    Transpose8x8(r);
    const PassOut cols = AccuratePass<18>(r);
    // Outputs 0 and 4: (t10 +- t11 + 16) >> 5, widened to 32 bits.
    const auto widen = [](__m128i x) {
        const __m128i d = _mm_srai_epi16(_mm_add_epi16(x, _mm_set1_epi16(16)), 5);
        return Sums{_mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16), _mm_srai_epi32(_mm_unpackhi_epi16(d, d), 16)};
    };
    for (int v = 0; v < 8; ++v) {
        const Sums y = v == 0 ? widen(cols.y0) : (v == 4 ? widen(cols.y4) : cols.y[v]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * v), y.lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * v + 4), y.hi);
    }
}

void QuantiseMmx(const WorkBlock work, std::int16_t natural[64], const Quantisers& q) {
    const __m128i acLimit = _mm_set1_epi16(kMaxAcValue);
    // The DC lane is not clamped.
    const __m128i firstLimit = _mm_insert_epi16(acLimit, 0x7FFF, 0);
    for (int i = 0; i < 64; i += 8) {
        const __m128i c = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(work + i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(work + i + 4)));
        const __m128i sign = _mm_srai_epi16(c, 15);
        const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
        const auto load = [i](const std::array<std::uint16_t, 64>& a) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(a.data() + i));
        };
        const __m128i a = _mm_add_epi16(magnitude, load(q.half16));
        __m128i value = _mm_mulhi_epu16(_mm_mulhi_epu16(_mm_add_epi16(a, a), load(q.reciprocal)), load(q.scale));
        value = _mm_or_si128(value, _mm_and_si128(magnitude, load(q.identity)));
        value = _mm_min_epi16(value, i == 0 ? firstLimit : acLimit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(natural + i), _mm_sub_epi16(_mm_xor_si128(value, sign), sign));
    }
}

}  // namespace jpgenc
