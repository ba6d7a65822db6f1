// The WAVE writer tap: attached to a Sound, it writes everything the sound
// produces into a RIFF/WAVE file (PCM at 16 bits, or 32 for 32-bit sounds)
// while the sound plays, and fills in the header's sizes when the sound
// ends. Consumers read and release the sound as before; the tap writes each
// block right after the sound's own pump produced it. A failed write ends the
// tap (the file is closed as it stands) and leaves the sound playing.
#pragma once

#include <cstdint>

#include "audio/graph/sample_store.h"

struct FileStream;

// Attaches a tap writing to `file` (which it owns from then on): 0, or -1
// when the sound is not of type 87, already has a tap, or the header cannot
// be written (the file then stays the caller's).
std::int32_t AudioAttachWaveTap(Sound* sound, FileStream* file);
// Ends the tap of a sound being freed: sizes filled in, file closed.
void AudioEndWaveTap(Sound* sound);
