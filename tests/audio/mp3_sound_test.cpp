// MP3 files as sounds of type 'R': probing, opening, decoding on demand, the
// length, and seeking by whole frames.

#include <gtest/gtest.h>

#include "audio/mp3_testing.h"
#include "audio/graph/sound_file.h"
#include "platform/file_stream.h"
#include "sound_fixture.h"
#include "support/support.h"

namespace {

// The decoder's 16-bit samples as the sound stores them.
std::vector<std::int32_t> Widened(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count) {
    std::vector<std::int32_t> out;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) out.push_back(std::int32_t(samples[i]) * 65536);
    return out;
}

const char* const kFiles[] = {"l3-hecommon.bit", "M2L3_bitrate_22_all.bit", "l3-nonstandard-id3v2.bit"};

TEST(Mp3Sound, OpensDecodesAndEnds) {
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const auto bytes = support::ReadFileBytes(mp3test::VectorDir() / name);
        const mp3test::Decoded whole = mp3test::DecodeAll(bytes);
        FileStream* stream = audiotest::MemoryFile(bytes);
        ASSERT_EQ(SndProbe(stream), SndTypeLayer3);
        Sound* s = SndOpen(SndTypeLayer3, stream);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kindTag, SndTypeLayer3);
        EXPECT_EQ(s->rate, whole.format.rate);
        EXPECT_EQ(s->bits, 16);
        EXPECT_EQ(s->channels, whole.format.channels);
        std::int64_t length = 0;
        EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdGetLength, reinterpret_cast<std::intptr_t>(s),
                             reinterpret_cast<std::intptr_t>(&length), 0), 0);
        EXPECT_EQ(length, whole.length);
        EXPECT_EQ(audiotest::Drain(s), Widened(whole.samples, 0, whole.samples.size()));
        EXPECT_TRUE(s->ended);
        EXPECT_EQ(s->priv, nullptr);   // the decoder and the file went at the end
        SndFree(s);
    }
}

// A seek skips whole frames up to 3456 samples before the target and decodes
// from there: what follows the target equals the same span of a full decode.
TEST(Mp3Sound, SeekMatchesTheFullDecode) {
    for (const char* name : kFiles) {
        const auto bytes = support::ReadFileBytes(mp3test::VectorDir() / name);
        const mp3test::Decoded whole = mp3test::DecodeAll(bytes);
        const std::size_t channels = std::size_t(whole.format.channels);
        const std::int64_t frames = std::int64_t(whole.samples.size() / channels);
        for (int percent : {25, 50, 90}) {
            SCOPED_TRACE(testing::Message() << name << " " << percent << "%");
            const std::int64_t target = frames * percent / 100;
            Sound* s = SndOpen(SndTypeLayer3, audiotest::MemoryFile(bytes));
            ASSERT_NE(s, nullptr);
            SeekRequest seek;
            seek.position = target;
            seek.usePosition = 1;
            ASSERT_EQ(SndControl(SndTypeBuffer, SndCmdSeek, reinterpret_cast<std::intptr_t>(s),
                                 reinterpret_cast<std::intptr_t>(&seek), 0), 0);
            std::int64_t first = -1;
            const std::vector<std::int32_t> got = audiotest::Drain(s, frames, &first);
            ASSERT_GE(first, 0);
            ASSERT_LE(first, target);
            EXPECT_GE(first + 3456, target - 2304);   // no more than a frame or two decoded before
            const std::size_t skip = std::size_t(target - first) * channels;
            ASSERT_GT(got.size(), skip);
            const std::vector<std::int32_t> tail(got.begin() + long(skip), got.end());
            EXPECT_EQ(tail, Widened(whole.samples, std::size_t(target) * channels, tail.size()));
            EXPECT_EQ(tail.size(), whole.samples.size() - std::size_t(target) * channels);
            SndFree(s);
        }
    }
}

}  // namespace
