// Polyphase synthesis filter bank: matrixing of each time slot into 64 values
// of the history, then the window over 16 of its 64-value steps.

#include <cmath>

#include "audio/l3_granule_parts.h"

namespace {

std::int16_t ToSample(float sum) {
    const float r = std::nearbyint(sum);   // ties to even
    if (r >= 32767.0f) return 32767;
    if (r <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(r);
}

}  // namespace

void L3Synthesize(const float (*slots)[32], L3ChannelState& state, std::int16_t* out, int stride) {
    const L3FloatTables& t = L3GetTables();
    for (int slot = 0; slot < 18; ++slot) {
        float s[32];
        for (int k = 0; k < 32; ++k) s[k] = L3Truncate(slots[slot][k]);
        state.vOffset = (state.vOffset - 64) & 1023;
        float* v = state.v + state.vOffset;
        for (int i = 0; i < 64; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 32; ++k) sum += t.matrix[i][k] * s[k];
            v[i] = sum;
            v[i + 1024] = sum;
        }
        // The window reads V at offset + 128 i + j and offset + 128 i + 96 + j.
        for (int j = 0; j < 32; ++j) {
            float sum = 0.0f;
            for (int i = 0; i < 8; ++i) {
                sum += v[128 * i + j] * t.synthWindow[64 * i + j];
                sum += v[128 * i + 96 + j] * t.synthWindow[64 * i + 32 + j];
            }
            *out = ToSample(sum);
            out += stride;
        }
    }
}
