// One transition step of the cross-fade and of the dissolve at full HD and
// 4K: the show half (writing a prepared step into screen memory) and the
// prepare half (listing and compiling the next step), next to memcpy of the
// same bytes and the 60 Hz budget of 16.7 ms per refresh.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "transitions/base/span_kernels.h"
#include "transitions/span/blend_fade.h"
#include "transitions/span/span_base.h"
#include "transitions/span/span_fades.h"

namespace {

constexpr double kBudget60HzMs = 1000.0 / 60;

struct Frames {
    Frames(int w, int h) : fromPixels(std::size_t(w) * h), toPixels(std::size_t(w) * h), screen(std::size_t(w) * h) {
        for (std::size_t i = 0; i < fromPixels.size(); ++i) {
            fromPixels[i] = DWORD(i * 2654435761u) & 0x00FFFFFF;
            toPixels[i] = DWORD(i * 40503u) & 0x00FFFFFF;
        }
        for (Frame* f : {&from, &to}) {
            f->width = w;
            f->height = h;
            f->pitch = w * 4;
            f->bytesPerPixel = 4;
        }
        from.pixels = fromPixels.data();
        to.pixels = toPixels.data();
    }
    PixelRef Target() { return PixelRef{reinterpret_cast<BYTE*>(screen.data()), 0}; }
    std::vector<DWORD> fromPixels, toPixels, screen;
    Frame from, to;
};

const std::int32_t kShifts[3] = {0, 8, 16}, kWidths[3] = {8, 8, 8};

void Budget(benchmark::State& state, std::size_t bytes) {
    state.counters["budget60Hz_ms"] = kBudget60HzMs;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// A dissolve built on the frames, with a prepared step of two positions (a
// 2000 ms dissolve at 60 Hz moves about two positions per refresh).
struct Dissolve {
    Dissolve(Frames& f) {
        t = static_cast<SpanTransition*>(kSsDissolveClass.Create(0, 1));
        t->width = f.from.width;
        t->height = f.from.height;
        t->from = &f.from;
        t->to = &f.to;
        t->pool = &pool;
        kSsDissolveClass.Build(t);
        const std::int32_t params[kRunParams] = {1, 0, 0, -1};
        TransSpanConfigure(t, params);
    }
    ~Dissolve() {
        SpanFreeElements(t);
        BufPoolFreeAll(&pool);
        t->cls->Destroy(t);
    }
    const BYTE* Prepare(std::int32_t position) {
        t->currentPosition = position;
        StepRunList** list = nullptr;
        std::int32_t count = 0;
        TransSpanStepElements(t, position + 2, &list, &count);
        return SpanCompile(list, count, &pool);
    }
    BufferPool pool;
    SpanTransition* t = nullptr;
};

void BM_DissolveShow(benchmark::State& state) {
    Frames f(int(state.range(0)), int(state.range(1)));
    Dissolve d(f);
    const BYTE* stream = d.Prepare(100);
    SpanBlendTables tables{};
    for (auto _ : state) {
        SpanRender(stream, nullptr, f.Target(), f.from.pitch, 1, 32, kShifts, kWidths, &tables);
        benchmark::ClobberMemory();
    }
    Budget(state, f.fromPixels.size() * 4 * 2 / 256);
}
BENCHMARK(BM_DissolveShow)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_DissolvePrepare(benchmark::State& state) {
    Frames f(int(state.range(0)), int(state.range(1)));
    Dissolve d(f);
    for (auto _ : state) benchmark::DoNotOptimize(d.Prepare(100));
    Budget(state, f.fromPixels.size() * 4 * 2 / 256);
}
BENCHMARK(BM_DissolvePrepare)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The cross-fade's step: one third of the rows, in both kernel families.
void BM_BlendShowThird(benchmark::State& state) {
    Frames f(int(state.range(0)), int(state.range(1)));
    BlendWeightTables tables;
    const std::int32_t wide = std::int32_t(state.range(2));
    for (auto _ : state) {
        SpanBlendFrames(100, 0, 3, f.from.pixels, f.from.pitch, f.to.pixels, f.from.pitch, f.Target(), f.from.pitch,
                        f.from.width, f.from.height, wide, 32, kShifts, kWidths, nullptr, &tables);
        benchmark::ClobberMemory();
    }
    Budget(state, f.fromPixels.size() * 4 / 3);
}
BENCHMARK(BM_BlendShowThird)
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Unit(benchmark::kMillisecond);

// The reference: memcpy of the bytes a step writes (a third of the frame for
// the cross-fade; two 256ths for the dissolve).
void BM_MemcpySameBytes(benchmark::State& state) {
    Frames f(int(state.range(0)), int(state.range(1)));
    const std::size_t bytes = f.fromPixels.size() * 4 / std::size_t(state.range(2));
    for (auto _ : state) {
        std::memcpy(f.screen.data(), f.toPixels.data(), bytes);
        benchmark::ClobberMemory();
    }
    Budget(state, bytes);
}
BENCHMARK(BM_MemcpySameBytes)
    ->Args({1920, 1080, 3})
    ->Args({3840, 2160, 3})
    ->Args({1920, 1080, 128})
    ->Args({3840, 2160, 128})
    ->Unit(benchmark::kMillisecond);

}  // namespace
