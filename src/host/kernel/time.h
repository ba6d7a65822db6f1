// Time calls; all of them read the host clock (host/kernel/clock.h), so
// they follow the virtual clock in tests.
#pragma once

#include "host/base.h"

// Milliseconds of host time, wrapping at 2^32.
DWORD GetTickCount();
// The multimedia timer's time: the same value as GetTickCount.
DWORD timeGetTime();
// The performance counter counts 10,000,000 per second. Both always succeed.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Blocks for `ms` milliseconds of host time (INFINITE: for ever); Sleep(0)
// gives up the rest of the time slice and lets no host time pass.
void Sleep(DWORD ms);
