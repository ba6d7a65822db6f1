// Playback of a show: its start from the first slide, the slide getters the
// show timer reads, the play mode, and the soundtrack (a ComplexMixer fed by
// the show's scheduler, written to a DirectSound output from a 20 ms
// multimedia timer) with pause and resume.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/graph/complex_mixer.h"
#include "audio/output/output.h"
#include "audio/show/show_schedule.h"
#include "audio/show/show_view.h"
#include "audio/output/sound_stream.h"
#include "host/base.h"

struct ShowHeader;
struct ViewerState;

// The run-time soundtrack of one show. The refill timer shares it with the
// user-interface thread without a lock; stopping kills the timer and then
// waits for a refill in progress before anything is freed.
struct ShowSoundtrack {
    SndShowView view;  // its showClock is the mixer's show clock
    SndShowSchedule schedule;
    ComplexMixerParams params;
    SoundStream stream;  // the ComplexMixer root on its output
    std::atomic<std::uint32_t> showClock{0};  // the player's show clock
    std::int32_t timerOn = 0;
    UINT timerId = 0;
};

// 0 one show then the menu, 1 all shows then the menu, 2 loop all shows.
std::int32_t ShowGetPlayMode();

// Starts CurrentShow from its beginning in the viewer: its black title
// picture prepared, the schedule reset and the soundtrack built and primed.
// Nothing without a current show.
void ShowStart(ViewerState* viewer, std::int32_t mode);

// The slide at SlideIndex of CurrentShow.
const char* ShowGetSlideName();
std::int32_t ShowGetSlideDuration();
std::int32_t ShowGetSlideTransition();
std::int32_t ShowGetSlideTransitionTime();
std::int32_t ShowIsAtEnd();
void ShowStepSlide(std::int32_t n);

// Whether the soundtrack is built, and whether its output may sound.
bool ShowSoundAllowed();
bool ShowSoundOutputAllowed();

// Builds and primes the soundtrack and arms the refill timer; the timer id
// (0 when none could be made). Nothing when the soundtrack is not allowed.
UINT ShowStartPlayback(ShowHeader* show);
// Starts the output and sets both show clocks to now - 100.
void ShowResumeSound(ShowHeader* show);
// Refills the output (on the timer thread).
void ShowPumpSound(ShowHeader* show);
void ShowSoundTimerProc(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
// Stops the show's soundtrack and frees what its playback holds; never while
// a refill runs. Nothing for a null show.
void ShowStopPlayback(ShowHeader* show);

// Pause and resume of the show in the viewer: the running transition, the
// output, both show clocks and the viewer's due offset.
void ShowPause(ViewerState* viewer);
void ShowResume(ViewerState* viewer);
// 1 when a show is loaded and playback is paused.
std::int32_t ShowIsPaused();
