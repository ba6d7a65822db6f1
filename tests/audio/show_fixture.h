// Cues and slides of a scheduler's show view for the scheduler tests.
#pragma once

#include <string>

#include "audio/show/show_view.h"

namespace audiotest {

// A cue of the file at full volume.
inline SndShowCue ShowCue(const std::string& file, double fileSeconds) {
    SndShowCue c;
    c.fileName = file;
    c.volume = 100;
    c.fileSeconds = fileSeconds;
    return c;
}

inline SndShowSlide ShowSlide(std::int32_t duration, std::int32_t transitionMs, SndShowCue sound = {}) {
    SndShowSlide s;
    s.duration = duration;
    s.transitionMs = transitionMs;
    s.sound = std::move(sound);
    return s;
}

}  // namespace audiotest
