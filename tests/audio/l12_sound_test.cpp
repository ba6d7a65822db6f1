// Layer I and II files as sounds of type 'X': probing, opening, decoding on
// demand in whole frames, the length, no seeking, and the end.

#include <gtest/gtest.h>

#include "audio/l12_testing.h"
#include "audio/l1_writer.h"
#include "audio/graph/sound_file.h"
#include "platform/file_stream.h"
#include "sound_fixture.h"
#include "support/support.h"

namespace {

std::vector<std::int32_t> Widened(const std::vector<std::int16_t>& samples) {
    std::vector<std::int32_t> out;
    for (std::int16_t s : samples) out.push_back(std::int32_t(s) * 65536);
    return out;
}

struct File {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int frameSamples;
};

std::vector<File> Files() {
    static support::TempDir dir;
    l1test::Layer1Spec layer1;
    layer1.frames = 60;
    return {{"Layer II stereo", l12test::EncodeLayer2({"mp2", 44100, 2, 192, 1}, (dir / "a.mp2").string()), 1152},
            {"Layer II mono", l12test::EncodeLayer2({"mp2", 32000, 1, 64, 1}, (dir / "b.mp2").string()), 1152},
            {"Layer I stereo", l1test::WriteLayer1(layer1), 384}};
}

std::int64_t Length(Sound* s) {
    std::int64_t length = -1;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdGetLength, reinterpret_cast<std::intptr_t>(s),
                         reinterpret_cast<std::intptr_t>(&length), 0), 0);
    return length;
}

TEST(Layer12Sound, DecodesAsTheDecoderDoesAndEnds) {
    for (const File& f : Files()) {
        SCOPED_TRACE(f.what);
        const mp3test::Decoded whole = l12test::DecodeAll(f.bytes);
        FileStream* stream = audiotest::MemoryFile(f.bytes);
        ASSERT_EQ(SndProbe(stream), SndTypeLayer12);
        Sound* s = SndOpen(SndTypeLayer12, stream);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kindTag, SndTypeLayer12);
        EXPECT_EQ(s->rate, whole.format.rate);
        EXPECT_EQ(s->bits, 16);
        EXPECT_EQ(s->channels, whole.format.channels);
        EXPECT_EQ(s->seekHandler, nullptr);
        EXPECT_EQ(Length(s), whole.length);
        EXPECT_EQ(audiotest::Drain(s), Widened(whole.samples));
        EXPECT_TRUE(s->ended);
        EXPECT_EQ(s->priv, nullptr);   // the decoder and the file went at the end
        EXPECT_EQ(Length(s), 0);
        SndFree(s);
    }
}

// A pump decodes whole frames until it is 8192 samples ahead (plus the frame
// that crosses the mark), and answers 1 at the end; message -4 is not one of
// this type's.
TEST(Layer12Sound, PumpsWholeFrames) {
    for (const File& f : Files()) {
        SCOPED_TRACE(f.what);
        Sound* s = SndOpen(SndTypeLayer12, audiotest::MemoryFile(f.bytes));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->pump(-4, s), -1);
        std::int32_t result = 0;
        while (s->pump && result == 0) {
            const std::int64_t before = s->producedEnd;
            result = s->pump(0, s);
            const std::int64_t grown = s->producedEnd - before;
            EXPECT_EQ(grown % f.frameSamples, 0);
            EXPECT_LE(grown, 8192 + f.frameSamples);
            AudioAccessSamples(s, -1, s->producedEnd, 0, 0, 2);
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(s->ended);
        EXPECT_EQ(s->producedEnd, std::int64_t(l12test::FrameOffsets(f.bytes).size()) * f.frameSamples);
        SndFree(s);
    }
}

TEST(Layer12Sound, AStreamWithoutAFrameOpensNothing) {
    FileStream* stream = audiotest::MemoryFile(std::vector<std::uint8_t>(3000, 0x41));
    EXPECT_EQ(SndOpen(SndTypeLayer12, stream), nullptr);
    EXPECT_EQ(StreamSeek(stream, 0, 0), 0);   // still the caller's, and open
    StreamClose(stream);
}

}  // namespace
