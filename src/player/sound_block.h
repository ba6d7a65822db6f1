// One block of a sound written to an output, shared by the soundtrack and
// the menu music.
#pragma once

#include <cstdint>

struct OutputHandle;
struct Sound;

// Frames per block.
inline constexpr std::int32_t SoundBlockFrames = 2048;

// Writes the next block (at most SoundBlockFrames 16-bit stereo frames from
// framesWritten on) of the sound to the output and moves framesWritten on;
// when the sound has not ended and has produced less than a block, pumps it
// once instead. False when a pump made no progress or nothing was left.
bool SoundWriteBlock(Sound* sound, OutputHandle* output, std::int64_t& framesWritten);

// The sound has ended and every frame it produced is written.
bool SoundAllWritten(const Sound* sound, std::int64_t framesWritten);
