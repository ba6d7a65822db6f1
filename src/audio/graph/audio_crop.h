// AudioCrop (kind 0x9506): plays its source from a start position to an end
// position (exclusive), seeking the source to the start first. Output
// position p is source position start + p.
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

// An end beyond any sound: to the source's end.
inline constexpr std::int64_t CropToEnd = 1000000000000000000LL;

struct AudioCropParams {
    Sound* source = nullptr;
    std::int32_t flags = 0;  // bit 0: the node owns the source
    double startSeconds = 0;
    double endSeconds = 0;
    std::int64_t start = 0;
    std::int64_t end = CropToEnd;
    std::int32_t usePositions = 1;  // zero: the seconds at the source's rate
};

Sound* AudioNewCrop(const AudioCropParams* params);
