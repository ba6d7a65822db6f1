// Mixer (kind 0x9500): sums inputs of one rate, each with a level (256 =
// unity), in 64-bit integers held to the 32-bit range. It ends with its
// shortest input, or at its end.
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

struct MixerInput {
    Sound* sound = nullptr;
    std::int32_t owned = 0;
    std::int64_t offset = 0;  // the input's position at mixer position 0
    std::int32_t level = 256;
};

struct MixerParams {
    std::int32_t count = 0;
    const MixerInput* inputs = nullptr;
    std::int64_t end = 0;        // in output samples; 0 or negative: endless
    std::int32_t channels = -1;  // below 1: the widest input's
};

Sound* AudioNewMixer(const MixerParams* params);

// One mixed sample from the sum of (sample >> 11) x level over the inputs.
constexpr std::int32_t MixHold(std::int64_t sum) {
    if (sum < -0x10000000) return INT32_MIN;
    if (sum >= 0x10000000) return INT32_MAX;
    return std::int32_t(sum * 8);
}
