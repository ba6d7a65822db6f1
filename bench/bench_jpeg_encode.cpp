// JPEG encoding speed: JpgEncodeBitmap (optimised tables, accurate
// transform, 4:4:4) of 1920x1080 and 6000x4000 colour and grey pictures at
// quality 75 and 95, next to tjbench compressing the same picture with the
// accurate transform, with its default tables and with optimised ones. The
// goal: our time at or below the library's with optimised tables.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "codec/jpg_glue_encode.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "bench_tjbench.h"
#include "support/pnm.h"
#include "support/support.h"

namespace {

// A photograph-like picture: smooth gradients, texture and edges.
struct BenchPicture {
    Bitmap bmp;
    std::vector<std::uint8_t> pixels;
    std::vector<BYTE*> rows;
    BenchPicture(std::int32_t width, std::int32_t height, std::int32_t bits) {
        const std::int32_t bpp = bits / 8;
        pixels.resize(static_cast<std::size_t>(width) * height * bpp);
        std::uint32_t state = 1;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width * bpp; ++x) {
                state = state * 1664525u + 1013904223u;
                const std::int32_t v = (x / bpp + 2 * y) / 9 + ((x / bpp / 40 + y / 30) % 3) * 40 + static_cast<std::int32_t>(state >> 29);
                pixels[static_cast<std::size_t>(y) * width * bpp + x] = static_cast<std::uint8_t>(v);
            }
        bmp.width = width;
        bmp.height = height;
        bmp.bits = bits;
        bmp.stride = width * bpp;
        for (std::int32_t y = 0; y < height; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * bmp.stride);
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

BenchCase CaseOf(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
            static_cast<int>(state.range(3))};
}

void BM_JpgEncodeBitmap(benchmark::State& state) {
    const BenchCase c = CaseOf(state);
    const auto [w, h, quality, colour] = c;
    const BenchPicture pic(w, h, colour ? 24 : 8);
    std::int64_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        FileStream stream = CountingStream(&bytes);
        const auto start = std::chrono::steady_clock::now();
        if (JpgEncodeBitmap(&stream, &pic.bmp, quality) != 0) state.SkipWithError("encode failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    OurMilliseconds()[c] = 1000 * seconds / double(state.iterations());
    state.counters["MP/s"] = benchmark::Counter(double(w) * h * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes) / double(state.iterations());
}

// tjbench's own compression figures for the same picture and settings, one
// run each; the goal counters compare them with ours.
void BM_TjbenchEncode(benchmark::State& state) {
    const BenchCase c = CaseOf(state);
    const auto [w, h, quality, colour] = c;
    support::TempDir dir;
    const BenchPicture pic(w, h, colour ? 24 : 8);
    support::Pnm pnm{w, h, colour ? 3 : 1, {}};
    if (colour) {
        for (std::size_t i = 0; i < pic.pixels.size(); i += 3)
            pnm.pixels.insert(pnm.pixels.end(), {pic.pixels[i + 2], pic.pixels[i + 1], pic.pixels[i]});
    } else {
        pnm.pixels = pic.pixels;
    }
    const std::string path = (dir / (colour ? "in.ppm" : "in.pgm")).string();
    support::WritePnm(path, pnm);
    const std::vector<std::string> args{path, std::to_string(quality), "-subsamp", colour ? "444" : "GRAY",
                                        "-accuratedct", "-componly"};
    double plain = -1, optimised = -1;
    for (auto _ : state) {
        plain = TjbenchMegapixels(args, 3);
        optimised = TjbenchMegapixels(args, 3, true);
    }
    if (plain < 0 || optimised < 0) return state.SkipWithError("tjbench missing or failed (libjpeg-turbo-progs)");
    state.counters["tjbench MP/s"] = plain;
    state.counters["tjbench optimised MP/s"] = optimised;
    ReportGoal(state, c, optimised, "tjbench optimised");
}

const bool registered = [] {
    for (auto [w, h] : {std::pair{1920, 1080}, {6000, 4000}})
        for (int q : {75, 95})
            for (int colour : {1, 0}) {
                benchmark::RegisterBenchmark("BM_JpgEncodeBitmap", &BM_JpgEncodeBitmap)
                    ->ArgNames({"w", "h", "q", "colour"})
                    ->Args({w, h, q, colour})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark("BM_TjbenchEncode", &BM_TjbenchEncode)
                    ->ArgNames({"w", "h", "q", "colour"})
                    ->Args({w, h, q, colour})
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
    return true;
}();

}  // namespace
