// Whole transition runs on the headless DirectDraw display, one entry of each
// family, at 1920 x 1080 and 3840 x 2160 on a 32-bit monitor of that size:
// the time Begin takes (building elements, slots and tables on the user
// interface thread) and the median and worst step (showing the step the
// previous one prepared and preparing the next), each run at its class's
// default duration and stepped at 60 Hz on the virtual clock, so that the
// waits for the refresh take no real time. Beside them, one frame's memcpy
// measured in the same run, and the goals at 4K: a median step of at most
// 4 ms and a Begin of at most 100 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_screen.h"
#include "codec/jpg_glue_encode.h"
#include "display/devices/ddraw_state.h"
#include "display/devices/display_context.h"
#include "display/devices/monitors.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/clock.h"
#include "picture/bitmap.h"
#include "picture/bitmap_frame.h"
#include "platform/file_stream.h"
#include "support/support.h"
#include "transitions/base/engine.h"
#include "transitions/base/registry.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/catalogue/engine_api.h"
#include "transitions/span/span_masks.h"

namespace {

using Clock = std::chrono::steady_clock;

// The entries of the families measured, by name.
const char* const kEntries[] = {
    "ssBlend",   "ssDissolve", "ssPushLR",    "ssSlideLR",  "ssSlideOpenCorners", "ssCurtainLR",
    "ssREExplode", "ssREFallingBars", "ssPaperLR", "ssWipeLR", "ssRectOut", "ssCircleOut",
    "ssRadarCW", "ssSineTB",   "ssStarOut",
};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The star mask of ssStarOut: a grey that rises from the centre outwards.
void WriteStarMask(const std::string& file) {
    constexpr int kSide = 256;
    Bitmap* b = BitCreate("mask", kSide, kSide, 8);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
            b->rows[y][x] = BYTE(std::min(255.0, std::sqrt(dx * dx + dy * dy) * 2));
        }
    if (FileStream* s = FileOpenDisk(file.c_str(), FileWriteFlags, 0)) {
        if (JpgEncodeBitmap(s, b, 90) != 0) StreamClose(s);
    }
    BitDestroy(b);
}

double MemcpyFrameMs(std::size_t bytes) {
    std::vector<BYTE> a(bytes, 1), b(bytes, 2);
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        const Clock::time_point start = Clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        times.push_back(MsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Arguments: the entry (index into kEntries), width, height.
void BM_TransitionRun(benchmark::State& state) {
    const char* name = kEntries[state.range(0)];
    const auto w = LONG(state.range(1)), h = LONG(state.range(2));
    state.SetLabel(name);
    support::TempDir masks;
    WriteStarMask((masks / "star2").string());
    TransSetMaskFolder(masks.prefix().c_str());
    host::UseVirtualClock(1000);
    {
        host::ManagedThread managed;
        host::MonitorSetup monitor;
        monitor.rect = {0, 0, w, h};
        monitor.refreshHz = 60;
        HWND window = BenchScreenWindow({monitor}, "runsBench", RECT{0, 0, w, h});
        DisplayContext context;
        const EngineApi* api = EngInitApi();
        TransBuildCatalogue();
        const TransitionRegistry* registry = TransRegistry();
        std::int32_t index = -1;
        for (std::int32_t i = 0; i < registry->count && index < 0; ++i)
            if (std::string(TransEntryName(registry, i)) == name) index = i;
        Bitmap* fromPicture = BenchPatternPicture(w, h, 1);
        Bitmap* toPicture = BenchPatternPicture(w, h, 2);
        Frame* from = nullptr;
        Frame* to = nullptr;
        if (index < 0 || !api->CreateDisplay(&context, window, 0)) {
            state.SkipWithError("no such entry or no display");
        } else {
            from = FrameFromBitmapOnDisplay(fromPicture, w, h, 0, 0, &context);
            to = FrameFromBitmapOnDisplay(toPicture, w, h, 0, 0, &context);
        }
        std::vector<double> steps;
        double begin = 0;
        for (auto _ : state) {
            if (!from) break;
            EngShowFrame(from, &context, 1, 1);
            TransitionRun run;
            const Clock::time_point start = Clock::now();
            const std::int32_t started = RunStartUntimed(&run, 0, from, to, &context, 0, index, -1, 0);
            begin = MsSince(start);
            if (started != 0 || TransRegistry()->entries[index].failed) {
                state.SkipWithError("the entry did not begin");
                RunEnd(&run);
                break;
            }
            while (!RunIsDone(&run)) {
                const Clock::time_point step = Clock::now();
                RunStep(&run);
                steps.push_back(MsSince(step));
            }
            RunEnd(&run);
        }
        std::sort(steps.begin(), steps.end());
        state.counters["begin_ms"] = begin;
        state.counters["steps"] = double(steps.size());
        state.counters["median_step_ms"] = steps.empty() ? 0 : steps[steps.size() / 2];
        state.counters["worst_step_ms"] = steps.empty() ? 0 : steps.back();
        state.counters["memcpy_frame_ms"] = MemcpyFrameMs(std::size_t(w) * std::size_t(h) * 4);
        if (from) FrameFree(from);
        if (to) FrameFree(to);
        BitDestroy(fromPicture);
        BitDestroy(toPicture);
        TransRegistryFree(TransRegistry());
        DispDestroyContext(&context);
        DestroyWindow(window);
        DDrawReset();
        host::ResetDesktop();
    }
    host::UseRealClock();
    TransSetMaskFolder("");
}

void RunArguments(benchmark::internal::Benchmark* b) {
    for (int size = 0; size < 2; ++size)
        for (int entry = 0; entry < int(std::size(kEntries)); ++entry)
            b->Args({entry, size ? 3840 : 1920, size ? 2160 : 1080});
}

}  // namespace

BENCHMARK(BM_TransitionRun)->Apply(RunArguments)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
