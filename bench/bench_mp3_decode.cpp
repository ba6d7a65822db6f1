// MP3 decoding speed: 60 s stereo files at 128 and 320 kbit/s (made by sox
// and lame), decoded from memory through the decoder holder, beside
// `mpg123 -q -t` of the same file in the same run. Goal: vs_mpg123 <= 1.
#include <benchmark/benchmark.h>

#include "audio/decode/mp3_decoder.h"
#include "bench_audio_files.h"

namespace {

template <int Kbits>
const benchaudio::BenchFile& File() {
    static const benchaudio::BenchFile f = benchaudio::EncodeBenchFile(
        "out" + std::to_string(Kbits) + ".mp3", [](const std::string& wav, const std::string& out) -> std::vector<std::string> {
            return {"lame", "--quiet", "-b", std::to_string(Kbits), wav, out};
        });
    return f;
}

void BM_Mp3Decode128k(benchmark::State& state) { benchaudio::RunDecoder(state, File<128>(), SndOpenMp3Decoder); }
void BM_Mp3Decode320k(benchmark::State& state) { benchaudio::RunDecoder(state, File<320>(), SndOpenMp3Decoder); }

}  // namespace

BENCHMARK(BM_Mp3Decode128k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mp3Decode320k)->Unit(benchmark::kMillisecond)->UseRealTime();
