// A sound played on an output: the output is primed with as many blocks as
// fit, then refilled block by block (from a timer) while the sound
// produces; what is written is released from the sound. Shared by the show's
// soundtrack and the menu music.
#pragma once

#include <cstdint>

#include "host/base.h"

struct OutputHandle;
struct Sound;

// Frames per block.
inline constexpr std::int32_t SoundBlockFrames = 2048;

struct SoundStream {
    Sound* sound = nullptr;
    OutputHandle* output = nullptr;
    std::int64_t framesWritten = 0;
};

// A fresh DirectSound output of the given format on the window, kept in
// the stream (null when none could be made); nothing is written yet.
void SndStreamOpen(SoundStream& stream, HWND window, std::int32_t channels, std::int32_t rate);
// Writes blocks while a whole one fits and the sound has more.
void SndStreamPrime(SoundStream& stream);
// Writes blocks while a whole one fits and the output has not finished,
// releasing what is written; true once every frame of the ended sound is
// written, the output's end then being marked.
bool SndStreamRefill(SoundStream& stream);
// Stops, closes and frees the output.
void SndStreamClose(SoundStream& stream);
