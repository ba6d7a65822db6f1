// The scheduler's view filled from a read show.
#include "player/show_sound_view.h"

#include "player_fixture.h"

namespace {

using ShowSoundView = PlayerTest;

TEST_F(ShowSoundView, CarriesEverySoundField) {
    showbuilder::Show show = PlainShow(2);
    show.soundOn = 1, show.fitSoundtrack = 2, show.loopSoundtrack = 3, show.trackVolume = 4, show.duckPercent = 5;
    show.duckFadeDown = 6, show.duckFadeUp = 7, show.slideVolume = 8, show.slideFadeIn = 9, show.slideFadeOut = 10;
    show.skipBeforeMs = 11, show.skipEndedCues = 12, show.singlePass = 13;
    showbuilder::Cue cue{"track.mp3", 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34.5};
    show.cues = {cue, cue};
    show.cues[1].fileName = "second.mp3";
    show.slides[1].sound = cue;
    show.slides[1].sound.fileName = "slide.wav";
    show.slides[1].duration = 41, show.slides[1].transitionMs = 42;
    Save(0, show);
    ShowHeader* read = ShowReadFile(0);
    ASSERT_NE(read, nullptr);
    SndShowView view;
    ShowFillSoundView(*read, view);
    ShowFree(read);

    const std::int32_t settings[] = {view.soundOn,      view.fitSoundtrack, view.loopSoundtrack, view.trackVolume,
                                     view.duckPercent,  view.duckFadeDown,  view.duckFadeUp,     view.slideVolume,
                                     view.slideFadeIn,  view.slideFadeOut,  view.skipBeforeMs,   view.skipEndedCues,
                                     view.singlePass};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(settings[i], i + 1);
    ASSERT_EQ(view.cues.size(), 2u);
    EXPECT_EQ(view.cues[1].fileName, "second.mp3");
    const SndShowCue& c = view.slides[1].sound;
    EXPECT_EQ(c.fileName, "slide.wav");
    const std::int32_t fields[] = {c.useShowDefaults, c.volume,      c.startOffset,  c.cropStart,  c.length,
                                   c.fadeIn,          c.fadeOut,     c.keepPlaying,  c.useShowDuck, c.duckPercent,
                                   c.duckFadeDown,    c.duckFadeUp};
    const std::int32_t want[] = {21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(fields[i], want[i]) << i;
    EXPECT_EQ(c.fileSeconds, 34.5);
    EXPECT_EQ(c.end, 0);
    EXPECT_EQ(c.sound, nullptr);
    EXPECT_EQ(view.slides[1].duration, 41);
    EXPECT_EQ(view.slides[1].transitionMs, 42);
    EXPECT_TRUE(view.slides[0].sound.fileName.empty());
}

}  // namespace
