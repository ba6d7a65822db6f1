// Polyphase synthesis filter bank: matrixing of each time slot into 64 values
// of the history (through a fast 32-point cosine transform), then the window
// over 16 of its 64-value steps.

#include <emmintrin.h>

#include <cstring>

#include "audio/l3_granule_parts.h"

namespace {

// C[m] = sum of x[k] cos(m (2k + 1) pi / 2N) for m < N, by halving: the even
// outputs are the transform of the sums x[k] + x[N-1-k], the odd ones follow
// from the transform of the scaled differences.
template <int N>
void Dct(const float* x, const float* scale, float* out) {
    constexpr int kHalf = N / 2;
    float sums[kHalf];
    float differences[kHalf];
    for (int k = 0; k < kHalf; ++k) {
        sums[k] = x[k] + x[N - 1 - k];
        differences[k] = (x[k] - x[N - 1 - k]) * scale[k];
    }
    float even[kHalf];
    float odd[kHalf + 1];
    Dct<kHalf>(sums, scale + kHalf, even);
    Dct<kHalf>(differences, scale + kHalf, odd);
    odd[kHalf] = 0.0f;
    for (int m = 0; m < kHalf; ++m) {
        out[2 * m] = even[m];
        out[2 * m + 1] = odd[m] + odd[m + 1];
    }
}

template <>
void Dct<1>(const float* x, const float*, float* out) {
    out[0] = x[0];
}

// The window of four outputs j..j+3 at once: each lane sums its 16 products
// in the order a one-output loop does, the sum rounded to the nearest integer
// (ties to even) and clipped to 16 bits.
__m128i WindowFour(const float* v, const float* window, int j) {
    __m128 sum = _mm_setzero_ps();
    for (int i = 0; i < 8; ++i) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(v + 128 * i + j), _mm_loadu_ps(window + 64 * i + j)));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(v + 128 * i + 96 + j), _mm_loadu_ps(window + 64 * i + 32 + j)));
    }
    sum = _mm_min_ps(_mm_max_ps(sum, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(sum);
}

}  // namespace

void L3Synthesize(const float (*slots)[32], L3ChannelState& state, std::int16_t* out, int stride) {
    const L3FloatTables& t = L3GetTables();
    for (int slot = 0; slot < 18; ++slot) {
        alignas(16) float s[32];
        L3TruncateInto(slots[slot], s, 32);
        state.vOffset = (state.vOffset - 64) & 1023;
        float* v = state.v + state.vOffset;
        // V[i] = C[16 + i] with C[m] = sum of S[k] cos(m (2k + 1) pi/64); C
        // is odd around 32 and changes sign every 64, so C[0..31] gives all.
        float c[33];
        Dct<32>(s, t.dctScale, c);
        c[32] = 0.0f;
        for (int i = 0; i <= 16; ++i) v[i] = c[16 + i];
        for (int i = 17; i < 48; ++i) v[i] = -c[48 - i];
        for (int i = 48; i < 64; ++i) v[i] = -c[i - 48];
        std::memcpy(v + 1024, v, 64 * sizeof(float));
        // The window reads V at offset + 128 i + j and offset + 128 i + 96 + j.
        alignas(16) std::int16_t pcm[32];
        for (int j = 0; j < 32; j += 8) {
            const __m128i eight = _mm_packs_epi32(WindowFour(v, t.synthWindow, j), WindowFour(v, t.synthWindow, j + 4));
            _mm_store_si128(reinterpret_cast<__m128i*>(pcm + j), eight);
        }
        for (int j = 0; j < 32; ++j) {
            *out = pcm[j];
            out += stride;
        }
    }
}
