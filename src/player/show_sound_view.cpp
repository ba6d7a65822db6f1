#include "player/show_sound_view.h"

namespace {

SndShowCue ViewOf(const SoundCue& c) {
    SndShowCue v;
    static_cast<SndCueSettings&>(v) = c;
    v.fileName = c.fileName;
    return v;
}

}  // namespace

void ShowFillSoundView(const ShowHeader& show, SndShowView& view) {
    static_cast<SndShowSettings&>(view) = show;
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
