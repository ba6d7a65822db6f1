// What the soundtrack scheduler reads of a show: its sound settings, its
// soundtrack cues and each slide's sound and timing. The settings' field
// lists are defined here once: the player's show file holds them as they are
// read from disk, and fills the view from it, so the audio engine does not
// depend on the player; the cues' `end` and `sound` are the scheduler's
// run-time fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct Sound;

// A sound of the soundtrack or of one slide, as the show states it.
struct SndCueSettings {
    std::int32_t useShowDefaults = 0;
    std::int32_t volume = 0;       // percent
    std::int32_t startOffset = 0;  // ms
    std::int32_t cropStart = 0;    // ms; negative delays the start instead
    std::int32_t length = 0;       // ms; 0 or below: the file's length minus this
    std::int32_t fadeIn = 0;       // ms
    std::int32_t fadeOut = 0;      // ms
    std::int32_t keepPlaying = 0;
    std::int32_t useShowDuck = 0;
    std::int32_t duckPercent = 0;
    std::int32_t duckFadeDown = 0;  // ms
    std::int32_t duckFadeUp = 0;    // ms
    double fileSeconds = 0;         // the file's length as the show states it
};

struct SndShowCue : SndCueSettings {
    std::string fileName;  // empty: no sound
    // Run-time: the playing time after which the cue is cut (0: not cut),
    // and the Sound made for it until the mixer takes it.
    std::int64_t end = 0;
    Sound* sound = nullptr;
};

struct SndShowSlide {
    SndShowCue sound;
    std::int32_t duration = 0;      // ms
    std::int32_t transitionMs = 0;  // ms
};

// The show's sound settings.
struct SndShowSettings {
    std::int32_t soundOn = 0;
    std::int32_t fitSoundtrack = 0;
    std::int32_t loopSoundtrack = 0;
    std::int32_t trackVolume = 0;  // percent
    std::int32_t duckPercent = 0;
    std::int32_t duckFadeDown = 0;  // ms
    std::int32_t duckFadeUp = 0;    // ms
    std::int32_t slideVolume = 0;   // percent
    std::int32_t slideFadeIn = 0;   // ms
    std::int32_t slideFadeOut = 0;  // ms
    std::int32_t skipBeforeMs = 0;
    std::int32_t skipEndedCues = 0;
    std::int32_t singlePass = 0;
};

struct SndShowView : SndShowSettings {
    std::vector<SndShowCue> cues;  // the soundtrack, in file order
    std::vector<SndShowSlide> slides;
    // The tick count at which show time 0 lies; the player moves it over
    // pauses while the mixer's pump reads it.
    std::atomic<std::uint32_t> showClock{0};
};
