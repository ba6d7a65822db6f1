// Reordering of short blocks, alias reduction and the IMDCT with windowing,
// overlap-add and frequency inversion.

#include <emmintrin.h>

#include <cstring>

#include "audio/decode/l3_granule_parts.h"

namespace {

bool AllZero(const float* x) {
    __m128 any = _mm_setzero_ps();
    for (int q = 0; q < 4; ++q) any = _mm_or_ps(any, _mm_cmpneq_ps(_mm_loadu_ps(x + 4 * q), _mm_setzero_ps()));
    return _mm_movemask_ps(any) == 0 && x[16] == 0.0f && x[17] == 0.0f;
}

// The long IMDCT's cosines of outputs 0..8 and 18..26, by input, padded.
const float (*HalfCosines(const L3FloatTables& t))[20] {
    static const struct Built {
        alignas(16) float c[18][20] = {};
        explicit Built(const L3FloatTables& t) {
            for (int k = 0; k < 18; ++k) {
                for (int i = 0; i < 9; ++i) {
                    c[k][i] = t.imdctLong[k][i];
                    c[k][9 + i] = t.imdctLong[k][18 + i];
                }
            }
        }
    } built(t);
    return built.c;
}

void LongSubband(const L3FloatTables& t, const float* in, const float* window, float* overlap, float* out) {
    alignas(16) float x[18];
    for (int q = 0; q < 4; ++q) _mm_store_ps(x + 4 * q, L3Truncate4(_mm_loadu_ps(in + 4 * q)));
    for (int i = 16; i < 18; ++i) x[i] = _mm_cvtss_f32(L3Truncate4(_mm_set_ss(in[i])));
    if (AllZero(x)) {
        std::memcpy(out, overlap, 18 * sizeof(float));
        std::memset(overlap, 0, 18 * sizeof(float));
        return;
    }
    // z[i] = the sum over k of x[k] cos(pi/72 (2i + 19)(2k + 1)), k in turn,
    // four i at a time, for i = 0..8 and 18..26. A zero x[k] adds only zeros:
    // the sums are those that leave it out, up to the sign of a zero.
    const float (*c)[20] = HalfCosines(t);
    __m128 z[5];
    for (__m128& v : z) v = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m128 xk = _mm_set1_ps(x[k]);
#pragma GCC unroll 5
        for (int q = 0; q < 5; ++q) z[q] = _mm_add_ps(z[q], _mm_mul_ps(xk, _mm_load_ps(c[k] + 4 * q)));
    }
    alignas(16) float half[20];
    for (int q = 0; q < 5; ++q) _mm_store_ps(half + 4 * q, z[q]);
    // The cosines of i and 17 - i are negatives of each other, those of
    // 18 + j and 35 - j equal, bit for bit in the table: so are the sums.
    // sums[0..8] = half[0..8], sums[9..17] = -half[8..0],
    // sums[18..26] = half[9..17], sums[27..35] = half[17..9].
    alignas(16) float sums[36];
    const __m128 sign = _mm_set1_ps(-0.0f);
    auto reversed = [&](int from) {
        const __m128 four = _mm_loadu_ps(half + from);
        return _mm_shuffle_ps(four, four, 0x1B);
    };
    _mm_store_ps(sums, z[0]);
    _mm_store_ps(sums + 4, z[1]);
    sums[8] = half[8];
    _mm_storeu_ps(sums + 9, _mm_xor_ps(reversed(5), sign));
    _mm_storeu_ps(sums + 13, _mm_xor_ps(reversed(1), sign));
    sums[17] = -half[0];
    _mm_storeu_ps(sums + 18, _mm_loadu_ps(half + 9));
    _mm_storeu_ps(sums + 22, _mm_loadu_ps(half + 13));
    sums[26] = half[17];
    _mm_storeu_ps(sums + 27, reversed(14));
    _mm_storeu_ps(sums + 31, reversed(10));
    sums[35] = half[9];
    for (int i = 0; i < 16; i += 4) {
        const __m128 rising = _mm_mul_ps(_mm_loadu_ps(sums + i), _mm_loadu_ps(window + i));
        _mm_storeu_ps(out + i, _mm_add_ps(rising, _mm_loadu_ps(overlap + i)));
        _mm_storeu_ps(overlap + i, _mm_mul_ps(_mm_loadu_ps(sums + 18 + i), _mm_loadu_ps(window + 18 + i)));
    }
    for (int i = 16; i < 18; ++i) {
        out[i] = sums[i] * window[i] + overlap[i];
        overlap[i] = sums[18 + i] * window[18 + i];
    }
}

void ShortSubband(const L3FloatTables& t, const float* in, float* overlap, float* out) {
    float z[36];
    for (int i = 0; i < 36; ++i) z[i] = 0.0f;
    for (int w = 0; w < 3; ++w) {
        float y[12];
        for (int i = 0; i < 12; ++i) y[i] = 0.0f;
        for (int k = 0; k < 6; ++k) {
            const float xk = in[3 * k + w];
            if (xk == 0.0f) continue;
            for (int i = 0; i < 12; ++i) y[i] += xk * t.imdctShort[k][i];
        }
        for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i] * t.windowShort[i];
    }
    for (int i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

}  // namespace

void L3Reorder(float* xr, const L3GranuleInfo& g, const L3Bands& bands) {
    if (!L3IsShort(g)) return;
    float copy[576];
    std::memcpy(copy, xr, sizeof copy);
    for (int b = g.mixedBlock ? 3 : 0; b < 13; ++b) {
        const int start = 3 * bands.shortBands[b];
        const int width = bands.shortBands[b + 1] - bands.shortBands[b];
        for (int w = 0; w < 3; ++w)
            for (int j = 0; j < width; ++j) xr[start + 3 * j + w] = copy[start + w * width + j];
    }
}

void L3Antialias(float* xr, const L3GranuleInfo& g) {
    if (L3IsShort(g) && !g.mixedBlock) return;
    const int limit = L3IsShort(g) ? 1 : 31;   // a mixed block: subbands 0 and 1 only
    const L3FloatTables& t = L3GetTables();
    // Butterfly i joins line 18 sb - 1 - i (below the boundary) with line
    // 18 sb + i (above it); four butterflies at a time, the lines below the
    // boundary taken in reverse.
    for (int sb = 1; sb <= limit; ++sb) {
        for (int i = 0; i < 8; i += 4) {
            float* below = xr + 18 * sb - 4 - i;
            float* above = xr + 18 * sb + i;
            const __m128 cs = _mm_loadu_ps(t.cs + i);
            const __m128 ca = _mm_loadu_ps(t.ca + i);
            const __m128 reversed = _mm_loadu_ps(below);
            const __m128 bu = _mm_shuffle_ps(reversed, reversed, 0x1B);
            const __m128 bd = _mm_loadu_ps(above);
            const __m128 lower = _mm_sub_ps(_mm_mul_ps(bu, cs), _mm_mul_ps(bd, ca));
            const __m128 upper = _mm_add_ps(_mm_mul_ps(bd, cs), _mm_mul_ps(bu, ca));
            _mm_storeu_ps(below, _mm_shuffle_ps(lower, lower, 0x1B));
            _mm_storeu_ps(above, upper);
        }
    }
}

void L3Hybrid(const float* xr, const L3GranuleInfo& g, L3ChannelState& state, float (*subbands)[18]) {
    const L3FloatTables& t = L3GetTables();
    const bool isShort = L3IsShort(g);
    // The mixed flag gives the two lowest subbands the normal window whatever
    // the block type (start and stop blocks too).
    const bool mixed = g.windowSwitching && g.mixedBlock;
    for (int sb = 0; sb < 32; ++sb) {
        float* out = subbands[sb];
        const bool normal = mixed && sb < 2;
        if (isShort && !normal)
            ShortSubband(t, xr + 18 * sb, state.overlap[sb], out);
        else
            LongSubband(t, xr + 18 * sb, t.window[normal ? 0 : g.blockType], state.overlap[sb], out);
        if (sb & 1) {
            for (int i = 1; i < 18; i += 2) out[i] = -out[i];
        }
    }
}
