// Layer II decoding speed in multiples of real time: a 60 s stereo file at
// 384 kbit/s (made by sox and ffmpeg), decoded from memory through the
// decoder holder, next to `mpg123 -s` of the same file with its output read
// through a pipe (a whole process run, file reading included).
#include <benchmark/benchmark.h>

#include "audio/l12_decoder.h"
#include "bench_audio_files.h"

namespace {

const benchaudio::BenchFile& File() {
    static const benchaudio::BenchFile f = benchaudio::EncodeBenchFile(
        "out.mp2", [](const std::string& wav, const std::string& out) -> std::vector<std::string> {
            return {"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "mp2", "-b:a", "384k", out};
        });
    return f;
}

void BM_Layer2Decode(benchmark::State& state) { benchaudio::RunDecoder(state, File(), SndOpenMpegDecoder); }
void BM_Mpg123Layer2(benchmark::State& state) { benchaudio::RunMpg123(state, File()); }

}  // namespace

BENCHMARK(BM_Layer2Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpg123Layer2)->Unit(benchmark::kMillisecond)->UseRealTime();
