// Resample (kind 0x9501): converts a sound to another rate by band-limited
// interpolation: each output sample is the input convolved with a
// Kaiser-windowed sinc low-pass read from a table with linear interpolation
// between its entries, in fixed point on 16-bit samples.
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

struct ResampleParams {
    Sound* source = nullptr;
    std::int32_t flags = 0;  // bit 0: the node owns the source
    std::int32_t rate = 44100;
    std::int32_t quality = 1;  // 0: the short filter (13 taps), else the long one (65)
};

Sound* AudioNewResample(const ResampleParams* params);

// The right wing of a filter: 256 entries per input sample, and the
// differences between neighbouring entries.
struct ResampleFilter {
    const std::int16_t* imp;
    const std::int16_t* dif;
    std::int32_t length;  // 1536 or 8192
    std::int32_t gainConstant;
};
const ResampleFilter& ResampleFilterFor(std::int32_t quality);
