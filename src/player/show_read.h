// Reading show files "kalid<n>" and "intro" from the program's folder (or the
// packed data file) into a ShowHeader, and freeing it again.
#pragma once

#include <cstdint>
#include <string>

#include "player/show_file.h"

struct FileStream;

// Show n >= 0 is "<program folder>kalid<n>", n < 0 the intro
// "<program folder>intro". Null when the file is missing, its version byte is
// not 0, it is truncated or inconsistent, or memory runs out; nothing stays
// allocated then, and `why` (when given) says what was wrong: ShowMissing
// when the file cannot be opened.
inline constexpr const char* ShowMissing = "missing";
ShowHeader* ShowReadFile(std::int32_t n, std::string* why = nullptr);
// The file name of show n: "<program folder>kalid<n>" or "<program folder>intro".
std::string ShowFileName(std::int32_t n);

// One record each from the stream's current position: 0, or -1 on a short
// read. ShowReadCaption also refuses a text length that is negative or passes
// the end of the stream, and ShowReadSlide frees the texts of its captions
// when one of them fails.
int ShowReadSound(FileStream* stream, SoundCue& cue);
int ShowReadCaption(FileStream* stream, Caption& caption);
int ShowReadSlide(FileStream* stream, Slide& slide);

// Stops the show's playback and the menu music, then frees every caption
// text, the slides and the header. Null does nothing.
void ShowFree(ShowHeader* show);
