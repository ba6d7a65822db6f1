// The show as the soundtrack scheduler sees it.
#pragma once

#include "audio/show/show_view.h"
#include "player/show_file.h"

// Fills the scheduler's view from a read show: the sound settings, the
// soundtrack cues and each slide's sound, duration and transition time. The
// cues' run-time fields start empty; the show clock is left alone.
void ShowFillSoundView(const ShowHeader& show, SndShowView& view);
