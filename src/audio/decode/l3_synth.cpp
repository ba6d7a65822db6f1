// Polyphase synthesis filter bank: matrixing of each time slot into 64 values
// of the history (through a fast 32-point cosine transform), then the window
// over 16 of its 64-value steps.

#include <emmintrin.h>

#include <cstring>

#include "audio/decode/l3_granule_parts.h"

namespace {

// C[m] = sum of x[k] cos(m (2k + 1) pi / 2N) for m < N, by halving: the even
// outputs are the transform of the sums x[k] + x[N-1-k], the odd ones follow
// from the transform of the scaled differences. Each value is four lanes, the
// transforms of four time slots side by side, each lane computed as alone.
template <int N>
void Dct(const __m128* x, const float* scale, __m128* out) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int kHalf = N / 2;
        __m128 sums[kHalf];
        __m128 differences[kHalf];
        for (int k = 0; k < kHalf; ++k) {
            sums[k] = _mm_add_ps(x[k], x[N - 1 - k]);
            differences[k] = _mm_mul_ps(_mm_sub_ps(x[k], x[N - 1 - k]), _mm_set1_ps(scale[k]));
        }
        __m128 even[kHalf];
        __m128 odd[kHalf + 1];
        Dct<kHalf>(sums, scale + kHalf, even);
        Dct<kHalf>(differences, scale + kHalf, odd);
        odd[kHalf] = _mm_setzero_ps();
        for (int m = 0; m < kHalf; ++m) {
            out[2 * m] = even[m];
            out[2 * m + 1] = _mm_add_ps(odd[m], odd[m + 1]);
        }
    }
}

// A block of 4 x 4 floats, rows `inStride` apart, as columns `outStride`
// apart.
void Transpose4(const float* in, std::size_t inStride, float* out, std::size_t outStride) {
    __m128 r0 = _mm_loadu_ps(in), r1 = _mm_loadu_ps(in + inStride);
    __m128 r2 = _mm_loadu_ps(in + 2 * inStride), r3 = _mm_loadu_ps(in + 3 * inStride);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(out, r0);
    _mm_storeu_ps(out + outStride, r1);
    _mm_storeu_ps(out + 2 * outStride, r2);
    _mm_storeu_ps(out + 3 * outStride, r3);
}

// The window of four outputs j..j+3 at once: each lane sums its 16 products
// in the order a one-output loop does, the sum rounded to the nearest integer
// (ties to even) and clipped to 16 bits.
__m128i WindowFour(const float* v, const float* window, int j) {
    __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(v + 128 * i + j), _mm_loadu_ps(window + 64 * i + j)));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(v + 128 * i + 96 + j), _mm_loadu_ps(window + 64 * i + 32 + j)));
    }
    sum = _mm_min_ps(_mm_max_ps(sum, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(sum);
}

}  // namespace

void L3Synthesize(const float (*subbands)[18], L3ChannelState& state, std::int16_t* out, int stride) {
    const L3FloatTables& t = L3GetTables();
    // The matrixing of four slots at a time (the last group of two padded
    // with silence), then each slot's history and window in turn.
    for (int first = 0; first < 18; first += 4) {
        const int count = first + 4 <= 18 ? 4 : 18 - first;
        // x[k]: subband k of the four slots, cut to integers.
        __m128 x[32], columns[32];
        for (int k = 0; k < 32; ++k) {
            const float* at = subbands[k] + first;
            const __m128 four = count == 4 ? _mm_loadu_ps(at) : _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at)));
            x[k] = L3Truncate4(four);
        }
        // V[i] = C[16 + i] with C[m] = sum of S[k] cos(m (2k + 1) pi/64); C
        // is odd around 32 and changes sign every 64, so C[0..31] gives all.
        Dct<32>(x, t.dctScale, columns);
        // Each slot's C[0..31], then C[32] = 0.
        alignas(16) float c[4][36] = {};
        for (int b = 0; b < 8; ++b) Transpose4(reinterpret_cast<const float*>(columns + 4 * b), 4, &c[0][4 * b], 36);
        for (int l = 0; l < count; ++l) {
            const float* cs = c[l];
            state.vOffset = (state.vOffset - 64) & 1023;
            float* v = state.v + state.vOffset;
            // v[0..15] = C[16..31], v[16] = C[32] = 0, v[17..47] = -C[31..1],
            // v[48..63] = -C[0..15]; each four values written twice.
            const __m128 sign = _mm_set1_ps(-0.0f);
            auto put = [v](int at, __m128 four) {
                _mm_storeu_ps(v + at, four);
                _mm_storeu_ps(v + 1024 + at, four);
            };
            for (int q = 0; q < 4; ++q) put(4 * q, _mm_loadu_ps(cs + 16 + 4 * q));
            for (int q = 0; q < 8; ++q) {
                const __m128 four = _mm_loadu_ps(cs + 29 - 4 * q);
                const __m128 negate = q == 0 ? _mm_setr_ps(0.0f, -0.0f, -0.0f, -0.0f) : sign;
                put(16 + 4 * q, _mm_xor_ps(_mm_shuffle_ps(four, four, 0x1B), negate));
            }
            for (int q = 0; q < 4; ++q) put(48 + 4 * q, _mm_xor_ps(_mm_loadu_ps(cs + 4 * q), sign));
            // The window reads V at offset + 128 i + j and offset + 128 i + 96 + j.
            alignas(16) std::int16_t pcm[32];
            for (int j = 0; j < 32; j += 8) {
                const __m128i eight = _mm_packs_epi32(WindowFour(v, t.synthWindow, j), WindowFour(v, t.synthWindow, j + 4));
                _mm_store_si128(reinterpret_cast<__m128i*>(pcm + j), eight);
            }
            if (stride == 1) {
                std::memcpy(out, pcm, sizeof pcm);
                out += 32;
                continue;
            }
            for (int j = 0; j < 32; ++j) {
                *out = pcm[j];
                out += stride;
            }
        }
    }
}
