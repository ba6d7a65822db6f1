#include "audio/graph/sound.h"

#include <gtest/gtest.h>

#include "sound_fixture.h"

using namespace audiotest;

namespace {

Sound* NewSound(int channels, int rate = 44100, int bits = 16) {
    SoundFormat f;
    f.channels = std::int16_t(channels);
    f.rate = rate;
    f.bits = std::int16_t(bits);
    return SndCreate(SndTypeBuffer, &f);
}

}  // namespace

TEST(Sound, FormatLimits) {
    struct Case {
        int channels, rate, bits;
        bool ok;
    };
    const Case cases[] = {{32, 96000, 32, true}, {1, 0, 8, true},    {1, 96001, 16, false}, {0, 44100, 16, false},
                          {33, 44100, 16, false}, {2, 44100, 7, false}, {2, 44100, 33, false}, {2, -1, 16, false}};
    for (const Case& c : cases) {
        Sound* s = NewSound(c.channels, c.rate, c.bits);
        EXPECT_EQ(s != nullptr, c.ok) << c.channels << " " << c.rate << " " << c.bits;
        if (s) {
            SoundFormat f;
            SndGetFormat(s, &f);
            EXPECT_EQ(f.channels, c.channels);
            EXPECT_EQ(f.rate, c.rate);
            EXPECT_EQ(s->type, SndTypeBuffer);
        }
        SndFree(s);
    }
    EXPECT_EQ(SndFree(nullptr), 0);
}

TEST(Sound, WrittenSamplesExportUnchangedOrShifted) {
    Sound* s = NewSound(2);
    for (int c = 0; c < 2; ++c) {
        auto* out = static_cast<std::int32_t*>(AudioAccessSamples(s, c, 0, 10000, 1, 2));
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < 10000; ++i) out[i] = (i * 65536 + 12345) * (c ? -1 : 1);
    }
    s->producedEnd = 10000;
    std::vector<std::int32_t> wide(20000);
    ExportRequest r{s, wide.data(), 10000, 0, 32};
    EXPECT_EQ(AudioExportPcm(&r), 10000);
    EXPECT_EQ(wide[2 * 9000], 9000 * 65536 + 12345);
    EXPECT_EQ(wide[2 * 9000 + 1], -(9000 * 65536 + 12345));
    std::vector<std::int16_t> narrow(20000);
    ExportRequest r16{s, narrow.data(), 10000, 0, 16};
    EXPECT_EQ(AudioExportPcm(&r16), 10000);
    EXPECT_EQ(narrow[2 * 3], 3);
    EXPECT_EQ(narrow[2 * 3 + 1], std::int16_t((-(3 * 65536 + 12345)) >> 16));
    ExportRequest none{s, narrow.data(), 0, 0, 16};
    EXPECT_EQ(AudioExportPcm(&none), 0);
    ExportRequest badWidth{s, narrow.data(), 10, 0, 8};
    EXPECT_EQ(AudioExportPcm(&badWidth), 0);
    ExportRequest beyond{s, narrow.data(), 10, 20000, 16};
    EXPECT_EQ(AudioExportPcm(&beyond), 0);
    // Read back through the accessor as 16 bits.
    auto* back = static_cast<std::int16_t*>(AudioAccessSamples(s, 0, 8190, 4, 0, 1));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[3], 8193);
    EXPECT_EQ(AudioAccessSamples(s, 2, 0, 4, 0, 1), nullptr);
    EXPECT_EQ(AudioAccessSamples(s, 0, 0, 4, 0, 3), nullptr);
    SndFree(s);
}

TEST(Sound, ReleaseKeepsTheChunkThatEndsAtThePosition) {
    Sound* s = NewSound(1);
    AudioAccessSamples(s, 0, 0, 3 * 8192, 1, 2);
    s->producedEnd = 3 * 8192;
    AudioAccessSamples(s, -1, 8192, 0, 0, 2);
    EXPECT_EQ(s->firstKept, 0);
    AudioAccessSamples(s, -1, 8193, 0, 0, 2);
    EXPECT_EQ(s->firstKept, 8192);
    EXPECT_NE(AudioAccessSamples(s, 0, 8192, 1, 0, 2), nullptr);
    EXPECT_EQ(AudioAccessSamples(s, 0, 8191, 1, 0, 2), nullptr);
    SndFree(s);
}

TEST(Sound, ImportConvertsPcm) {
    Sound* s = NewSound(2);
    const std::int16_t pcm16[] = {-1, 32767, -32768, 5};
    ImportRequest r{s, pcm16, 2, 0, 2, 16, 0};
    SndControl(SndTypeBuffer, SndCmdImport, reinterpret_cast<std::intptr_t>(&r), 0, 0);
    s->producedEnd = 2;
    std::int16_t out[4];
    ExportRequest e{s, out, 2, 0, 16};
    ASSERT_EQ(AudioExportPcm(&e), 2);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 4), std::vector<std::int16_t>(pcm16, pcm16 + 4));
    const std::uint8_t pcm8[] = {0, 255, 128, 129};
    ImportRequest r8{s, pcm8, 2, 2, 2, 8, 1};
    AudioImportPcm(&r8);
    s->producedEnd = 4;
    std::int32_t wide[4];
    ExportRequest e32{s, wide, 2, 2, 32};
    AudioExportPcm(&e32);
    EXPECT_EQ(wide[0], std::int32_t(0x80000000u));
    EXPECT_EQ(wide[1], 127 << 24);
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(wide[3], 1 << 24);
    SndFree(s);
}

TEST(Sound, ControlRefusals) {
    Sound* s = NewSound(1);
    EXPECT_EQ(SndControl(SndTypeBuffer, 12345, 0, 0, 0), -1);
    SeekRequest seek;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdSeek, reinterpret_cast<std::intptr_t>(s), reinterpret_cast<std::intptr_t>(&seek), 0), -1);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdSeek, 0, reinterpret_cast<std::intptr_t>(&seek), 0), -1);
    std::int64_t length = 0;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdGetLength, reinterpret_cast<std::intptr_t>(s), reinterpret_cast<std::intptr_t>(&length), 0), -1);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdCreateNode, 0x9599, 0, 0), -1);
    SampleAccessor accessor = nullptr;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdGetAccessor, reinterpret_cast<std::intptr_t>(&accessor), 0, 0), 0);
    EXPECT_EQ(accessor, &AudioAccessSamples);
    Sound* t = NewSound(1);
    s->kindTag = SndTypeRiffWave;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdCopyAttributes, reinterpret_cast<std::intptr_t>(s), reinterpret_cast<std::intptr_t>(t), 0), 0);
    EXPECT_EQ(t->kindTag, SndTypeRiffWave);
    t->type = 5;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdCopyAttributes, reinterpret_cast<std::intptr_t>(s), reinterpret_cast<std::intptr_t>(t), 0), -1);
    t->type = SndTypeBuffer;
    SndFree(t);
    SndFree(s);
}
