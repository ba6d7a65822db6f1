// The audio engine against real time: decoding and resampling a minute of
// WAVE from 22,050 and from 48,000 Hz to 44,100 Hz through the Resample node
// (as multiples of real time, beside `sox rate` of the same file to raw
// samples in the same run; goal: vs_sox <= 1), and one 20 ms refill of a
// four-item ComplexMixer against its 20 ms budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "audio/graph/complex_mixer.h"
#include "audio/graph/resample.h"
#include "audio/graph/sound.h"
#include "bench_audio_files.h"
#include "platform/file_stream.h"
#include "support/support.h"

namespace {

// Reads a sound to its end, exporting 2048 frames at a time as the player does.
std::int64_t Play(Sound* s) {
    std::vector<std::int16_t> block(2048 * std::size_t(s->channels));
    std::int64_t position = 0;
    while (true) {
        if (s->pump && !s->ended && s->producedEnd < position + 2048) {
            s->pump(0, s);
            continue;
        }
        auto n = std::int32_t(std::min<std::int64_t>(s->producedEnd - position, 2048));
        if (n <= 0) break;
        ExportRequest r{s, block.data(), n, position, 16};
        AudioExportPcm(&r);
        position += n;
        AudioAccessSamples(s, -1, position, 0, 0, 2);
    }
    return position;
}

void DecodeAndResample(benchmark::State& state, int rate) {
    support::TempDir dir;
    const std::string wav = (dir / "minute.wav").string();
    support::RunTool({"sox", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "16", wav, "synth", "60", "sine",
                      "200-8000", "pinknoise", "vol", "0.5"});
    const auto bytes = support::ReadFileBytes(wav);
    std::int64_t frames = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FileStream* file = FileNewMemStream();
        StreamWrite(file, bytes.data(), std::int32_t(bytes.size()));
        StreamSeek(file, 0, 0);
        Sound* source = SndOpen(SndTypeRiffWave, file);
        ResampleParams p;
        p.source = source;
        p.flags = 1;
        p.rate = 44100;
        p.quality = 1;
        Sound* out = AudioNewResample(&p);
        frames = Play(out);
        SndFree(out);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double soxMs = benchaudio::MedianToolMs({"sox", wav, "-t", "raw", (dir / "out.raw").string(), "rate", "44100"});
    state.counters["x_realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    benchaudio::SetBeside(state, total / double(state.iterations()), "sox", soxMs);
    state.counters["frames"] = double(frames);
}

void BM_DecodeResample22050To44100(benchmark::State& state) { DecodeAndResample(state, 22050); }
void BM_DecodeResample48000To44100(benchmark::State& state) { DecodeAndResample(state, 48000); }

std::int32_t Endless(void* user, Sound** sound) {
    const int kind = *static_cast<int*>(user);
    SoundFormat f;
    f.channels = std::int16_t(kind == 1 ? 1 : 2);
    f.rate = kind == 2 ? 22050 : 44100;
    f.bits = 16;
    Sound* s = SndCreate(SndTypeBuffer, &f);
    s->pump = s->destroy = [](std::int16_t message, Sound* me) -> std::int32_t {
        if (message != 0) return message == -1 ? 0 : -1;
        for (std::int32_t c = 0; c < me->channels; ++c) {
            auto* out = static_cast<std::int32_t*>(AudioAccessSamples(me, c, me->producedEnd, 4096, 1, 2));
            for (int i = 0; i < 4096; ++i) out[i] = std::int32_t((me->producedEnd + i) * 7919 % 65536 - 32768) << 12;
        }
        me->producedEnd += 4096;
        return 0;
    };
    *sound = s;
    return 1;
}

// Four items at once: two stereo at the mix rate, one mono, one at 22,050 Hz.
void BM_ComplexMixerFourItems20ms(benchmark::State& state) {
    static int kinds[4] = {0, 0, 1, 2};
    MixItem items[4];
    for (int i = 0; i < 4; ++i) {
        items[i].start = 0;
        items[i].factory = Endless;
        items[i].factoryUser = &kinds[i];
        items[i].level = 64;
    }
    ComplexMixerParams p;
    p.staticCount = 4;
    p.staticItems = items;
    p.endless = 1;
    Sound* m = AudioNewComplexMixer(&p);
    std::vector<std::int16_t> block(882 * 2);
    std::int64_t position = 0;
    for (auto _ : state) {
        while (m->producedEnd < position + 882) m->pump(0, m);
        ExportRequest r{m, block.data(), 882, position, 16};
        AudioExportPcm(&r);
        position += 882;
        AudioAccessSamples(m, -1, position, 0, 0, 2);
    }
    state.counters["budget_ms"] = 20;
    SndFree(m);
}

}  // namespace

BENCHMARK(BM_DecodeResample22050To44100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeResample48000To44100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ComplexMixerFourItems20ms)->Unit(benchmark::kMicrosecond);
