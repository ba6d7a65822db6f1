// JPEG decoding speed in megapixels per second: 4:4:4 colour and grey files
// of 1920x1080 and 6000x4000 at quality 75 and 95, decoded from a memory
// stream through the glue (transform chosen from the processor) and through
// the plain functions with the accurate transform, next to djpeg -dct int on
// the same file (a whole process run, file reading and writing included) and
// tjbench's in-process figure. The goal: the glue's time at or below
// tjbench's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "codec/jpg_dec.h"
#include "codec/jpg_glue_decode.h"
#include "display/low/cpu_caps.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "bench_tjbench.h"
#include "support/pnm.h"
#include "support/support.h"

namespace {

std::map<BenchCase, double>& InPlaceMilliseconds() {
    static std::map<BenchCase, double> times;
    return times;
}

struct BenchFile {
    std::string path;
    std::vector<std::uint8_t> jpeg;
};

// Gradients with texture, so the entropy data looks like a photograph's.
std::vector<std::uint8_t> MakePnm(int w, int h, int channels) {
    support::Pnm picture{w, h, channels, {}};
    std::vector<std::uint8_t>& out = picture.pixels;
    out.reserve(static_cast<std::size_t>(w) * h * channels);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                state = state * 1664525u + 1013904223u;
                const int v = ((x * (2 + c)) / 7 + (y * (3 - c)) / 5 + static_cast<int>(state >> 28)) & 255;
                out.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    return support::EncodePnm(picture);
}

const BenchFile& File(int w, int h, int quality, bool colour) {
    static support::TempDir dir;
    static std::map<std::tuple<int, int, int, bool>, BenchFile> files;
    const auto key = std::make_tuple(w, h, quality, colour);
    auto it = files.find(key);
    if (it != files.end()) return it->second;
    const std::string base = std::to_string(w) + "x" + std::to_string(h) + "_q" + std::to_string(quality) + (colour ? "_c" : "_g");
    support::WriteFileBytes(dir / (base + ".pnm"), MakePnm(w, h, colour ? 3 : 1));
    BenchFile f{(dir / (base + ".jpg")).string(), {}};
    support::RunTool({"cjpeg", "-quality", std::to_string(quality), "-sample", "1x1", "-outfile", f.path,
                      (dir / (base + ".pnm")).string()});
    f.jpeg = support::ReadFileBytes(f.path);
    return files.emplace(key, std::move(f)).first->second;
}

void SetRate(benchmark::State& state, int w, int h) {
    state.counters["MP/s"] = benchmark::Counter(w * static_cast<double>(h) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t cursor;
};

std::int32_t ReadBytes(void* context, std::uint8_t* buffer, std::int32_t length) {
    auto* r = static_cast<Reader*>(context);
    const std::size_t n = std::min(r->bytes->size() - r->cursor, static_cast<std::size_t>(length));
    std::memcpy(buffer, r->bytes->data() + r->cursor, n);
    r->cursor += n;
    return static_cast<std::int32_t>(n);
}

void BM_JpegDecodeGlue(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const BenchFile& f = File(w, h, static_cast<int>(state.range(2)), state.range(3) != 0);
    if (f.jpeg.empty()) return state.SkipWithError("cjpeg failed");
    FileStream* stream = FileNewMemStream();
    StreamWrite(stream, f.jpeg.data(), static_cast<std::int32_t>(f.jpeg.size()));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        StreamSeek(stream, 0, 0);
        Bitmap* bmp = JpgDecodeStream(stream, -1, -1);
        if (!bmp) state.SkipWithError("decode failed");
        BitDestroy(bmp);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    StreamClose(stream);
    OurMilliseconds()[{w, h, static_cast<int>(state.range(2)), static_cast<int>(state.range(3))}] =
        1000 * seconds / double(state.iterations());
    SetRate(state, w, h);
}

void BM_JpegDecodePortable(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const BenchFile& f = File(w, h, static_cast<int>(state.range(2)), state.range(3) != 0);
    if (f.jpeg.empty()) return state.SkipWithError("cjpeg failed");
    const int channels = state.range(3) ? 3 : 1;
    std::vector<std::uint8_t> band(static_cast<std::size_t>(w) * channels * 8);
    std::vector<std::uint8_t*> rows;
    for (int i = 0; i < 8; ++i) rows.push_back(band.data() + static_cast<std::size_t>(i) * w * channels);
    for (auto _ : state) {
        Reader r{&f.jpeg, 0};
        JpegDecoder* d = nullptr;
        JpgDecCreate(&d, &r, ReadBytes);
        JpgImageInfo info;
        JpgDecGetInfo(d, &info);
        for (int y = 0; y < info.outputHeight; y += info.rowsPerCall) {
            if (JpgDecReadRows(d, rows.data()) != JpgCode::Ok) state.SkipWithError("decode failed");
        }
        JpgDecDestroy(d);
        benchmark::DoNotOptimize(band.data());
    }
    SetRate(state, w, h);
}

// The plain functions with the glue's settings on this processor, into one
// full-size picture buffer that every iteration reuses, as tjbench's loop
// does: the decoder's own time, without the glue's fresh bitmap (whose pages
// the system maps on first touch).
void BM_JpegDecodeInPlace(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const BenchFile& f = File(w, h, static_cast<int>(state.range(2)), state.range(3) != 0);
    if (f.jpeg.empty()) return state.SkipWithError("cjpeg failed");
    const std::size_t rowBytes = static_cast<std::size_t>(w) * (state.range(3) ? 3 : 1);
    std::vector<std::uint8_t> picture(rowBytes * static_cast<std::size_t>(h));
    std::vector<std::uint8_t> spare(rowBytes);
    CpuCaps caps;
    CpuGetCaps(&caps);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Reader r{&f.jpeg, 0};
        JpegDecoder* d = nullptr;
        JpgDecCreate(&d, &r, ReadBytes);
        JpgDecSettings s;
        JpgDecGetDefaults(&s);
        s.mmx = static_cast<std::int32_t>(caps.Word(3));
        s.idctMode = s.mmx ? 0 : 3;
        s.classifyFlag = 1;
        JpgImageInfo info;
        if (JpgDecSetSettings(d, &s) != JpgCode::Ok || JpgDecGetInfo(d, &info) != JpgCode::Ok)
            state.SkipWithError("settings refused");
        std::vector<std::uint8_t*> band(static_cast<std::size_t>(info.rowsPerCall));
        for (int y = 0; y < info.outputHeight; y += info.rowsPerCall) {
            for (int i = 0; i < info.rowsPerCall; ++i)
                band[static_cast<std::size_t>(i)] = y + i < h ? picture.data() + rowBytes * static_cast<std::size_t>(y + i) : spare.data();
            if (JpgDecReadRows(d, band.data()) != JpgCode::Ok) state.SkipWithError("decode failed");
        }
        JpgDecDestroy(d);
        benchmark::DoNotOptimize(picture.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    InPlaceMilliseconds()[{w, h, static_cast<int>(state.range(2)), static_cast<int>(state.range(3))}] =
        1000 * seconds / double(state.iterations());
    SetRate(state, w, h);
}

void BM_DjpegInt(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const BenchFile& f = File(w, h, static_cast<int>(state.range(2)), state.range(3) != 0);
    if (f.jpeg.empty() || !support::HaveTool("djpeg")) return state.SkipWithError("djpeg or cjpeg missing");
    for (auto _ : state) {
        support::RunTool({"djpeg", "-dct", "int", "-pnm", "-outfile", "/dev/null", f.path});
    }
    SetRate(state, w, h);
}

// tjbench's own decompression figure for the same file (its default, the
// accurate integer transform, as djpeg -dct int; a grey file comes out as
// blue-green-red pixels, tjbench having no grey output); one run, the figure
// is the "tjbench MP/s" counter.
void BM_TjbenchDecode(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const BenchFile& f = File(w, h, static_cast<int>(state.range(2)), state.range(3) != 0);
    if (f.jpeg.empty()) return state.SkipWithError("cjpeg failed");
    double figure = -1;
    for (auto _ : state) {
        figure = TjbenchMegapixels({f.path, "-accuratedct"}, 1);
    }
    if (figure < 0) return state.SkipWithError("tjbench missing or failed (libjpeg-turbo-progs)");
    state.counters["tjbench MP/s"] = figure;
    // The goal: our decode at or below the library's in-process time, for the
    // decoder into a reused buffer as tjbench decodes, and for the glue.
    const BenchCase c{w, h, static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
    ReportGoal(state, c, figure, "tjbench");
    const auto inPlace = InPlaceMilliseconds().find(c);
    if (inPlace == InPlaceMilliseconds().end()) return;
    state.counters["in place ms"] = inPlace->second;
    state.counters["in place goal met"] = inPlace->second <= state.counters["tjbench ms"] ? 1 : 0;
}

// Each file's four figures are registered together, so they print side by side.
const bool registered = [] {
    for (auto [w, h] : {std::pair{1920, 1080}, {6000, 4000}}) {
        for (int q : {75, 95}) {
            for (int colour : {1, 0}) {
                for (auto [name, fn] : {std::pair{"BM_JpegDecodeGlue", &BM_JpegDecodeGlue},
                                        {"BM_JpegDecodeInPlace", &BM_JpegDecodeInPlace},
                                        {"BM_JpegDecodePortable", &BM_JpegDecodePortable},
                                        {"BM_DjpegInt", &BM_DjpegInt}}) {
                    benchmark::RegisterBenchmark(name, fn)
                        ->ArgNames({"w", "h", "q", "colour"})
                        ->Args({w, h, q, colour})
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
                benchmark::RegisterBenchmark("BM_TjbenchDecode", &BM_TjbenchDecode)
                    ->ArgNames({"w", "h", "q", "colour"})
                    ->Args({w, h, q, colour})
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        }
    }
    return true;
}();

}  // namespace
