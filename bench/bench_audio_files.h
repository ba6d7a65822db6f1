// Helpers of the audio decoder benchmarks: decoding a whole file held in
// memory through a decoder holder, and the real-time counter.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/decode/decoder.h"
#include "audio/graph/sound_file.h"
#include "support/support.h"

namespace benchaudio {

struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::int32_t position;
};

inline std::int32_t Seek(void* user, std::int32_t distance, std::int32_t whence) {
    auto* m = static_cast<Memory*>(user);
    const std::int32_t size = static_cast<std::int32_t>(m->bytes->size());
    const std::int32_t target = (whence == 0 ? 0 : whence == 1 ? m->position : size) + distance;
    if (target < 0) return -1;
    m->position = target < size ? target : size;
    return m->position;
}

inline std::int32_t Read(void* user, void* buffer, std::int32_t length) {
    auto* m = static_cast<Memory*>(user);
    const std::int32_t left = static_cast<std::int32_t>(m->bytes->size()) - m->position;
    const std::int32_t n = length < left ? length : left;
    std::memcpy(buffer, m->bytes->data() + m->position, static_cast<std::size_t>(n));
    m->position += n;
    return n;
}

inline std::int32_t Write(void*, const void*, std::int32_t) { return -1; }

// Opens the decoder over the bytes and decodes to the end.
inline void DecodeWhole(const std::vector<std::uint8_t>& bytes, DecoderFactory factory) {
    static const StreamCallbacks callbacks{Seek, Read, Write};
    Memory m{&bytes, 0};
    DecoderHolder* holder = DecNewHolder();
    factory(holder, &callbacks, &m);
    DecoderFormat format;
    DecGetFormat(holder, &format);
    std::vector<std::int16_t> block(static_cast<std::size_t>(DecGetMaxBlock(holder)) / 2 + 1);
    std::int32_t timestamp;
    while (!DecIsAtEnd(holder)) DecDecode(holder, block.data(), &timestamp);
    DecFreeHolder(holder);
    benchmark::DoNotOptimize(block.data());
}

inline constexpr double kSeconds = 60;

// Seconds of sound decoded per second of run.
inline void SetRealTime(benchmark::State& state) {
    state.counters["x realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

struct BenchFile {
    std::string path;
    std::vector<std::uint8_t> bytes;   // empty when a tool failed
};

// 60 s of a stereo sweep and pink noise at 44100 Hz made by sox, and the file
// `name` that the encoder's command line (given the WAVE file and the
// output's path) makes of it, in a folder that lasts for the process.
inline BenchFile EncodeBenchFile(const std::string& name,
                                 std::vector<std::string> (*command)(const std::string& wav, const std::string& out)) {
    static support::TempDir dir;
    const std::string wav = (dir / (name + ".wav")).string();
    BenchFile b{(dir / name).string(), {}};
    support::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "60", "sine", "200-8000",
                      "pinknoise", "gain", "-6"});
    support::RunTool(command(wav, b.path));
    b.bytes = support::ReadFileBytes(b.path);
    return b;
}

// The median wall time in milliseconds of `runs` whole-process runs of the
// command.
inline double MedianToolMs(const std::vector<std::string>& argv, int runs = 7) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        support::RunTool(argv);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Puts the reference command's time beside ours (milliseconds per
// iteration): `<name>_ms` and `vs_<name>`, ours over the reference's (at or
// below 1 meets the goal).
inline void SetBeside(benchmark::State& state, double oursMs, const std::string& name, double referenceMs) {
    state.counters[name + "_ms"] = referenceMs;
    state.counters["vs_" + name] = referenceMs > 0 ? oursMs / referenceMs : 0;
}

// Our decoder over the file in memory, beside `mpg123 -q -t` (decoding
// without output; a whole process run, file reading included) in the same
// run.
inline void RunDecoder(benchmark::State& state, const BenchFile& f, DecoderFactory factory) {
    if (f.bytes.empty() || !support::HaveTool("mpg123")) return state.SkipWithError("mpg123, sox or the encoder missing");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DecodeWhole(f.bytes, factory);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    SetRealTime(state);
    SetBeside(state, total / double(state.iterations()), "mpg123", MedianToolMs({"mpg123", "-q", "-t", f.path}));
}

}  // namespace benchaudio
