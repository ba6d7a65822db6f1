// JPEG encoding speed: JpgEncodeBitmap of a 1920x1080 picture, next to the
// reference encoder with the same transform, optimised tables and no
// subsampling on the same picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "codec/jpg_glue_encode.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "bench_tjbench.h"
#include "support/pnm.h"
#include "support/support.h"

namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;

// A photograph-like picture: smooth gradients, texture and edges.
struct BenchPicture {
    Bitmap bmp;
    std::vector<std::uint8_t> pixels;
    std::vector<BYTE*> rows;
    explicit BenchPicture(std::int32_t bits) {
        const std::int32_t bpp = bits / 8;
        pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * bpp);
        std::uint32_t state = 1;
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth * bpp; ++x) {
                state = state * 1664525u + 1013904223u;
                const std::int32_t v = (x / bpp + 2 * y) / 9 + ((x / bpp / 40 + y / 30) % 3) * 40 + static_cast<std::int32_t>(state >> 29);
                pixels[static_cast<std::size_t>(y) * kWidth * bpp + x] = static_cast<std::uint8_t>(v);
            }
        bmp.width = kWidth;
        bmp.height = kHeight;
        bmp.bits = bits;
        bmp.stride = kWidth * bpp;
        for (std::int32_t y = 0; y < kHeight; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * bmp.stride);
        bmp.rows = rows.data();
        for (int n = 0; n < 256; ++n) bmp.palette[n] = {BYTE(n), BYTE(n), BYTE(n), 0};
    }
};

// A stream that only counts what it is given.
FileStream CountingStream(std::int64_t* counter) {
    static std::int64_t* target = nullptr;
    target = counter;
    FileStream s{};
    s.driver.streamWrite = [](FileStream*, const void*, std::int32_t n) -> std::int32_t {
        *target += n;
        return n;
    };
    s.driver.streamClose = [](FileStream*) {};
    return s;
}

void EncodeBitmap(benchmark::State& state, std::int32_t bits) {
    const BenchPicture pic(bits);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        FileStream stream = CountingStream(&bytes);
        if (JpgEncodeBitmap(&stream, &pic.bmp, 75) != 0) state.SkipWithError("encode failed");
    }
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes) / double(state.iterations());
}

void BM_JpgEncodeBitmapColour(benchmark::State& state) { EncodeBitmap(state, 24); }
void BM_JpgEncodeBitmapGrey(benchmark::State& state) { EncodeBitmap(state, 8); }

// The colour picture as a PPM file in the folder, for the reference tools.
std::string WriteColourPpm(const support::TempDir& dir) {
    const BenchPicture pic(24);
    support::Pnm ppm{kWidth, kHeight, 3, {}};
    for (std::size_t i = 0; i < pic.pixels.size(); i += 3)
        ppm.pixels.insert(ppm.pixels.end(), {pic.pixels[i + 2], pic.pixels[i + 1], pic.pixels[i]});
    const std::string path = (dir / "in.ppm").string();
    support::WritePnm(path, ppm);
    return path;
}

void BM_ReferenceCjpegColour(benchmark::State& state) {
    if (!support::HaveTool("cjpeg")) {
        state.SkipWithError("cjpeg is missing (libjpeg-turbo-progs)");
        return;
    }
    support::TempDir dir;
    const std::string path = WriteColourPpm(dir);
    for (auto _ : state) {
        const auto run = support::RunTool({"cjpeg", "-dct", "int", "-optimize", "-sample", "1x1", "-quality", "75",
                                           "-outfile", (dir / "out.jpg").string(), path});
        if (run.exitCode != 0) state.SkipWithError("cjpeg failed");
    }
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// tjbench's own compression figure for the same picture and settings
// (quality 75, no subsampling, accurate transform); one run, the figure is the
// "tjbench MP/s" counter.
void BM_TjbenchEncodeColour(benchmark::State& state) {
    support::TempDir dir;
    const std::string path = WriteColourPpm(dir);
    double figure = -1;
    for (auto _ : state) figure = TjbenchMegapixels({path, "75", "-subsamp", "444", "-componly"}, 3);
    if (figure < 0) return state.SkipWithError("tjbench missing or failed (libjpeg-turbo-progs)");
    state.counters["tjbench MP/s"] = figure;
}

}  // namespace

BENCHMARK(BM_JpgEncodeBitmapColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpgEncodeBitmapGrey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceCjpegColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TjbenchEncodeColour)->Unit(benchmark::kMillisecond)->Iterations(1);
