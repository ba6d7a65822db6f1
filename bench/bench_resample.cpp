// BitScale throughput for the two common slide cases, next to ImageMagick
// doing the same resize (its figure includes starting the program and
// reading and writing the PPM files).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "bench_goals.h"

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

// libswscale's bicubic scaler on one thread, 24-bit to 24-bit (bytes blue,
// green, red), in process.
struct SwsScaler {
    SwsContext* ctx = nullptr;
    SwsScaler(int sw, int sh, int dw, int dh) {
        ctx = sws_alloc_context();
        av_opt_set_int(ctx, "srcw", sw, 0);
        av_opt_set_int(ctx, "srch", sh, 0);
        av_opt_set_int(ctx, "src_format", AV_PIX_FMT_BGR24, 0);
        av_opt_set_int(ctx, "dstw", dw, 0);
        av_opt_set_int(ctx, "dsth", dh, 0);
        av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_BGR24, 0);
        av_opt_set_int(ctx, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(ctx, "threads", 1, 0);
        if (sws_init_context(ctx, nullptr, nullptr) < 0) {
            sws_freeContext(ctx);
            ctx = nullptr;
        }
    }
    ~SwsScaler() { sws_freeContext(ctx); }
};

// BitScale Hermite 6000 x 4000 to 1920 x 1080 next to libswscale's bicubic
// (one thread) and as a share of memcpy's bandwidth over the source bytes,
// all in the same run. Goals: at most half of libswscale's time; at least 10%
// of memcpy's bandwidth.
void BM_BitScaleHermiteVsSwscale(benchmark::State& state) {
    const int sw = 6000, sh = 4000, dw = 1920, dh = 1080;
    Bitmap* src = BenchSmoothPicture(sw, sh);
    auto scale = [&] {
        Bitmap* out = BitScale(src, dw, dh);
        benchmark::DoNotOptimize(out);
        BitDestroy(out);
    };
    for (auto _ : state) scale();
    const int repeats = int(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double oursMs = bench::TimeMs(repeats, scale);

    SwsScaler sws(sw, sh, dw, dh);
    std::vector<std::uint8_t> out(std::size_t(dw) * dh * 3);
    const std::uint8_t* srcSlice[4] = {src->rows[0], nullptr, nullptr, nullptr};
    const int srcStride[4] = {src->stride, 0, 0, 0};
    std::uint8_t* dstSlice[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {dw * 3, 0, 0, 0};
    const double swsMs = sws.ctx ? bench::TimeMs(repeats, [&] {
        sws_scale(sws.ctx, srcSlice, srcStride, 0, sh, dstSlice, dstStride);
        benchmark::DoNotOptimize(out.data());
    }) : 0;

    // memcpy of the source bytes: the bandwidth the scaler's reads could reach.
    const std::size_t bytes = std::size_t(src->stride) * std::size_t(sh);
    std::vector<std::uint8_t> copy(bytes);
    const double memcpyMs = bench::TimeMs(repeats, [&] {
        std::memcpy(copy.data(), src->rows[0], bytes);
        benchmark::DoNotOptimize(copy.data());
    });
    const double share = oursMs > 0 ? memcpyMs / oursMs : 0;
    state.counters["memcpy_ms"] = memcpyMs;
    state.counters["memcpy_share_%"] = 100 * share;
    state.SetLabel(bench::ReportGoal(state, "ours_ms", oursMs, "swscale_bicubic_1thread_ms", swsMs, 0.5,
                                     "goal: at most half of libswscale's time") +
                   "; " + bench::Met("goal: at least 10% of memcpy bandwidth", share >= 0.10));
    BitDestroy(src);
}

}  // namespace

BENCHMARK(BM_BitScaleHermiteVsSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitScaleHermite6000x4000To1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitScaleCubic640x480To1920x1080)->Unit(benchmark::kMillisecond);
