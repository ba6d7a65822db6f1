#include "audio/l12_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/l3_tables.h"

namespace {

struct SynthTables {
    // By subband: the cosines N[j][k] (j = 0..15) and N[17 + j][k]
    // (j = 16..31) of N[i][k] = cos((16 + i)(2k + 1) pi / 64), 1.0 = 32767.
    std::int16_t matrix[32][32];
    // By tap and output j: the window coefficients D[64 i + j] (tap 2i) and
    // D[64 i + 32 + j] (tap 2i + 1), 1.0 = 16384, with the signs of those
    // that meet the sign-reversed history values turned.
    std::int16_t window[16][32];
};

const SynthTables& Tables() {
    static const struct Built : SynthTables {
        Built() {
            // cos(m pi / 64) for m = 0..32, 1.0 = 2^30; the rest of the period
            // follows by the quarter-wave symmetries.
            std::int64_t quarter[33];
            for (int m = 0; m <= 32; ++m) quarter[m] = std::llround(std::cos(m * std::numbers::pi / 64) * 1073741824.0);
            auto cosine = [&](int m) -> std::int64_t {
                m &= 127;
                if (m <= 32) return quarter[m];
                if (m <= 64) return -quarter[64 - m];
                if (m <= 96) return -quarter[m - 64];
                return quarter[128 - m];
            };
            for (int k = 0; k < 32; ++k) {
                for (int j = 0; j < 32; ++j) {
                    const int row = j < 16 ? j : j + 17;
                    const std::int64_t q15 = cosine((16 + row) * (2 * k + 1)) >> 15;
                    matrix[k][j] = static_cast<std::int16_t>(std::clamp<std::int64_t>(q15, -32767, 32767));
                }
            }
            // The window in units of 2^-14, the fraction dropped toward zero.
            auto d = [](int n) { return static_cast<std::int16_t>(kSynthWindow[n] / 4); };
            for (int j = 0; j < 32; ++j) {
                for (int i = 0; i < 8; ++i) {
                    const std::int16_t even = d(64 * i + j);
                    const std::int16_t odd = d(64 * i + 32 + j);
                    window[2 * i][j] = j >= 17 ? static_cast<std::int16_t>(-even) : even;
                    window[2 * i + 1][j] = j == 0 ? static_cast<std::int16_t>(-odd) : odd;
                }
            }
        }
    } built;
    return built;
}

std::int16_t Wrap16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

}  // namespace

void SynthFilterBlock(const std::int32_t* samples, std::int32_t count, SynthesisRing& ring, int channel,
                      std::int16_t* out, int step) {
    const SynthTables& t = Tables();
    // Matrixing: X[0..15] are V[0..15] and X[16..31] V[33..48], 1.0 = 16384;
    // each product is cut to its high 16 bits, and the sums wrap in 16 bits.
    std::int16_t x[32] = {};
    for (int k = 0; k < count; ++k) {
        const std::int16_t s = Wrap16(static_cast<std::int32_t>(static_cast<std::uint32_t>(samples[k]) * 2u));
        if (s == 0) continue;
        for (int j = 0; j < 32; ++j) x[j] = Wrap16(x[j] + ((s * t.matrix[k][j]) >> 16));
    }
    // The block's 64 history values: V[0..63] with the signs of V[17..32]
    // reversed, by V[16] = 0, V[32 - i] = -V[i] and V[48 + i] = V[48 - i].
    // They are stored twice, 1024 values apart, so the window reads its 16
    // steps of the ring without wrapping.
    std::int16_t* v = ring.values[channel];
    std::int16_t block[64];
    for (int i = 0; i < 16; ++i) block[i] = x[i];
    block[16] = 0;
    for (int i = 1; i < 16; ++i) block[16 + i] = x[16 - i];
    block[32] = x[0];
    for (int i = 0; i < 15; ++i) block[33 + i] = x[16 + i];
    for (int i = 0; i < 16; ++i) block[48 + i] = x[31 - i];
    std::copy(block, block + 64, v + ring.position);
    std::copy(block, block + 64, v + ring.position + 1024);
    // Window: out[j] sums R[pos + 128 i + j] x D[64 i + j] and
    // R[pos + 128 i + 96 + j] x D[64 i + 32 + j] for i = 0..7, 16-bit
    // products summed in 32 bits that wrap.
    std::uint32_t sums[32] = {};
    const std::int16_t* history = v + ring.position;
    for (int tap = 0; tap < 16; ++tap) {
        const std::int16_t* r = history + 128 * (tap / 2) + (tap % 2 ? 96 : 0);
        const std::int16_t* w = t.window[tap];
        for (int j = 0; j < 32; ++j) sums[j] += static_cast<std::uint32_t>(r[j] * w[j]);
    }
    for (int j = 0; j < 32; ++j) {
        const std::int32_t pcm = static_cast<std::int32_t>(sums[j]) >> 13;
        out[j * step] = static_cast<std::int16_t>(std::clamp(pcm, -32768, 32767));
    }
}
