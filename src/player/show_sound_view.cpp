#include "player/show_sound_view.h"

namespace {

SndShowCue ViewOf(const SoundCue& c) {
    SndShowCue v;
    v.fileName = c.fileName;
    v.useShowDefaults = c.useShowDefaults;
    v.volume = c.volume;
    v.startOffset = c.startOffset;
    v.cropStart = c.cropStart;
    v.length = c.length;
    v.fadeIn = c.fadeIn;
    v.fadeOut = c.fadeOut;
    v.keepPlaying = c.keepPlaying;
    v.useShowDuck = c.useShowDuck;
    v.duckPercent = c.duckPercent;
    v.duckFadeDown = c.duckFadeDown;
    v.duckFadeUp = c.duckFadeUp;
    v.fileSeconds = c.fileSeconds;
    return v;
}

}  // namespace

void ShowFillSoundView(const ShowHeader& show, SndShowView& view) {
    view.soundOn = show.soundOn;
    view.fitSoundtrack = show.fitSoundtrack;
    view.loopSoundtrack = show.loopSoundtrack;
    view.trackVolume = show.trackVolume;
    view.duckPercent = show.duckPercent;
    view.duckFadeDown = show.duckFadeDown;
    view.duckFadeUp = show.duckFadeUp;
    view.slideVolume = show.slideVolume;
    view.slideFadeIn = show.slideFadeIn;
    view.slideFadeOut = show.slideFadeOut;
    view.skipBeforeMs = show.skipBeforeMs;
    view.skipEndedCues = show.skipEndedCues;
    view.singlePass = show.singlePass;
    view.cues.clear();
    for (std::int32_t i = 0; i < show.cueCount; ++i) view.cues.push_back(ViewOf(show.cues[i]));
    view.slides.clear();
    for (std::int32_t i = 0; i < show.slideCount; ++i) {
        const Slide& s = show.slides[i];
        SndShowSlide slide;
        slide.sound = ViewOf(s.sound);
        slide.duration = s.duration;
        slide.transitionMs = s.transitionMs;
        view.slides.push_back(std::move(slide));
    }
}
