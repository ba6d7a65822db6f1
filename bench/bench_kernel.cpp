// The per-operation costs of kernel services that sit on hot paths: the
// capability copy at the start of every picture operation, the tick count
// the audio pumps read for their time budgets, and an uncontended mutex
// round trip (audio nodes take one around every pump).
#include <benchmark/benchmark.h>

#include "display/low/cpu_caps.h"
#include "host/kernel/handles.h"
#include "host/kernel/sync.h"
#include "host/kernel/time.h"

static void BM_CpuGetCaps(benchmark::State& state) {
    CpuCaps caps;
    CpuGetCaps(&caps);  // takes the snapshot outside the timed loop
    for (auto _ : state) {
        CpuGetCaps(&caps);
        benchmark::DoNotOptimize(caps);
    }
}
BENCHMARK(BM_CpuGetCaps);

static void BM_GetTickCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GetTickCount());
}
BENCHMARK(BM_GetTickCount);

static void BM_MutexWaitRelease(benchmark::State& state) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    for (auto _ : state) {
        WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
}
BENCHMARK(BM_MutexWaitRelease);
