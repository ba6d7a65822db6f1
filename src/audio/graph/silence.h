// Silence (kind 0x9503): zero samples for a length, or for ever.
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

struct SilenceParams {
    std::int64_t length = -1;  // in samples; -1 endless
    std::int32_t rate = 44100;
    std::int32_t channels = 2;
};

Sound* AudioNewSilence(const SilenceParams* params);
