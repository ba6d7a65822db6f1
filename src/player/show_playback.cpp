#include "player/show_playback.h"

#include <mutex>
#include <set>

#include "audio/show/show_sound.h"
#include "audio/graph/sound.h"
#include "audio/output/sound_stream.h"
#include "host/kernel/mm_timer.h"
#include "host/kernel/time.h"
#include "picture/bitmap.h"
#include "player/compose.h"
#include "player/launch_state.h"
#include "player/show_set.h"
#include "player/show_sound_view.h"
#include "player/viewer.h"
#include "transitions/base/animator.h"
#include "transitions/base/run.h"

namespace {

std::int32_t gPlayMode = 0;
std::int32_t gPaused = 0;
DWORD gPauseTick = 0;

// The shows whose soundtrack may be refilled. A refill holds the lock for its
// whole run, so a stop that takes it after killing the timer knows that no
// refill runs, even when the timer could only be armed without the
// synchronous kill and a late tick still arrives.
std::mutex gRefillLock;
std::set<const ShowHeader*> gLiveShows;

const Slide* SlideAtIndex() {
    if (!CurrentShow || SlideIndex < 0 || SlideIndex >= CurrentShow->slideCount) return nullptr;
    return &CurrentShow->slides[SlideIndex];
}

// The next tick count after the current one (a busy-wait on the tick).
DWORD NextTick() {
    const DWORD start = GetTickCount();
    DWORD now = start;
    while (now == start) now = GetTickCount();
    return now;
}

void SetShowClocks(ShowSoundtrack& s, DWORD value) {
    s.view.showClock = value;
    s.showClock = value;
}

}  // namespace

std::int32_t ShowGetPlayMode() { return gPlayMode; }

void ShowStart(ViewerState* viewer, std::int32_t mode) {
    if (!CurrentShow) return;
    ShowStopPlayback(CurrentShow);
    gPlayMode = mode;
    if (viewer->prepared) BitDestroy(viewer->prepared);
    viewer->prepared = ShowComposeSlide(CurrentShow, -1, 4, 3, CurrentShowNumber == -1 ? -1 : 1);
    viewer->slideName[0] = '\0';  // the title picture has no picture file
    viewer->slideClock = std::int32_t(GetTickCount());
    viewer->ssDelay = 100;
    viewer->nextTransId = viewer->followTransId = 1;
    viewer->nextTransMs = viewer->followTransMs = 0;
    viewer->curDuration = 0;
    SlideIndex = 0;
    viewer->firstSlide = 1;
    viewer->ssPause = 0;
    gPaused = 0;
    ShowStartPlayback(CurrentShow);
}

const char* ShowGetSlideName() {
    const Slide* s = SlideAtIndex();
    return s ? s->pictureName : "";
}

std::int32_t ShowGetSlideDuration() {
    if (!CurrentShow) return 1000;
    const Slide* s = SlideAtIndex();
    return s ? s->duration : 0;
}

std::int32_t ShowGetSlideTransition() {
    const Slide* s = SlideAtIndex();
    return s ? s->transitionId : 1;
}

std::int32_t ShowGetSlideTransitionTime() {
    if (!CurrentShow) return 1000;
    const Slide* s = SlideAtIndex();
    return s ? s->transitionMs : 0;
}

std::int32_t ShowIsAtEnd() { return !CurrentShow || SlideIndex >= CurrentShow->slideCount + 1 ? 1 : 0; }

void ShowStepSlide(std::int32_t n) {
    SlideIndex += n;
    while (SlideIndex < 0) {
        if (!CurrentShow || CurrentShow->slideCount <= 0) {
            SlideIndex = 0;
            return;
        }
        SlideIndex += CurrentShow->slideCount;
    }
    if (!CurrentShow || CurrentShow->slideCount <= 0) return;
    while (SlideIndex >= CurrentShow->slideCount + 2) SlideIndex -= CurrentShow->slideCount;
}

bool ShowSoundAllowed() {
    return !(Launch.saverMode && !Launch.passwordMode && !SoundInSaver && Launch.windowArg == 0);
}

bool ShowSoundOutputAllowed() {
    return (!Launch.saverMode || Launch.passwordMode || SoundInSaver) && Launch.windowArg == 0;
}

UINT ShowStartPlayback(ShowHeader* show) {
    if (!show || !ShowSoundAllowed()) return 0;
    ShowStopPlayback(show);
    auto* s = new ShowSoundtrack;
    show->soundtrack = s;
    ShowFillSoundView(*show, s->view);
    SndScheduleShow(s->schedule, s->view);
    std::int64_t lengthMs = 0;
    for (std::int32_t i = 0; i < show->slideCount; ++i)
        lengthMs += std::int64_t(show->slides[i].duration) + show->slides[i].transitionMs;
    s->params = ComplexMixerParams{};
    s->params.kind = std::int16_t(SndKindComplexMixer);
    s->params.rate = 44100;
    s->params.channels = 2;
    s->params.supplier = SndSupplyShowItem;
    s->params.supplierUser = &s->schedule;
    s->params.padToLength = 1;
    s->params.length = double(lengthMs) * 0.001;
    s->stream.sound = AudioNewComplexMixer(&s->params);
    if (s->stream.sound) {
        SoundFormat format;
        SndGetFormat(s->stream.sound, &format);
        SndStreamOpen(s->stream, Launch.splashWindow, format.channels, format.rate);
        if (s->stream.output) {
            SetShowClocks(*s, GetTickCount());
            SndStreamPrime(s->stream);
        }
    }
    SetShowClocks(*s, GetTickCount());
    {
        std::lock_guard<std::mutex> lock(gRefillLock);
        gLiveShows.insert(show);
    }
    const DWORD_PTR user = reinterpret_cast<DWORD_PTR>(show);
    s->timerId = timeSetEvent(20, 5, ShowSoundTimerProc, user, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    if (s->timerId == 0) s->timerId = timeSetEvent(20, 5, ShowSoundTimerProc, user, TIME_PERIODIC);
    s->timerOn = 1;
    return s->timerId;
}

void ShowResumeSound(ShowHeader* show) {
    if (!ShowSoundOutputAllowed() || !show || !show->soundtrack) return;
    ShowSoundtrack& s = *show->soundtrack;
    if (!s.stream.output || !s.stream.sound) return;
    OutPlay(s.stream.output);
    SetShowClocks(s, GetTickCount() - 100);
}

void ShowPumpSound(ShowHeader* show) {
    std::lock_guard<std::mutex> lock(gRefillLock);
    if (!ShowSoundAllowed() || gLiveShows.count(show) == 0) return;
    ShowSoundtrack* s = show->soundtrack;
    if (!s || !s->stream.sound || !s->stream.output) return;
    SndStreamRefill(s->stream);
}

void ShowSoundTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    ShowPumpSound(reinterpret_cast<ShowHeader*>(user));
}

void ShowStopPlayback(ShowHeader* show) {
    if (!show || !show->soundtrack) return;
    ShowSoundtrack* s = show->soundtrack;
    if (s->timerOn) {
        timeKillEvent(s->timerId);
        s->timerOn = 0;
    }
    {
        std::lock_guard<std::mutex> lock(gRefillLock);
        gLiveShows.erase(show);
    }
    SndStreamClose(s->stream);
    if (s->stream.sound) {
        SndFree(s->stream.sound);
        s->stream.sound = nullptr;
    }
    SndUnscheduleShow(s->schedule);
    delete s;
    show->soundtrack = nullptr;
}

void ShowPause(ViewerState* viewer) {
    if (!CurrentShow || gPaused) return;
    gPauseTick = NextTick();
    if (viewer->running && viewer->run && viewer->run->animator) AnimPause(viewer->run->animator);
    if (CurrentShow->soundtrack && CurrentShow->soundtrack->stream.output) OutPause(CurrentShow->soundtrack->stream.output);
    viewer->ssPause = 1;
    gPaused = 1;
}

void ShowResume(ViewerState* viewer) {
    if (!CurrentShow || !gPaused) return;
    const DWORD p = NextTick() - gPauseTick;
    if (ShowSoundtrack* s = CurrentShow->soundtrack) {
        s->view.showClock += p;
        s->showClock += p;
    }
    ViewDelayBy(viewer, p);
    if (viewer->running && viewer->run && viewer->run->animator) AnimResume(viewer->run->animator);
    if (CurrentShow->soundtrack && CurrentShow->soundtrack->stream.output) OutPlay(CurrentShow->soundtrack->stream.output);
    viewer->ssPause = 0;
    gPaused = 0;
}

std::int32_t ShowIsPaused() { return CurrentShow && gPaused ? 1 : 0; }
