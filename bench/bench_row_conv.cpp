// Row converter speed in megapixels per second: every family's member for
// this processor next to its portable routine, and the 24-bit to
// blue-green-red-0 rows of a 1920 x 1080 and a 3840 x 2160 frame next to
// SDL_ConvertPixels doing the same conversion in the same run. The labels
// name the capability profile the members were chosen for.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "display/low/cpu_caps.h"
#include "bench_goals.h"
#include "display/low/row_conv.h"
#include "support/cpu_profiles.h"

namespace {

// The profile whose members ConvChoose picks on this machine.
std::string ProfileName() {
    CpuCaps caps;
    CpuGetCaps(&caps);
    if (!caps.mmx) return "portable";
    if (caps.amd3dNow) return caps.amd3dNowFamily6 ? "3dnow-family6" : "3dnow";
    return caps.intelSse ? "sse" : "mmx";
}

struct Cell {
    const char* name;
    std::int32_t format;
    int kind;
    int srcBytes, destBytes;
};
const Cell kCells[] = {
    {"24 to 32", PixBgrx32, kConvSrc24, 3, 4},   {"24 copy", PixBgr24, kConvSrc24, 3, 3},
    {"24 to 16", Pix16, kConvSrc24, 3, 2},       {"32 to 16", Pix16, kConvSrc32, 4, 2},
    {"8 to 32", PixBgrx32, kConvSrcIndex, 1, 4}, {"8 to 24", PixBgr24, kConvSrcIndex, 1, 3},
    {"8 to 16", Pix16, kConvSrcIndex, 1, 2},
};
const std::int32_t kShifts[3] = {0, 5, 11}, kWidths[3] = {5, 6, 5};

// A frame of source rows and room for the converted ones.
struct Frame {
    int width, height;
    const Cell& cell;
    std::vector<BYTE> src, dest;
    Frame(const Cell& c, int w, int h)
        : width(w), height(h), cell(c), src(std::size_t(w) * c.srcBytes * h), dest(std::size_t(w) * c.destBytes * h) {
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = BYTE(i * 13);
    }
    void Convert(RowConverter conv, const ConvState& state) {
        for (int y = 0; y < height; ++y) {
            conv(dest.data() + std::size_t(y) * width * cell.destBytes,
                 src.data() + std::size_t(y) * width * cell.srcBytes, width, &state, 0, y);
        }
        benchmark::DoNotOptimize(dest.data());
    }
};

// The converter of the cell for this processor, or (portable) the one a
// processor without MMX gets.
RowConverter Choose(const Cell& cell, bool portable, ConvState* state) {
    static std::vector<BYTE> palette(1024, 77);
    if (portable) test::UseCpuProfile(test::CpuProfiles()[0]);
    ConvClear(state);
    const RowConverter conv = ConvChoose(cell.format, kShifts, kWidths, cell.kind, palette.data(), state, 0, 0, 0, 0);
    if (portable) test::UseRealCpu();
    return conv;
}

void Report(benchmark::State& state, const Frame& f) {
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * f.width * f.height / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// Arguments: the cell (index into kCells), 1 for the portable routine.
void BM_RowConverter(benchmark::State& state) {
    const Cell& cell = kCells[state.range(0)];
    const bool portable = state.range(1) != 0;
    Frame frame(cell, 1920, 1080);
    ConvState conv;
    const RowConverter fn = Choose(cell, portable, &conv);
    for (auto _ : state) frame.Convert(fn, conv);
    Report(state, frame);
    state.SetLabel(std::string(cell.name) + (portable ? ", portable" : ", member for " + ProfileName()));
}
BENCHMARK(BM_RowConverter)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// 24-bit rows to blue, green, red, 0 next to SDL_ConvertPixels from BGR24
// (bytes blue, green, red) to RGB888 (the same four bytes, 0 on top), both
// timed over as many frames in the same run. Goal: ours at or below SDL's time.
void BM_Conv24To32VsSdl(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Frame frame(kCells[0], w, h);
    ConvState conv;
    const RowConverter fn = Choose(kCells[0], false, &conv);
    for (auto _ : state) frame.Convert(fn, conv);
    Report(state, frame);
    const int repeats = int(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double oursMs = bench::TimeMs(repeats, [&] { frame.Convert(fn, conv); });
    std::vector<BYTE> out(frame.dest.size());
    const double sdlMs = bench::TimeMs(repeats, [&] {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_BGR24, frame.src.data(), w * 3, SDL_PIXELFORMAT_RGB888, out.data(),
                          w * 4);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetLabel("member for " + ProfileName() + "; " +
                   bench::ReportGoal(state, "ours_ms", oursMs, "sdl_ms", sdlMs, 1.0,
                                     "goal: time at or below SDL_ConvertPixels'"));
}
BENCHMARK(BM_Conv24To32VsSdl)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace
