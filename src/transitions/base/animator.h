// The animator steps one transition run in time with the display, as a chain
// of one-shot multimedia timers: each tick draws one step and arms the next
// so that it fires 3 ms before the next refresh, counted from the moment the
// previous step was drawn after its refresh wait. Positions come from the
// number of draws, the refresh rate and the duration, so a run keeps its
// length whatever the refresh rate and never moves backwards.
//
// The chain's state (armed, running, resting, ended) changes only under the
// engine's step mutex; a tick that sees the stop or the end marks the chain
// ended as its last access to the animator, so AnimStop can free nothing
// before the chain let go of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/base.h"
#include "transitions/base/trans_class.h"

struct Animator;

struct AnimTimerContext {
    Animator* animator = nullptr;
    double tickStart = 0;              // seconds
    double drawStamp = 0;              // seconds, right after the last refresh wait
    double period = 0;                 // seconds, 1 / refresh rate
    std::int32_t stamped = 0;
};

enum AnimChain : std::int32_t {
    AnimChainIdle = 0,     // no timer yet (untimed, or not started)
    AnimChainArmed = 1,    // a tick is pending
    AnimChainRunning = 2,  // a tick is stepping
    AnimChainResting = 3,  // paused: nothing pending until AnimResume
    AnimChainEnded = 4,    // no tick will touch the animator again
};

struct Animator {
    Transition* transition = nullptr;
    std::atomic<std::int32_t> currentPosition{0};
    std::int32_t lastPosition = 0;
    std::atomic<std::int32_t> done{0};
    std::atomic<std::int32_t> stop{0};
    DisplayContext* display = nullptr;
    HANDLE runMutex = 0;
    std::atomic<std::int32_t> paused{0};
    std::int32_t timed = 0;
    std::int32_t duration = 0;         // ms; -1 the class default
    std::int64_t drawCount = 0;
    Frame* from = nullptr;
    Frame* to = nullptr;
    AnimTimerContext timer;
    UINT timerId = 0;
    std::atomic<std::int32_t> chain{AnimChainIdle};
};

// The engine's one step mutex, made on first use.
HANDLE TransStepMutex();

Animator* AnimNew();
void AnimFree(Animator* animator);
std::int32_t AnimStart(Animator* animator, Transition* transition, DisplayContext* display, Frame* from, Frame* to,
                       std::int32_t timed, std::int32_t duration);
void AnimTick(UINT timerId, UINT message, DWORD_PTR context, DWORD_PTR, DWORD_PTR);
void AnimStep(Animator* animator, std::int32_t final);
void AnimStampDraw(Animator* animator);
void AnimStepUntimed(Animator* animator);
std::int32_t AnimIsDone(const Animator* animator);
void AnimPause(Animator* animator);
void AnimResume(Animator* animator);
void AnimStop(Animator* animator);
void AnimFinish(Animator* animator);
// The refresh rate steps are timed by: the monitor of the from frame's first
// piece, 75 when there is none or it answers 0.
std::int32_t AnimRefreshRate(const Animator* animator);
