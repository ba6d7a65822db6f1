#include "audio/graph/sound_file.h"

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "platform/file_stream.h"
#include "sound_fixture.h"

using namespace audiotest;

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> head, std::size_t total, std::size_t at = 0,
                                std::initializer_list<int> later = {}) {
    std::vector<std::uint8_t> v(total, 0x11);
    std::size_t i = 0;
    for (int b : head) v[i++] = std::uint8_t(b);
    i = at;
    for (int b : later) v[i++] = std::uint8_t(b);
    return v;
}

}  // namespace

TEST(SoundProbe, PicksTheBestScoringType) {
    WaveSpec wave;
    wave.data = std::vector<std::uint8_t>(400, 0);
    auto riff = MakeWave(wave);
    // A Layer III-like sync inside the WAVE data: Layer III scores 10, WAVE 100.
    riff[100] = 0xFF;
    riff[101] = 0xFB;
    riff[102] = 0x90;
    WaveSpec mpegInWave = wave;
    mpegInWave.tag = 0x55;
    auto wrapped = MakeWave(mpegInWave);
    wrapped[100] = 0xFF;
    wrapped[101] = 0xFB;
    wrapped[102] = 0x90;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int16_t type;
    };
    const Case cases[] = {
        {"ID3 tag", Bytes({'I', 'D', '3', 4, 0}, 600), SndTypeLayer3},
        {"Layer III frame at 0", Bytes({0xFF, 0xFB, 0x90, 0x64}, 600), SndTypeLayer3},
        {"Layer III frame after 200 bytes", Bytes({0}, 600, 200, {0xFF, 0xFB, 0x90, 0x64}), SndTypeLayer3},
        {"MPEG-2 Layer III frame", Bytes({0xFF, 0xF3, 0x90, 0x64}, 600), SndTypeLayer3},
        {"Layer II frame at 0", Bytes({0xFF, 0xFD, 0x90, 0x64}, 600), SndTypeLayer12},
        {"Layer I frame at 0", Bytes({0xFF, 0xFF, 0x90, 0x64}, 600), SndTypeLayer12},
        {"Layer II with a Layer III pattern later", Bytes({0xFF, 0xFD, 0x90, 0x64}, 600, 300, {0xFF, 0xFB, 0x90}), SndTypeLayer12},
        {"Layer II with bad rate", Bytes({0xFF, 0xFD, 0x9C, 0x64}, 600), -1},
        {"Layer II with bit-rate index 15", Bytes({0xFF, 0xFD, 0xF0, 0x64}, 600), -1},
        {"RIFF/WAVE", riff, SndTypeRiffWave},
        {"MPEG in WAVE", wrapped, SndTypeLayer3},
        {"nothing", Bytes({0}, 600), -1},
        {"too short", Bytes({0xFF}, 2), -1},
        {"empty", {}, -1},
    };
    for (const Case& c : cases) {
        FileStream* s = MemoryFile(c.bytes);
        EXPECT_EQ(SndProbe(s), c.type) << c.what;
        StreamClose(s);
    }
}

TEST(SoundProbe, StreamsWithoutSeekOrReadScoreZero) {
    FileStream* s = MemoryFile(Bytes({'I', 'D', '3'}, 100));
    auto seek = s->driver.streamSeek;
    s->driver.streamSeek = nullptr;
    EXPECT_EQ(SndProbeLayer3(s), 0);
    EXPECT_EQ(SndProbeLayer12(s), 0);
    EXPECT_EQ(SndProbeRiffWave(s), 0);
    s->driver.streamSeek = seek;
    EXPECT_EQ(SndProbeLayer3(s), 100);
    StreamClose(s);
}

TEST(SoundFile, WaveSoundDecodesAndOwnsItsStream) {
    WaveSpec spec;
    spec.channels = 1;
    spec.bits = 8;
    spec.blockAlign = 1;
    spec.rate = 22050;
    for (int i = 0; i < 20000; ++i) spec.data.push_back(std::uint8_t(i * 7));
    FileStream* stream = MemoryFile(MakeWave(spec));
    ASSERT_EQ(SndProbe(stream), SndTypeRiffWave);
    Sound* s = SndOpen(SndTypeRiffWave, stream);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kindTag, SndTypeRiffWave);
    EXPECT_EQ(s->rate, 22050);
    EXPECT_EQ(s->bits, 8);
    std::int64_t length = 0;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdGetLength, reinterpret_cast<std::intptr_t>(s), reinterpret_cast<std::intptr_t>(&length), 0), 0);
    EXPECT_EQ(length, 20000);
    std::int16_t base = 0;
    EXPECT_EQ(SndControl(SndTypeRiffWave, SndCmdGetBaseType, 0, reinterpret_cast<std::intptr_t>(&base), 0), 0);
    EXPECT_EQ(base, SndTypeBuffer);
    EXPECT_EQ(SndControl(SndTypeRiffWave, 54, 0, 0, 0), 0);
    EXPECT_EQ(SndControl(SndTypeRiffWave, 999, 0, 0, 0), -1);
    EXPECT_EQ(s->pump(-4, s), 0);
    EXPECT_EQ(s->pump(-7, s), -1);
    auto samples = Drain(s);
    ASSERT_EQ(samples.size(), 20000u);
    for (int i : {0, 1, 19999}) {
        EXPECT_EQ(samples[std::size_t(i)], std::int32_t(std::uint32_t(std::int32_t(std::uint8_t(i * 7)) - 128) << 24)) << i;
    }
    EXPECT_TRUE(s->ended);
    EXPECT_EQ(s->pump, nullptr);
    EXPECT_EQ(s->priv, nullptr);  // the decoder and the file went at the end
    SndFree(s);
}

TEST(SoundFile, SeekSkipsBytes) {
    WaveSpec spec;
    for (int i = 0; i < 30000; ++i) {
        Put16(spec.data, std::uint16_t(i));
        Put16(spec.data, std::uint16_t(-i));
    }
    Sound* s = SndOpen(SndTypeRiffWave, MemoryFile(MakeWave(spec)));
    ASSERT_NE(s, nullptr);
    SeekRequest seek;
    seek.seconds = 0.5;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdSeek, reinterpret_cast<std::intptr_t>(s), reinterpret_cast<std::intptr_t>(&seek), 0), 0);
    EXPECT_EQ(s->seekTarget, 22050);
    std::int64_t first = -1;
    auto samples = Drain(s, 100, &first);
    EXPECT_EQ(first, 22050);
    EXPECT_EQ(samples[0], 22050 << 16);
    EXPECT_EQ(samples[1], -22050 * 65536);
    SndFree(s);
}

TEST(SoundFile, RefusedFormatsLeaveTheStreamToTheCaller) {
    WaveSpec wide;  // 33 channels: the decoder takes it, the sound record does not
    wide.channels = 33;
    wide.blockAlign = 66;
    wide.data = std::vector<std::uint8_t>(660, 0);
    WaveSpec broken;
    broken.rate = 0;
    broken.data = std::vector<std::uint8_t>(64, 0);
    for (const auto& spec : {wide, broken}) {
        FileStream* stream = MemoryFile(MakeWave(spec));
        EXPECT_EQ(SndOpen(SndTypeRiffWave, stream), nullptr);
        EXPECT_EQ(StreamSeek(stream, 0, 0), 0);  // still open
        StreamClose(stream);
    }
}
