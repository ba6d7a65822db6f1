// Recording a headless run: what the screen showed, what the sound outputs
// played and which slides came when, on the host clock's time line (the
// virtual clock makes it exact and independent of the machine's speed).
//
// Into the recording folder go:
// - "screen_<ms>.ppm": the primary monitor every 100 ms, each time its
//   pixels changed since the previous snapshot (<ms>: 7 digits);
// - "audio.wav": every sound output mixed on the time line, 44,100 Hz,
//   stereo, 16 bits, from the recording's start;
// - "slides.log": the time in ms and the line, for every line the program
//   notes (host/desktop/run_note.h); the player notes each slide change:
//   show, slide, picture, transition asked, transition run, its duration in
//   ms.
//
// A recording may also stop the run at a time (the files are finished and
// the program is asked to end, with 0, as on a quit of its own) and feed timed input events from a file, one a
// line: "<ms> key <virtual key> down|up", "<ms> move <x> <y>",
// "<ms> button left|right|middle down|up", "<ms> wheel <delta>",
// "<ms> click <x> <y>" (the cursor moved to (x, y) of the top window's shown
// part, its client area when it has a caption, and the left button pressed
// and released there), "<ms> close" (the user closes the top window),
// "<ms> save <path>" (the next save dialog, which headless has none to show,
// answers the path, the rest of the line); '#' starts a comment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/kernel/clock.h"

namespace host::headless {

struct RecordingSetup {
    std::filesystem::path folder;     // empty: no files are written
    std::int64_t stopMs = -1;         // -1: the run is not stopped
    std::filesystem::path inputFile;  // empty: no input events
};

// From KALIDOR_RECORD, KALIDOR_STOP_MS and KALIDOR_INPUT.
RecordingSetup RecordingFromEnvironment();

// One timed input event of an input file.
struct InputEvent {
    std::int64_t ms = 0;
    std::string kind;  // key, move, button, wheel, click, close, save
    // key: code, down; move: x, y; button: 0 left 1 right 2 middle, down;
    // wheel: delta; click: x, y in the top window
    long a = 0, b = 0;
    std::string text;  // save: the path
};
// The events of an input file's text, in time order; false at a line it
// cannot read (`error` tells which).
bool ParseInputEvents(const std::string& text, std::vector<InputEvent>& events, std::string& error);

// Starts recording from now on the host clock: arms the snapshot, stop and
// input timers, listens to slide notes and the sound outputs. The stop ends
// the message loop of the calling thread. False when
// the folder cannot be made or the input file cannot be read.
bool StartRecording(const RecordingSetup& setup);
// Kills the timers and finishes the files. Nothing when none runs.
void StopRecording();
bool Recording();

// Sound that passed a stream's play position (the headless sound output
// calls it): `bytes` in the stream's format, starting at host time `start`.
void RecordSound(ClockNs start, const AudioFormat& format, double leftGain, double rightGain, const BYTE* bytes,
                 std::size_t count);

}  // namespace host::headless
