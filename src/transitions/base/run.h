// A transition run: one transition between two frames on one display,
// chosen by registry index or by weighted random choice, falling back to the
// cross-fade and then to the cut when a class cannot begin, stepped by its
// animator. The caller allocates the run, polls RunIsDone and ends it with
// RunEnd.
#pragma once

#include <cstdint>

#include "transitions/base/animator.h"
#include "transitions/base/buffer_pool.h"
#include "transitions/base/trans_class.h"

struct TransitionRun {
    Frame* from = nullptr;             // the caller's
    Frame* to = nullptr;               // the caller's
    Transition* transition = nullptr;  // owned
    Animator* animator = nullptr;      // owned
    DisplayContext* display = nullptr; // the caller's
    std::int32_t showToFrame = 0;      // the caller's flag; the engine never reads it
    BufferPool pool;
    // Set when a final Draw could not lock the display: the caller repaints
    // the new frame itself.
    std::int32_t finalNotShown = 0;
    // The registry entry that began, after any random choice and fall-back;
    // -1 before a start and when none began.
    std::int32_t entryIndex = -1;
};

// 0 when running; non-zero when no transition could be started. An entry
// index at or beyond the registry's count asks for the weighted choice;
// duration -1 takes the class default.
std::int32_t RunStartTimed(TransitionRun* run, std::int32_t mode, Frame* from, Frame* to, DisplayContext* display,
                           std::int32_t spare, std::int32_t entryIndex, std::int32_t durationMs,
                           std::int32_t allowReduced);
std::int32_t RunStartUntimed(TransitionRun* run, std::int32_t mode, Frame* from, Frame* to,
                             DisplayContext* display, std::int32_t spare, std::int32_t entryIndex,
                             std::int32_t durationMs, std::int32_t allowReduced);
std::int32_t RunStart(TransitionRun* run, std::int32_t mode, Frame* from, Frame* to, DisplayContext* display,
                      std::int32_t spare, std::int32_t entryIndex, std::int32_t timed, std::int32_t durationMs,
                      std::int32_t allowReduced);
void RunEnd(TransitionRun* run);
std::int32_t RunIsDone(const TransitionRun* run);
// 0 without an animator; else the complete state of the current position
// drawn at once, and 1.
std::int32_t RunFinish(TransitionRun* run);
void RunStep(TransitionRun* run);
