// The show soundtrack scheduler in play: the MixSupplier of a show's root
// ComplexMixer, the factory of its items, the Sounds made for cues (file,
// crop, fades) and the ducking of the soundtrack under slide sounds. Runs
// inside the mixer's pump, under its mutex.
#pragma once

#include <cstdint>

#include "audio/graph/complex_mixer.h"
#include "audio/show/show_schedule.h"

// Builds the show's timetables before its root mixer is made; returns 0.
int SndScheduleShow(SndShowSchedule& schedule, SndShowView& show);
// Forgets the schedule's faders and frees the cue Sounds no mixer took;
// call once the root mixer is freed (freeing it still drops envelopes).
void SndUnscheduleShow(SndShowSchedule& schedule);

// The MixSupplier; user is the SndShowSchedule. 1 with an item, 2 with a
// time to ask again, 0 when the show has no more items.
std::int32_t SndSupplyShowItem(void* user, MixItem* item);
// The MixSoundFactory of every item; user is the SndShowCue, whose Sound is
// handed over and cleared. Returns 1.
std::int32_t SndTakeItemSound(void* user, Sound** sound);

// The playable Sound of one cue (the soundtrack cue's envelope is stored,
// a slide cue ducks the soundtrack), or null when its file cannot be opened.
Sound* SndMakeShowSound(SndShowSchedule& schedule, SndShowCue& cue, bool slideCue);

// Ducks every stored soundtrack envelope and its fader between a and b.
void SndDuckTracks(SndShowSchedule& schedule, std::int64_t a, std::int64_t b, std::int32_t duck, std::int64_t down,
                   std::int64_t up);
