// The headless back end: the screen is the desktop's monitor framebuffers in
// memory (tests read them back or dump them, host/desktop/desktop.h), time is
// the host clock (virtual in tests, host/kernel/clock.h), input comes from the
// test (host/desktop/input.h) and message boxes answer by script
// (host/desktop/user_test.h). It records what the desktop tells it, so tests
// check the back-end interface itself.
#pragma once

#include <vector>

#include "host/desktop/back_end.h"

namespace host::headless {

const BackEnd& BackEndOps();

// One call the desktop made on the back end.
struct Told {
    enum Kind { Created, Changed, Destroyed, Presented, CursorSet } kind = Created;
    WindowView view;       // Created, Changed (hwnd alone for Destroyed, Presented)
    unsigned changes = 0;  // Changed: WindowChange bits; CursorSet: the cursor's shape
    std::vector<BYTE> pixels;  // Presented: blue-green-red-x rows of view.shown's size
};
std::vector<Told> RecordedCalls();
void ClearRecordedCalls();

// The sound output: every stream's play position moves with the host clock
// while it plays, and the bytes that pass it are captured, in the order they
// played.
const AudioBackEnd& AudioOps();
std::vector<BYTE> CapturedAudio();
void ClearCapturedAudio();

}  // namespace host::headless
