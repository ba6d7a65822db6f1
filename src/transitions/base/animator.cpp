#include "transitions/base/animator.h"

#include <algorithm>
#include <cmath>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "host/kernel/handles.h"
#include "host/kernel/mm_timer.h"
#include "host/kernel/sync.h"
#include "host/kernel/time.h"
#include "platform/util.h"
#include "transitions/base/engine.h"

namespace {

double Now() { return static_cast<double>(UtilGetSeconds()); }

class StepLock {
public:
    StepLock() { WaitForSingleObject(TransStepMutex(), INFINITE); }
    ~StepLock() { ReleaseMutex(TransStepMutex()); }
    StepLock(const StepLock&) = delete;
    StepLock& operator=(const StepLock&) = delete;
};

// Arms the next tick; a failure ends the chain and the run. Under the step mutex.
void ArmTick(Animator* a, UINT delay) {
    const UINT id = timeSetEvent(delay, 1, &AnimTick, reinterpret_cast<DWORD_PTR>(&a->timer),
                                 TIME_ONESHOT | TIME_KILL_SYNCHRONOUS);
    if (!id) {
        a->done = 1;
        a->chain = AnimChainEnded;
        return;
    }
    a->timerId = id;
    a->chain = AnimChainArmed;
}

}  // namespace

HANDLE TransStepMutex() {
    static const HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return mutex;
}

Animator* AnimNew() { return new Animator{}; }

void AnimFree(Animator* animator) { delete animator; }

std::int32_t AnimRefreshRate(const Animator* animator) {
    const Frame* from = animator->from;
    if (!from || from->pieceCount < 1) return 75;
    const std::int32_t rate = EngDisplayOps()->GetRefreshRate(animator->display, from->pieces[0].key);
    return rate > 0 ? rate : 75;
}

std::int32_t AnimStart(Animator* animator, Transition* transition, DisplayContext* display, Frame* from, Frame* to,
                       std::int32_t timed, std::int32_t duration) {
    Animator* a = animator;
    a->transition = transition;
    a->display = display;
    a->from = from;
    a->to = to;
    a->currentPosition = 0;
    std::int32_t d[kDescWords] = {};
    transition->cls->Describe(transition, d);
    const std::int32_t passes = d[DescPassMode] == 1 ? 1 : d[DescTwoPass] ? 2 : 1;
    const std::int32_t reverse = passes == 2 ? d[DescReverseOdd] : 0;
    a->lastPosition = d[DescSteps] * passes + d[DescExtraSteps];
    a->duration = duration;
    a->done = 0;
    a->stop = 0;
    const std::int32_t parameters[kRunParams] = {passes, reverse, d[DescDirection], duration};
    transition->cls->Configure(transition, parameters);
    a->runMutex = CreateMutexA(nullptr, FALSE, nullptr);
    a->timed = timed;
    a->timer = AnimTimerContext{};
    if (timed) {
        a->timer.animator = a;
        a->timer.tickStart = Now();
        a->timer.period = 1.0 / AnimRefreshRate(a);
        StepLock lock;
        ArmTick(a, 1);
    }
    return 0;
}

void AnimStampDraw(Animator* animator) {
    AnimTimerContext& t = animator->timer;
    if (t.stamped) return;
    t.drawStamp = Now();
    t.stamped = 1;
}

void AnimTick(UINT, UINT, DWORD_PTR context, DWORD_PTR, DWORD_PTR) {
    auto* timer = reinterpret_cast<AnimTimerContext*>(context);
    Animator* a = timer->animator;
    StepLock lock;
    if (a->stop || a->done) {
        a->done = 1;
        a->chain = AnimChainEnded;  // the last access: AnimStop may free the animator now
        return;
    }
    if (a->paused) {
        a->chain = AnimChainResting;
        return;
    }
    a->chain = AnimChainRunning;
    const double t0 = Now();
    timer->stamped = 0;
    if (a->currentPosition >= a->lastPosition) {
        AnimStep(a, 1);
        a->done = 1;
    } else {
        AnimStep(a, 0);
        if (!timer->stamped) AnimStampDraw(a);
    }
    const double elapsed = timer->stamped ? Now() - timer->drawStamp : 0.005;
    double c = timer->period - 0.003 - elapsed;
    auto delay = static_cast<std::int64_t>(std::floor(c * 1000));
    while (delay < 1) {
        c += timer->period;
        delay = static_cast<std::int64_t>(std::floor(c * 1000));
    }
    timer->tickStart = t0;
    ArmTick(a, static_cast<UINT>(delay));
}

void AnimStep(Animator* animator, std::int32_t final) {
    Animator* a = animator;
    Transition* t = a->transition;
    const std::int64_t refresh = AnimRefreshRate(a);
    std::int32_t d[kDescWords] = {};
    t->cls->Describe(t, d);
    std::int64_t duration = a->duration == -1 ? d[DescDuration] : a->duration;
    // A duration below 1 ms counts as 1, so every run reaches its end.
    if (duration < 1) duration = 1;
    const std::int64_t span = duration * refresh;
    std::int32_t extra = final ? 0 : 2;
    if (a->drawCount * 1000000 / span > 0) extra = 0;
    for (std::int32_t k = 0; k <= extra; ++k) {
        const std::int64_t permille = std::min<std::int64_t>(1000, a->drawCount * 1000000 / span);
        const auto position = static_cast<std::int32_t>(
            std::max<std::int64_t>(permille * a->lastPosition / 1000, a->currentPosition));
        a->currentPosition = position;
        const std::int32_t drawn = t->cls->MapPosition ? t->cls->MapPosition(t, position) : position;
        a->drawCount += 1;
        WaitForSingleObject(a->runMutex, INFINITE);
        t->cls->Draw(t, drawn, final, a->timed);
        ReleaseMutex(a->runMutex);
    }
}

void AnimStepUntimed(Animator* animator) {
    StepLock lock;
    if (animator->done) return;
    const std::int32_t final = animator->currentPosition >= animator->lastPosition ? 1 : 0;
    AnimStep(animator, final);
    if (final) animator->done = 1;
}

std::int32_t AnimIsDone(const Animator* animator) { return animator->done; }

void AnimPause(Animator* animator) { animator->paused = 1; }

void AnimResume(Animator* animator) {
    StepLock lock;
    animator->paused = 0;
    // A chain that still has a tick pending picks the resume up itself.
    if (animator->timed && animator->chain == AnimChainResting && !animator->stop) ArmTick(animator, 3);
}

void AnimStop(Animator* animator) {
    Animator* a = animator;
    if (a->timed) {
        {
            StepLock lock;
            a->stop = 1;
            if (a->chain == AnimChainResting || a->chain == AnimChainIdle) {
                a->done = 1;
                a->chain = AnimChainEnded;
            }
        }
        while (a->chain != AnimChainEnded) Sleep(10);
        timeKillEvent(a->timerId);
    }
    if (a->runMutex) CloseHandle(a->runMutex);
    a->runMutex = 0;
}

void AnimFinish(Animator* animator) {
    Transition* t = animator->transition;
    WaitForSingleObject(animator->runMutex, INFINITE);
    const std::int32_t position = animator->currentPosition;
    t->cls->Finish(t, t->cls->MapPosition ? t->cls->MapPosition(t, position) : position);
    ReleaseMutex(animator->runMutex);
}
