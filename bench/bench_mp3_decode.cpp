// MP3 decoding speed in multiples of real time: a 60 s stereo file at
// 320 kbit/s (made by sox and lame), decoded from memory through the decoder
// holder, next to `mpg123 -s` of the same file with its output read through a
// pipe (a whole process run, file reading included).
#include <benchmark/benchmark.h>

#include "audio/mp3_decoder.h"
#include "bench_audio_files.h"

namespace {

const benchaudio::BenchFile& File() {
    static const benchaudio::BenchFile f = benchaudio::EncodeBenchFile(
        "out.mp3", [](const std::string& wav, const std::string& out) -> std::vector<std::string> {
            return {"lame", "--quiet", "-b", "320", wav, out};
        });
    return f;
}

void BM_Mp3Decode(benchmark::State& state) { benchaudio::RunDecoder(state, File(), SndOpenMp3Decoder); }
void BM_Mpg123(benchmark::State& state) { benchaudio::RunMpg123(state, File()); }

}  // namespace

BENCHMARK(BM_Mp3Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpg123)->Unit(benchmark::kMillisecond)->UseRealTime();
