// Concat (kind 0x9502): plays a list of sounds back to back; items and end
// markers may be appended while it plays (commands 840 to 842).
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

struct ConcatItem {
    Sound* sound = nullptr;
    std::int32_t owned = 0;
    std::int64_t start = 0;    // the item's first sample
    std::int64_t length = -1;  // negative: to the item's end
};

struct ConcatParams {
    ConcatItem first;
};

Sound* AudioNewConcat(const ConcatParams* params);
// 840 (b: a ConcatItem), 841 and 842 on a Concat.
std::intptr_t AudioConcatCommand(std::int32_t command, Sound* concat, std::intptr_t b);
