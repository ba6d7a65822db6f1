// VolumeFader (kind 0x9505): multiplies its source by a volume envelope of
// points (256 = unity), linear between points; points may change while it
// plays (commands 820 to 825, each under the fader's mutex).
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

struct VolumeFaderParams {
    Sound* source = nullptr;
    std::int32_t flags = 0;  // bit 0: the node owns the source
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
};

struct VolumePoint {
    std::int64_t position = 0;
    std::int32_t volume = 256;
};

// A time in seconds and, where the command takes or gives one, a volume
// (1.0 = unity).
struct FaderPointRequest {
    double seconds = 0;
    double* volume = nullptr;
};

Sound* AudioNewVolumeFader(const VolumeFaderParams* params);
// Sets the volume at the request's time (0), or 1 when that time is
// already produced; -1 once the fader has ended.
std::int32_t AudioFaderSetPoint(Sound* fader, const FaderPointRequest* request);
// Removes the point at the time (0); 1 when that time is already produced,
// 2 when no point lies there; -1 once the fader has ended.
std::int32_t AudioFaderRemovePoint(Sound* fader, double seconds);
// Commands 820..825 on a fader; b and c as the command takes: 820 and 822 a
// FaderPointRequest, 821 a pointer to the time in seconds (double), 825 the
// index and a FaderPointRequest. -1 once the fader has ended.
std::intptr_t AudioFaderCommand(std::int32_t command, Sound* fader, std::intptr_t b, std::intptr_t c);
