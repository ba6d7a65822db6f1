// Multimedia timers: one-shot and periodic callbacks, all run one after
// another on the host's single timer thread.
//
// - A periodic timer's n-th callback is due at start + n * delay (no drift);
//   when a callback runs late, the missed ones follow at once.
// - A callback may arm new timers and kill any timer, its own included.
// - timeKillEvent stops further callbacks at once. For a timer made with
//   TIME_KILL_SYNCHRONOUS, a kill from another thread also waits until a
//   callback of that timer that is running has returned; a kill from inside
//   a callback never waits. Killing an unknown or finished id fails
//   harmlessly with TIMERR_NOCANDO.
// - A one-shot timer is finished once its callback has started.
#pragma once

#include "host/base.h"

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1,
                                DWORD_PTR dw2);

inline constexpr UINT TIME_ONESHOT = 0x0000;
inline constexpr UINT TIME_PERIODIC = 0x0001;
inline constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
inline constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

// Delays from 1 to 1,000,000 ms are accepted; the resolution is accepted
// and not used. Returns the timer id (never 0), or 0 when the timer cannot
// be made (bad delay, no callback, or an injected failure).
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT event);
MMRESULT timeKillEvent(UINT timerId);

namespace host {

// Number of timers armed and not yet finished or killed.
int ActiveTimerCount();
// True on the host's timer thread (inside a callback).
bool OnTimerThread();

}  // namespace host
