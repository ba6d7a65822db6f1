// Layer II decoding speed: a 60 s stereo file at 192 kbit/s (made by sox and
// ffmpeg), decoded from memory through the decoder holder, beside
// `mpg123 -q -t` of the same file in the same run. Goal: vs_mpg123 <= 1.
#include <benchmark/benchmark.h>

#include "audio/decode/l12_decoder.h"
#include "bench_audio_files.h"

namespace {

const benchaudio::BenchFile& File() {
    static const benchaudio::BenchFile f = benchaudio::EncodeBenchFile(
        "out.mp2", [](const std::string& wav, const std::string& out) -> std::vector<std::string> {
            return {"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "mp2", "-b:a", "192k", out};
        });
    return f;
}

void BM_Layer2Decode192k(benchmark::State& state) { benchaudio::RunDecoder(state, File(), SndOpenMpegDecoder); }

}  // namespace

BENCHMARK(BM_Layer2Decode192k)->Unit(benchmark::kMillisecond)->UseRealTime();
