// MP3 decoding speed in multiples of real time: a 60 s stereo file at
// 320 kbit/s (made by sox and lame), decoded from memory through the decoder
// holder, next to `mpg123 -s` of the same file with its output read through a
// pipe (a whole process run, file reading included).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/decoder.h"
#include "audio/mp3_decoder.h"
#include "support/support.h"

namespace {

constexpr double kSeconds = 60;

struct BenchFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

const BenchFile& File() {
    static support::TempDir dir;
    static BenchFile f = [] {
        const std::string wav = (dir / "in.wav").string();
        BenchFile b{(dir / "out.mp3").string(), {}};
        support::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "60", "sine",
                          "200-8000", "pinknoise", "gain", "-6"});
        support::RunTool({"lame", "--quiet", "-b", "320", wav, b.path});
        b.bytes = support::ReadFileBytes(b.path);
        return b;
    }();
    return f;
}

struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::int32_t position;
};

std::int32_t Seek(void* user, std::int32_t distance, std::int32_t whence) {
    auto* m = static_cast<Memory*>(user);
    const std::int32_t size = static_cast<std::int32_t>(m->bytes->size());
    const std::int32_t target = (whence == 0 ? 0 : whence == 1 ? m->position : size) + distance;
    if (target < 0) return -1;
    m->position = target < size ? target : size;
    return m->position;
}

std::int32_t Read(void* user, void* buffer, std::int32_t length) {
    auto* m = static_cast<Memory*>(user);
    const std::int32_t left = static_cast<std::int32_t>(m->bytes->size()) - m->position;
    const std::int32_t n = length < left ? length : left;
    std::memcpy(buffer, m->bytes->data() + m->position, static_cast<std::size_t>(n));
    m->position += n;
    return n;
}

std::int32_t Write(void*, const void*, std::int32_t) { return -1; }

void SetRealTime(benchmark::State& state) {
    state.counters["x realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Mp3Decode(benchmark::State& state) {
    const BenchFile& f = File();
    if (f.bytes.empty()) return state.SkipWithError("sox or lame missing");
    const StreamCallbacks callbacks{Seek, Read, Write};
    std::vector<std::int16_t> block(Mp3Decoder::kMaxBlockBytes / 2);
    for (auto _ : state) {
        Memory m{&f.bytes, 0};
        DecoderHolder* holder = DecNewHolder();
        SndOpenMp3Decoder(holder, &callbacks, &m);
        DecoderFormat format;
        DecGetFormat(holder, &format);
        std::int32_t timestamp;
        while (!DecIsAtEnd(holder)) DecDecode(holder, block.data(), &timestamp);
        DecFreeHolder(holder);
        benchmark::DoNotOptimize(block.data());
    }
    SetRealTime(state);
}

void BM_Mpg123(benchmark::State& state) {
    const BenchFile& f = File();
    if (f.bytes.empty() || !support::HaveTool("mpg123")) return state.SkipWithError("mpg123, sox or lame missing");
    for (auto _ : state) support::RunTool({"mpg123", "-q", "-s", f.path});
    SetRealTime(state);
}

}  // namespace

BENCHMARK(BM_Mp3Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpg123)->Unit(benchmark::kMillisecond)->UseRealTime();
