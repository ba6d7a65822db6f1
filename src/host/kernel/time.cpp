#include "host/kernel/time.h"

#include <thread>

#include "host/kernel/clock.h"

namespace {

// The performance counter's rate: 100-nanosecond units.
constexpr LONGLONG kCounterFrequency = 10000000;

}  // namespace

DWORD GetTickCount() { return DWORD(std::uint64_t(host::ClockPollNs() / host::kNsPerMs)); }

DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = host::ClockPollNs() / (1000000000 / kCounterFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

void Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    host::ClockSleepUntil(host::ClockDeadlineAfterMs(ms));
}
