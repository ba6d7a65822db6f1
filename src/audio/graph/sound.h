// Sound: the plain interface of the audio engine over the sound record
// (sample_store.h): probing, opening and creating sounds, the control call,
// seeks and the helpers the node kinds share.
#pragma once

#include <cstdint>

#include "audio/graph/sample_store.h"

struct FileStream;

// ---- the plain interface -----------------------------------------------------

// The file type that scores best on the stream, or -1.
std::int16_t SndProbe(FileStream* stream);
// A file sound of type 82, 33 or 88 that owns the stream from now on; null
// on failure, the stream staying the caller's.
Sound* SndOpen(std::int16_t type, FileStream* stream);
Sound* SndCreate(std::int16_t type, const SoundFormat* format);
void SndGetFormat(const Sound* sound, SoundFormat* format);
std::int32_t SndFree(Sound* sound);
std::intptr_t SndControl(std::int16_t type, std::int32_t command, std::intptr_t a, std::intptr_t b,
                         std::intptr_t c);

void AudioFreeSound(Sound* sound);
// Hands the seek to the sound's kind: its result, or -1 for a sound that
// cannot seek.
std::int32_t AudioSeek(Sound* sound, const SeekRequest* request);
std::intptr_t AudioControl(std::int32_t command, std::intptr_t a, std::intptr_t b, std::intptr_t c);

// Helpers of the node kinds.
void SndCopyAttributes(const Sound* from, Sound* to);
SampleAccessor SndGetAccessor();
// Copies n samples of every channel of `to`, at toPos, from the same
// channel of `from` at fromPos (zeros where `from` has none stored).
void SndCopySamples(Sound* to, std::int64_t toPos, Sound* from, std::int64_t fromPos, std::int32_t n);
