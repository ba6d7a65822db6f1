// Show playback in the viewer on the virtual clock: the schedule of slides
// and transitions, the end of a show, the soundtrack's mixer and output,
// pause and resume, and the timing and choice of each transition.
#include <gtest/gtest.h>

#include <vector>

#include "transitions/base/registry.h"
#include "transitions/base/run.h"
#include "viewer_fixture.h"

namespace {

class ShowPlayback : public ViewerTest {};

TEST_F(ShowPlayback, ThreeSlidesFollowTheSchedule) {
    Save(0, Slides(3, 3000, 1000));
    Load(0);
    Play(0);
    std::vector<DWORD> shown;  // tick counts of every picture handed over
    const Bitmap* last = v->current;
    DWORD c = 0;
    DWORD end = 0;
    for (int i = 0; i < 400 && SlideshowViewer; ++i) {
        Ticks(50);
        if (v->current != last) {
            last = v->current;
            shown.push_back(Now());
        }
        if (c == 0 && !v->firstSlide) c = DWORD(v->slideClock);
        if (!SlideshowViewer) end = Now();
    }
    ASSERT_NE(c, 0u);
    // The title picture, slide 0 at the first-slide actions, then the rest.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[1], c);
    EXPECT_EQ(shown[2], c + 3100);
    EXPECT_EQ(shown[3], c + 7100);
    EXPECT_EQ(shown[4], c + 11100);
    // The end waits for the last transition; the menu cannot be built, so
    // slideshow mode ends and the viewer keeps its picture.
    EXPECT_GE(end, c + 12100);
    EXPECT_LT(end, c + 12200);
    EXPECT_EQ(CurrentShowNumber, 0);
}

TEST_F(ShowPlayback, PlayAllEndsTheProgramWithoutMenuOrLoop) {
    showbuilder::Show show = Slides(1, 200, 0);
    show.lastShowNumber = 1;
    Save(0, show);
    Save(1, Slides(1, 200, 0));
    Load(0);
    Play(2);
    Ticks(3000);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(ShowPlayback, UnreadableShowsAreSkippedOnceAndNoneEndsTheProgram) {
    showbuilder::Show show = Slides(1, 200, 0);
    show.lastShowNumber = 2;
    show.loopSet = 1;
    Save(0, show);
    Load(0);
    std::remove((dir.prefix() + "kalid0").c_str());  // now no show of the set can be read
    Play(2);
    Ticks(2000);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(CurrentShow, nullptr);
}

TEST_F(ShowPlayback, LoopingSkipsAnUnreadableShow) {
    showbuilder::Show show = Slides(1, 300, 0);
    show.lastShowNumber = 2;
    show.loopSet = 1;
    Save(0, show);
    showbuilder::Show last = Slides(1, 300, 0);
    last.loopSet = 1;  // the ending show's flag decides
    Save(2, last);  // show 1 is missing
    Load(0);
    Play(2);
    std::vector<std::int32_t> played;
    for (int i = 0; i < 60; ++i) {
        Ticks(50);
        if (CurrentShow && (played.empty() || played.back() != CurrentShowNumber)) played.push_back(CurrentShowNumber);
    }
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(played[0], 0);
    EXPECT_EQ(played[1], 2);
    EXPECT_EQ(played[2], 0);
}

TEST_F(ShowPlayback, WithoutTransitionsTheFirstDuePictureStartsTheSound) {
    Save(0, Slides(2, 1000, 500));
    Load(0);
    v->fade = -1;
    Play(0);
    Ticks(200);
    EXPECT_EQ(v->transitionsOn, 0);
    EXPECT_EQ(v->firstSlide, 0);
    ASSERT_NE(CurrentShow->soundtrack, nullptr);
    EXPECT_EQ(CurrentShow->soundtrack->showClock, DWORD(v->slideClock) - 100);
    EXPECT_EQ(v->oldFrame, nullptr);
    EXPECT_EQ(v->newFrame, nullptr);
}

TEST_F(ShowPlayback, MixerLengthIsTheSumOfDurationsAndTransitions) {
    Save(0, Slides(10, 3000, 1000));
    Load(0);
    ShowStartPlayback(CurrentShow);
    ASSERT_NE(CurrentShow->soundtrack, nullptr);
    EXPECT_DOUBLE_EQ(CurrentShow->soundtrack->params.length, 40.0);
    EXPECT_NE(CurrentShow->soundtrack->stream.sound, nullptr);
    EXPECT_NE(CurrentShow->soundtrack->stream.output, nullptr);
    EXPECT_EQ(CurrentShow->soundtrack->timerOn, 1);
    ShowStopPlayback(CurrentShow);
    EXPECT_EQ(CurrentShow->soundtrack, nullptr);
}

TEST_F(ShowPlayback, SaverModesDecideWhetherTheSoundtrackIsBuiltAndHeard) {
    Save(0, Slides(2, 3000, 1000));
    Load(0);
    Launch.saverMode = 1;
    EXPECT_EQ(ShowStartPlayback(CurrentShow), 0u);
    EXPECT_EQ(CurrentShow->soundtrack, nullptr);  // full screen without sound: nothing at all

    // The program sets its launch state once, before any timer; this test
    // changes it with the soundtrack prepared, so no refill timer may run and
    // read it meanwhile: both timer creations fail.
    host::KernelAddFault(host::KernelFault::TimerCreation, 0, 2);
    Launch.windowArg = 1234;  // a preview prepares the soundtrack but stays silent
    EXPECT_EQ(ShowStartPlayback(CurrentShow), 0u);
    host::KernelClearFaults();
    ASSERT_NE(CurrentShow->soundtrack, nullptr);
    const std::uint32_t before = CurrentShow->soundtrack->showClock;
    host::ClockAdvance(500);
    ShowResumeSound(CurrentShow);
    EXPECT_EQ(CurrentShow->soundtrack->showClock, before);

    Launch.windowArg = 0;
    Launch.passwordMode = 1;
    ShowResumeSound(CurrentShow);
    EXPECT_EQ(CurrentShow->soundtrack->showClock, Now() - 100);
    ShowStopPlayback(CurrentShow);
}

TEST_F(ShowPlayback, StoppingWaitsForARefillEvenWithoutSynchronousKill) {
    Save(0, Slides(2, 3000, 1000));
    Load(0);
    // The first timer cannot be made, so the refill timer falls back to the
    // asynchronous kill; stopping must still never free under a refill.
    host::KernelAddFault(host::KernelFault::TimerCreation, 0, 1);
    for (int round = 0; round < 20; ++round) {
        ASSERT_NE(ShowStartPlayback(CurrentShow), 0u);
        host::ClockAdvance(45);
        ShowStopPlayback(CurrentShow);
        host::KernelAddFault(host::KernelFault::TimerCreation, 0, 1);
    }
    host::KernelClearFaults();
    host::ClockAdvance(100);  // late ticks of killed timers find nothing
    EXPECT_EQ(CurrentShow->soundtrack, nullptr);
}

TEST_F(ShowPlayback, PauseMovesTheClocksAndTheDueOffset) {
    Save(0, Slides(3, 3000, 1000));
    Load(0);
    Play(0);
    Ticks(1000);
    ASSERT_EQ(v->firstSlide, 0);
    ShowSoundtrack* s = CurrentShow->soundtrack;
    ASSERT_NE(s, nullptr);
    const std::uint32_t clock0 = s->showClock, view0 = s->view.showClock;
    const std::int32_t delay0 = v->ssDelay;
    const DWORD pressed = Now();
    SendMessageA(v->hwnd, WM_KEYDOWN, VK_PAUSE, 0);
    EXPECT_EQ(ShowIsPaused(), 1);
    ShowPause(v);  // a second pause does nothing
    host::ClockAdvance(5000 - (Now() - pressed));
    SendMessageA(v->hwnd, WM_KEYDOWN, VK_PAUSE, 0);
    EXPECT_EQ(ShowIsPaused(), 0);
    ShowResume(v);  // nor does a resume while playing
    // The pause began one tick after the first key and ended one tick after
    // the second, 5 s later: both clocks and the due offset moved by 5 s.
    EXPECT_EQ(s->showClock - clock0, 5000u);
    EXPECT_EQ(s->view.showClock - view0, 5000u);
    EXPECT_EQ(v->ssDelay - delay0, 5000);
}

TEST_F(ShowPlayback, ALatePictureShortensItsTransition) {
    Bitmap* first = Picture(40, 30);
    ViewSetPicture(v, first, "a");
    v->ssActive = 1;
    v->slideClock = std::int32_t(Now()) - 10300;  // due at 10,000 ms, installed at 10,300 ms
    v->ssDelay = 10000;
    v->nextTransId = 171;
    v->nextTransMs = 1000;
    ASSERT_EQ(ViewStartTransition(v), 1);
    ViewSetPicture(v, Picture(40, 30), "b");
    ViewEndTransition(v);
    v->slideClock = std::int32_t(Now()) - 10300;
    v->ssDelay = 10000;
    v->nextTransMs = 1000;
    ASSERT_EQ(ViewStartTransition(v), 1);
    EXPECT_EQ(v->nextTransMs, 700);
    EXPECT_EQ(v->ssDelay, 11000);
    ASSERT_NE(v->run, nullptr);
    EXPECT_EQ(v->run->animator->duration, 700);
    ViewEndTransition(v);
    v->ssActive = 0;
}

TEST_F(ShowPlayback, TheChoiceOfEntryByLatenessAndTimeLeft) {
    const TransitionRegistry* reg = TransRegistry();
    const std::int32_t cut = TransEntryIndexOfId(reg, 1), blend = TransEntryIndexOfId(reg, 171);
    const std::int32_t radar = TransEntryIndexOfId(reg, 126), radar2 = TransEntryIndexOfId(reg, 15);
    ASSERT_GE(cut, 0);
    ASSERT_GE(blend, 0);
    ASSERT_GE(radar, 0);
    ASSERT_GE(radar2, 0);
    v->slideClock = 5;
    struct Case {
        std::int32_t id, late, remaining;
        bool allowCut;
        std::int32_t entry;
    };
    const Case cases[] = {
        {171, 951, 49, true, cut},     // more than 950 ms late for a 1000 ms transition
        {171, 950, 50, true, blend},   // 50 ms left keeps the transition
        {171, 0, 10, true, blend},     // not late: no cut
        {171, 951, 49, false, blend},  // the retry after a failed start
        {126, 0, 400, true, blend},    // a radar wipe with 400 ms left
        {126, 0, 401, true, radar},
        {15, 0, 200, true, blend},
        {15, 0, 1000, true, radar2},
        {9999, 0, 1000, true, reg->count},  // no such id: a random choice
    };
    for (const Case& c : cases) {
        v->nextTransId = c.id;
        EXPECT_EQ(ViewTransitionEntry(v, c.late, c.remaining, c.allowCut), c.entry) << c.id << " " << c.remaining;
    }
    v->slideClock = 0;  // before any slide clock nothing is late
    v->nextTransId = 171;
    EXPECT_EQ(ViewTransitionEntry(v, 951, 10, true), blend);
}

TEST_F(ShowPlayback, FadeOnceMakesEveryLaterTransitionTheCrossFade) {
    ViewSetPicture(v, Picture(40, 30), "a");
    v->fade = 1;
    v->nextTransId = 9999;
    v->nextTransMs = 500;
    v->ssDelay = 0;
    v->slideClock = std::int32_t(Now());
    ASSERT_EQ(ViewStartTransition(v), 1);
    ViewEndTransition(v);
    v->fade = 0;
    const TransitionRegistry* reg = TransRegistry();
    for (std::int32_t i = 0; i < reg->count; ++i)
        EXPECT_EQ(TransEntryIsEnabled(reg, i), reg->entries[i].id == 171 ? 1 : 0) << i;
    // Runs started by index would ignore the flags: the choice itself keeps
    // to the cross-fade, except for the cut of a late picture.
    const std::int32_t blend = TransEntryIndexOfId(reg, 171);
    for (std::int32_t id : {1, 126, 9999}) {
        v->nextTransId = id;
        EXPECT_EQ(ViewTransitionEntry(v, 0, 1000, true), blend) << id;
    }
    EXPECT_EQ(ViewTransitionEntry(v, 951, 10, true), TransEntryIndexOfId(reg, 1));
    v->fade = -1;
    EXPECT_EQ(ViewStartTransition(v), 0);
    EXPECT_EQ(v->transitionsOn, 0);
}

TEST_F(ShowPlayback, TheFirstPictureComesFromABlackFrameAndTheOldStaysInPlace) {
    ViewSetPicture(v, Picture(40, 30), "a");  // 4:3
    v->slideClock = std::int32_t(Now());
    ASSERT_EQ(ViewStartTransition(v), 1);
    ASSERT_NE(v->oldFrame, nullptr);
    EXPECT_EQ(v->oldFrame->width, 40);
    EXPECT_EQ(v->oldFrame->height, 30);
    ViewEndTransition(v);
    ViewSetPicture(v, Picture(64, 36), "b");  // 16:9, wider and less high
    ASSERT_EQ(ViewStartTransition(v), 1);
    EXPECT_EQ(v->newFrame->width, 64);
    EXPECT_EQ(v->newFrame->height, 36);
    // The 40 x 30 picture, centred before in the 400 x 300 client area, stays
    // where it was inside the common frame, which is centred too.
    EXPECT_EQ(v->oldFrame->width, 64);
    EXPECT_EQ(v->oldFrame->pictureLeft, 12);
    EXPECT_EQ(v->oldFrame->pictureTop, 3);
    ViewEndTransition(v);
    EXPECT_EQ(v->oldFrame, nullptr);
}

// Slide 0 of three with its duration or its transition time at either end
// of 32 bits; the others show for 1000 ms with 200 ms transitions. The sums
// of the schedule neither overflow nor wrap: a time of 0x7FFFFFFF ms holds
// the show for that long, one of -2^31 ms is due at once.
class ExtremeTimes : public ShowPlayback {
protected:
    void Start(std::int32_t duration, std::int32_t transitionMs) {
        showbuilder::Show show = Slides(3, 1000, 200);
        show.slides[0].duration = duration;
        show.slides[0].transitionMs = transitionMs;
        Save(0, show);
        Load(0);
        Play(0);
    }
    // Ticks until the show ends or `ms` have passed; the pictures handed over.
    int Handovers(int ms) {
        for (int t = 0; t < ms && SlideshowViewer; t += 50) {
            const Bitmap* before = v->current;
            Ticks(50);
            if (v->current != before) ++shown;
        }
        return shown;
    }
    int shown = 0;
};

TEST_F(ExtremeTimes, ALongestSlideHoldsUntilTheClockHasCountedItsDuration) {
    Start(INT32_MAX, 200);
    EXPECT_EQ(Handovers(5000), 2);  // the title picture and slide 0
    EXPECT_EQ(v->ssDelay, INT32_MAX);
    ASSERT_NE(v->prepared, nullptr);
    // 0x7FFFFFFF ms after the slide clock less 100 ms, slide 1 is not yet due.
    v->slideClock = std::int32_t(Now() - DWORD(INT32_MAX) + 100);
    EXPECT_EQ(Handovers(50), 2);
    EXPECT_LT(ViewLateness(v), 0);
    EXPECT_EQ(Handovers(100), 3);
}

TEST_F(ExtremeTimes, ALongestTransitionRunsForTheLongestTimeLeft) {
    Start(1000, INT32_MAX);
    EXPECT_EQ(Handovers(5000), 3);  // slide 1 came in at 1100 ms and its transition runs on
    ASSERT_EQ(v->running, 1);
    EXPECT_EQ(v->ssDelay, INT32_MAX);
    EXPECT_GE(v->run->animator->duration, INT32_MAX - 5000);
}

TEST_F(ExtremeTimes, NegativeExtremesAreDueAtOnceAndTheShowEnds) {
    for (const auto& [duration, transitionMs] : {std::pair{INT32_MIN, 200}, std::pair{1000, INT32_MIN}}) {
        SCOPED_TRACE(duration);
        shown = 0;
        Start(duration, transitionMs);
        // The title, three slides and the black end picture, then the end.
        EXPECT_EQ(Handovers(10000), 5);
        EXPECT_EQ(SlideshowViewer, nullptr);
    }
}

}  // namespace
