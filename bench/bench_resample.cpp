// BitScale throughput for the two common slide cases, next to ImageMagick
// doing the same resize (its figure includes starting the program and
// reading and writing the PPM files).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_pictures.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "support/support.h"

namespace {

void WritePpm(const std::filesystem::path& file, const Bitmap* bmp) {
    const std::string head = "P6\n" + std::to_string(bmp->width) + " " + std::to_string(bmp->height) + "\n255\n";
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    bytes.reserve(bytes.size() + std::size_t(bmp->width) * bmp->height * 3);
    for (int y = 0; y < bmp->height; ++y) {
        const BYTE* p = bmp->rows[y];
        for (int x = 0; x < bmp->width; ++x, p += 3) bytes.insert(bytes.end(), {p[2], p[1], p[0]});
    }
    support::WriteFileBytes(file, bytes);
}

// Milliseconds ImageMagick takes for the resize; -1 when it is missing or fails.
double MagickMilliseconds(const Bitmap* src, const char* filter, int w, int h) {
    const char* convert = "/usr/bin/convert";
    if (!support::HaveTool(convert)) return -1;
    support::TempDir dir;
    WritePpm(dir / "in.ppm", src);
    const auto start = std::chrono::steady_clock::now();
    const support::ToolRun run =
        support::RunTool({convert, (dir / "in.ppm").string(), "-filter", filter, "-resize",
                          std::to_string(w) + "x" + std::to_string(h) + "!", (dir / "out.ppm").string()});
    const auto stop = std::chrono::steady_clock::now();
    if (run.exitCode != 0) return -1;
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

void RunScale(benchmark::State& state, int sw, int sh, int dw, int dh, const char* magickFilter) {
    Bitmap* src = BenchSmoothPicture(sw, sh);
    for (auto _ : state) {
        Bitmap* out = BitScale(src, dw, dh);
        benchmark::DoNotOptimize(out);
        BitDestroy(out);
    }
    const double outMp = double(dw) * dh / 1e6;
    state.counters["out_MP"] = benchmark::Counter(outMp * double(state.iterations()), benchmark::Counter::kIsRate);
    const double ms = MagickMilliseconds(src, magickFilter, dw, dh);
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
