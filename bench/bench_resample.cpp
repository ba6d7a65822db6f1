// BitScale throughput for the two common slide cases, next to ImageMagick
// doing the same resize (its figure includes starting the program and
// reading and writing the PPM files).
#include <benchmark/benchmark.h>

#include "bench_pictures.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"

namespace {

void RunScale(benchmark::State& state, int sw, int sh, int dw, int dh, const char* magickFilter) {
    Bitmap* src = BenchSmoothPicture(sw, sh);
    for (auto _ : state) {
        Bitmap* out = BitScale(src, dw, dh);
        benchmark::DoNotOptimize(out);
        BitDestroy(out);
    }
    const double outMp = double(dw) * dh / 1e6;
    state.counters["out_MP"] = benchmark::Counter(outMp * double(state.iterations()), benchmark::Counter::kIsRate);
    const double ms = BenchMagickResizeMs(src, magickFilter, dw, dh);
    state.counters["magick_ms"] = ms;
    state.counters["magick_out_MP/s"] = ms > 0 ? outMp / (ms / 1000) : 0;
    BitDestroy(src);
}

// Shrinking on both axes: Hermite.
void BM_BitScaleHermite6000x4000To1920x1080(benchmark::State& state) {
    RunScale(state, 6000, 4000, 1920, 1080, "Hermite");
}
// Growing by 3 and 2.25 times: cubic B-spline across, linear down.
void BM_BitScaleCubic640x480To1920x1080(benchmark::State& state) {
    RunScale(state, 640, 480, 1920, 1080, "Spline");
}

}  // namespace

BENCHMARK(BM_BitScaleHermite6000x4000To1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitScaleCubic640x480To1920x1080)->Unit(benchmark::kMillisecond);
