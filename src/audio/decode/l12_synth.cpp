#include "audio/decode/l12_synth.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/decode/audio_error.h"
#include "audio/decode/l12_synth_parts.h"
#include "audio/decode/l3_tables.h"

std::int64_t SynthCosine(int row, int k) {
    // cos(m pi / 64) for m = 0..32; the rest of the period follows by the
    // quarter-wave symmetries.
    static const struct Quarter {
        std::int64_t q[33];
        Quarter() {
            for (int m = 0; m <= 32; ++m) q[m] = std::llround(std::cos(m * std::numbers::pi / 64) * 1073741824.0);
        }
    } quarter;
    const int m = ((16 + row) * (2 * k + 1)) & 127;
    if (m <= 32) return quarter.q[m];
    if (m <= 64) return -quarter.q[64 - m];
    if (m <= 96) return -quarter.q[m - 64];
    return quarter.q[128 - m];
}

std::int32_t SynthWindow(int n) { return kSynthWindow[n] / 4; }

namespace {

// Kind 7's tables.
struct FrameKindTables {
    // By subband: N[SynthStoredRow(j)][k] for j = 0..31, 1.0 = 32767.
    alignas(16) std::int16_t matrix[32][32];
    // The same for the 16 values of half rate: stored values 1, 3, ... 15 and
    // 16, 18, ... 30 (V[1], V[3], ... V[15] and V[33], V[35], ... V[47]).
    alignas(16) std::int16_t halfMatrix[32][16];
    // By group of eight outputs, pair of taps i and the outputs' halves: the
    // coefficients D[64 i + j] and D[64 i + 32 + j] of outputs j, interleaved
    // as the ring's two taps are, with the signs of those that meet the
    // sign-reversed history values turned.
    alignas(16) std::int16_t window[4][8][2][8];
    // The same for outputs 1, 3, ... 31 (half rate), by group of eight.
    alignas(16) std::int16_t halfWindow[2][8][2][8];
};

// Coefficient of output j at tap 2i + odd, its sign turned where the ring
// holds the history value sign-reversed (V[17..32]).
std::int16_t FrameTap(int i, int odd, int j) {
    const std::int32_t d = SynthWindow(64 * i + 32 * odd + j);
    const bool reversed = odd ? j == 0 : j >= 17;
    return static_cast<std::int16_t>(reversed ? -d : d);
}

const FrameKindTables& Tables() {
    static const struct Built : FrameKindTables {
        Built() {
            for (int k = 0; k < 32; ++k) {
                for (int j = 0; j < 32; ++j) {
                    const std::int64_t q15 = SynthCosine(SynthStoredRow(j), k) >> 15;
                    matrix[k][j] = static_cast<std::int16_t>(std::clamp<std::int64_t>(q15, -32767, 32767));
                }
                for (int j = 0; j < 16; ++j) halfMatrix[k][j] = matrix[k][j < 8 ? 2 * j + 1 : 2 * j];
            }
            for (int i = 0; i < 8; ++i) {
                for (int j = 0; j < 32; ++j) {
                    for (int odd = 0; odd < 2; ++odd) {
                        window[j / 8][i][(j / 4) % 2][2 * (j % 4) + odd] = FrameTap(i, odd, j);
                        if (j % 2) halfWindow[j / 16][i][(j / 8) % 2][2 * ((j / 2) % 4) + odd] = FrameTap(i, odd, j);
                    }
                }
            }
        }
    } built;
    return built;
}

__m128i Reverse16(__m128i v) {
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    return _mm_shuffle_epi32(v, 0x4E);
}

// The sample doubled into 16 bits: values of 1.0 and more wrap.
std::int16_t Doubled(std::int32_t sample) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(sample) * 2u));
}

// X[j] = the sum over the subbands of (s x M[k][j]) >> 16, each product cut
// to its high 16 bits, the sums wrapping in 16 bits; `Lanes` vectors of 8. A
// silent subband adds zeros: testing for it costs more than it saves.
template <int Lanes>
void Matrix(const std::int32_t* samples, std::int32_t count, const std::int16_t* matrix, __m128i (&x)[Lanes]) {
    for (__m128i& v : x) v = _mm_setzero_si128();
    for (std::int32_t k = 0; k < count; ++k) {
        const __m128i sv = _mm_set1_epi16(Doubled(samples[k]));
        const __m128i* m = reinterpret_cast<const __m128i*>(matrix + 8 * Lanes * k);
#pragma GCC unroll 4
        for (int l = 0; l < Lanes; ++l) x[l] = _mm_add_epi16(x[l], _mm_mulhi_epi16(sv, _mm_load_si128(m + l)));
    }
}

// A block's ring values at the ring position and a ring's length on.
template <int N>
void StoreTwice(const __m128i (&block)[N], std::int16_t* at, int length) {
    for (int i = 0; i < N; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(at) + i, block[i]);
        _mm_store_si128(reinterpret_cast<__m128i*>(at + length) + i, block[i]);
    }
}

// Eight outputs: the sum over the tap pairs of the two ring values
// `a + 2 span i` and `a + 2 span i + offset` times the pair's coefficients,
// 32-bit sums that wrap, shifted right by 13 and saturated.
__m128i Window8(const std::int16_t* a, int span, int offset, const std::int16_t (*w)[2][8]) {
    __m128i low = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const __m128i ra = _mm_load_si128(reinterpret_cast<const __m128i*>(a + 2 * span * i));
        const __m128i rb = _mm_load_si128(reinterpret_cast<const __m128i*>(a + 2 * span * i + offset));
        const __m128i* c = reinterpret_cast<const __m128i*>(w[i]);
        low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(ra, rb), _mm_load_si128(c)));
        high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(ra, rb), _mm_load_si128(c + 1)));
    }
    return _mm_packs_epi32(_mm_srai_epi32(low, 13), _mm_srai_epi32(high, 13));
}

// Eight outputs of group g: one after another (mono), in groups of four at
// the start of each 16-byte stretch (stereo, channel 0), or interleaved with
// those (stereo, channel 1, whose `out` is one sample on).
void Store8(__m128i pcm, int g, int channel, std::int16_t* out, int step) {
    if (step == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * g), pcm);
        return;
    }
    std::int16_t* pair = out - channel + 16 * g;
    for (int half = 0; half < 2; ++half) {
        __m128i* at = reinterpret_cast<__m128i*>(pair + 8 * half);
        const __m128i mine = half ? _mm_srli_si128(pcm, 8) : pcm;
        if (channel == 0) {
            _mm_storel_epi64(at, mine);
        } else {
            _mm_storeu_si128(at, _mm_unpacklo_epi16(_mm_loadl_epi64(at), mine));
        }
    }
}

// Kind 7 at full rate: 64 ring values per block in a ring of 1024.
class FrameKindFilter : public SynthesisFilter {
public:
    void StepRing(std::int32_t& position) override { position = (position - 64) & 1023; }

    void Synthesize(int channel, const std::int32_t* samples, std::int16_t* out, int step, std::int32_t count,
                    SynthesisRing& ring) override {
        const FrameKindTables& t = Tables();
        // X[0..15] are V[0..15] and X[16..31] V[33..48], 1.0 = 16384.
        __m128i x[4];
        Matrix(samples, count, &t.matrix[0][0], x);
        // The block's 64 ring values: X[0..15]; 0; X[15] down to X[1]; X[0];
        // X[16..30]; X[31] down to X[16]. That is V[0..63] with the signs of
        // V[17..32] reversed (V[16] = 0, V[32 - i] = -V[i], V[48 + i] =
        // V[48 - i]); the window's coefficients turn them back.
        const __m128i r0 = Reverse16(x[0]), r1 = Reverse16(x[1]), r2 = Reverse16(x[2]), r3 = Reverse16(x[3]);
        const __m128i block[8] = {
            x[0],
            x[1],
            _mm_slli_si128(r1, 2),
            _mm_or_si128(_mm_srli_si128(r1, 14), _mm_slli_si128(r0, 2)),
            _mm_or_si128(_mm_srli_si128(r0, 14), _mm_slli_si128(x[2], 2)),
            _mm_or_si128(_mm_srli_si128(x[2], 14), _mm_slli_si128(x[3], 2)),
            r3,
            r2,
        };
        std::int16_t* v = ring.values[channel] + ring.position;
        StoreTwice(block, v, 1024);
        // out[j] sums R[pos + 128 i + j] x D[64 i + j] and
        // R[pos + 128 i + 96 + j] x D[64 i + 32 + j] over i = 0..7.
        for (int g = 0; g < 4; ++g) Store8(Window8(v + 8 * g, 64, 96, t.window[g]), g, channel, out, step);
    }
};

// Kind 7 at half rate: only the odd outputs, which need only the odd history
// values: 32 ring values per block in a ring of 512.
class FrameKindHalfFilter : public SynthesisFilter {
public:
    void StepRing(std::int32_t& position) override { position = (position - 32) & 511; }

    void Synthesize(int channel, const std::int32_t* samples, std::int16_t* out, int step, std::int32_t count,
                    SynthesisRing& ring) override {
        const FrameKindTables& t = Tables();
        // X[0..7] are V[1], V[3], ... V[15], X[8..15] V[33], V[35], ... V[47].
        __m128i x[2];
        Matrix(samples, count, &t.halfMatrix[0][0], x);
        // Per block: V[j] for the odd outputs j = 1, 3, ... 31 (X[0..7], then
        // X[7] down to X[0], V[17..31] sign-reversed), then V[32 + j]
        // (X[8..15], then X[15] down to X[8]).
        const __m128i block[4] = {x[0], Reverse16(x[0]), x[1], Reverse16(x[1])};
        std::int16_t* v = ring.values[channel] + ring.position;
        StoreTwice(block, v, 512);
        for (int g = 0; g < 2; ++g) Store8(Window8(v + 8 * g, 32, 48, t.halfWindow[g]), g, channel, out, step);
    }
};

}  // namespace

SynthesisFilter* SynthCreateFilter(int kind, bool halfRate) {
    if (kind == kSynthKindFrame) {
        if (halfRate) return AudioNew<FrameKindHalfFilter>();
        return AudioNew<FrameKindFilter>();
    }
    return SynthCreateTableFilter(kind, halfRate);
}
