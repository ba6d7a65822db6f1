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
    // By output j: the window coefficients D[64 i + j] and D[64 i + 32 + j]
    // (i = 0..7) in turn, 1.0 = 16384, with the signs of those that meet the
    // sign-reversed history values turned.
    std::int16_t window[32][16];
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
                    window[j][2 * i] = j >= 17 ? static_cast<std::int16_t>(-even) : even;
                    window[j][2 * i + 1] = j == 0 ? static_cast<std::int16_t>(-odd) : odd;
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
    std::int16_t* v = ring.values[channel];
    std::int16_t* at = v + ring.position;
    for (int i = 0; i < 16; ++i) at[i] = x[i];
    at[16] = 0;
    for (int i = 1; i < 16; ++i) at[16 + i] = x[16 - i];
    at[32] = x[0];
    for (int i = 0; i < 15; ++i) at[33 + i] = x[16 + i];
    for (int i = 0; i < 16; ++i) at[48 + i] = x[31 - i];
    // Window: 16 products of 16 bits per output, summed in 32 bits that wrap.
    for (int j = 0; j < 32; ++j) {
        std::uint32_t sum = 0;
        for (int i = 0; i < 8; ++i) {
            const int near = (ring.position + 128 * i + j) & 1023;
            const int far = (ring.position + 128 * i + 96 + j) & 1023;
            sum += static_cast<std::uint32_t>(v[near] * t.window[j][2 * i]);
            sum += static_cast<std::uint32_t>(v[far] * t.window[j][2 * i + 1]);
        }
        const std::int32_t pcm = static_cast<std::int32_t>(sum) >> 13;
        out[j * step] = static_cast<std::int16_t>(std::clamp(pcm, -32768, 32767));
    }
}
