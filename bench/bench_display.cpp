// Display stack speed: lock, write and present a whole 1920 x 1080 frame
// through a DisplayContext, on one 32-bit monitor and across two monitors (a
// 32-bit and a 5-6-5 one), on the DirectDraw and on the GDI path. Figures in
// frames per second and as a multiple of the 60 Hz budget; beside them memcpy
// of the same bytes, the floor a step's writes could reach.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_goals.h"
#include "bench_screen.h"
#include "display/devices/display_context.h"
#include "display/devices/monitors.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"

namespace {

constexpr LONG kWidth = 1920, kHeight = 1080;

// One 32-bit monitor, or a 32-bit primary with a 5-6-5 monitor to its left;
// a window of the frame's size over the one, or across both.
HWND SetUpDesktop(bool twoMonitors) {
    std::vector<host::MonitorSetup> setups(1);
    setups[0].rect = {0, 0, kWidth, kHeight};
    if (twoMonitors) {
        setups.emplace_back();
        setups[1].rect = {-kWidth, 0, 0, kHeight};
        setups[1].layout = host::PixelLayout::Rgb565;
    }
    const LONG left = twoMonitors ? -kWidth / 2 : 0;
    return BenchScreenWindow(setups, "displayBench", RECT{left, 0, left + kWidth, kHeight});
}

// Copies the source picture's rows (4 bytes a pixel; each monitor takes the
// bytes of its depth) into every row span the clip allows.
void WriteFrame(const DisplayOps* ops, DisplayContext* c, LockList* list, const std::vector<BYTE>& picture) {
    KeyMap map;
    ops->ListLockKeys(&map, list);
    ops->GetClipLists(c, &map);
    for (int i = 0; i < list->count; ++i) {
        PixelRef pointer;
        LONG pitch;
        const HMONITOR key = list->entries[i].key;
        ops->GetLockedPointer(list, key, &pointer, &pitch);
        const int bpp = ops->FindMonitor(c, key)->bitsPerPixel / 8;
        const ClipSegments* clip = ops->LookupKey(&map, key);
        for (int y = 0; y < c->viewportHeight; ++y) {
            const std::int32_t entry = clip ? clip->rows[y] : kClipRowVisible;
            if (entry == kClipRowHidden) continue;
            const std::int32_t whole[3] = {1, 0, c->viewportWidth};
            const std::int32_t* spans = entry == kClipRowVisible ? whole : ClipRowSpans(clip, entry);
            for (int s = 0; s < spans[0]; ++s) {
                const int first = spans[1 + 2 * s], end = spans[2 + 2 * s];
                std::memcpy(pointer.At(std::ptrdiff_t(y) * pitch + std::ptrdiff_t(first) * bpp),
                            picture.data() + (std::size_t(y) * kWidth + std::size_t(first)) * 4,
                            std::size_t(end - first) * bpp);
            }
        }
    }
}

void ReportFrames(benchmark::State& state) {
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x60Hz"] = benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}

// Arguments: monitors (1 or 2), back end (0 DirectDraw, 1 GDI).
void BM_DisplayStep(benchmark::State& state) {
    const bool two = state.range(0) == 2;
    const std::int32_t forceGdi = std::int32_t(state.range(1));
    const HWND window = SetUpDesktop(two);
    const DisplayOps* ops = DispGetOps();
    DisplayContext context;
    ops->CreateContext(&context, window, forceGdi);
    LockList list;
    HMONITOR keys[2] = {};
    if (context.ddrawInUse) {
        list.count = context.monitorCount;
        for (int i = 0; i < list.count; ++i) keys[i] = list.entries[i].key = context.monitors[i].key;
    } else {
        list.count = 1;
    }
    ops->SelectMonitors(&context, list.count, keys);
    std::vector<BYTE> picture(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = BYTE(i * 13);
    auto step = [&] {
        ops->SetViewport(&context, 0, 0, kWidth, kHeight);
        if (!ops->Lock(&context, &list)) return false;
        WriteFrame(ops, &context, &list, picture);
        ops->Present(&context, &list);
        return true;
    };
    for (auto _ : state) {
        if (!step()) {
            state.SkipWithError("lock failed");
            break;
        }
    }
    std::string label = std::string(forceGdi ? "GDI" : "DirectDraw") + (two ? ", two monitors" : ", one monitor");
    if (forceGdi && !two) {
        // The GDI step next to memcpy of the 32-bit frame, from the same run.
        const int repeats = int(std::max<benchmark::IterationCount>(state.iterations(), 1));
        const double oursMs = bench::TimeMs(repeats, step);
        std::vector<BYTE> copy(picture.size());
        const double memcpyMs = bench::TimeMs(repeats, [&] {
            std::memcpy(copy.data(), picture.data(), picture.size());
            benchmark::DoNotOptimize(copy.data());
        });
        label += "; " + bench::ReportGoal(state, "ours_ms", oursMs, "memcpy_frame_ms", memcpyMs, 2.0,
                                          "goal: within 2x of memcpy of the frame");
    }
    DispDestroyContext(&context);
    ReportFrames(state);
    state.SetLabel(label);
}
BENCHMARK(BM_DisplayStep)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond);

// The reference: memcpy of a 32-bit 1920 x 1080 frame's bytes.
void BM_MemcpyFrame(benchmark::State& state) {
    const std::size_t bytes = std::size_t(kWidth) * kHeight * 4;
    std::vector<BYTE> from(bytes, 0x5a), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    ReportFrames(state);
    state.SetLabel("memcpy of the same 32-bit frame");
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
