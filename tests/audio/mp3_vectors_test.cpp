// The MPEG audio conformance vectors: the standard streams against their
// reference output, the nonstandard and cut ones for what they hold.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "audio/mp3_testing.h"
#include "support/support.h"

namespace {

using mp3test::Compare;
using mp3test::DecodeAll;
using mp3test::VectorDir;

// Samples per channel of one frame at the stream's version.
std::size_t FrameSamples(const DecoderFormat& f) { return f.rate < 32000 ? 576 : 1152; }

void ExpectMatchesReference(const std::string& name) {
    SCOPED_TRACE(name);
    const auto bit = VectorDir() / (name + ".bit");
    const auto pcm = VectorDir() / (name + ".pcm");
    ASSERT_TRUE(std::filesystem::exists(bit));
    ASSERT_TRUE(std::filesystem::exists(pcm));
    const mp3test::Decoded d = DecodeAll(support::ReadFileBytes(bit));
    const std::vector<std::int16_t> reference = mp3test::ReadPcm(pcm);
    ASSERT_EQ(d.format.valid, 1);
    const mp3test::Comparison c = Compare(d.samples, 0, reference);
    std::printf("%-32s %8zu samples  PSNR %6.2f dB  largest difference %d\n", name.c_str(),
                c.compared, c.psnr, c.maxDiff);
    EXPECT_GE(c.psnr, 90.0);
    EXPECT_LE(c.maxDiff, 8);
    // The reference may stop a frame earlier than we do, never later.
    const std::size_t frame = FrameSamples(d.format) * std::size_t(d.format.channels);
    EXPECT_GE(d.samples.size(), reference.size());
    EXPECT_LE(d.samples.size(), reference.size() + frame);
}

TEST(Mp3Vectors, StandardStreamsMatchTheirReference) {
    for (const char* name : {"l3-compl", "l3-he_32khz", "l3-he_48khz", "l3-he_mode", "l3-hecommon",
                             "l3-si", "l3-si_block", "M2L3_bitrate_16_all", "M2L3_bitrate_22_all",
                             "l3-test45"})
        ExpectMatchesReference(name);
}

TEST(Mp3Vectors, TaggedStreamsDecodeTheirFrames) {
    for (const char* name : {"l3-nonstandard-id3v2", "l3-nonstandard-id3v1", "l3-nonstandard-apetag",
                             "l3-nonstandard-id3v1-apetag", "l3-nonstandard-vbrtag-oob-read"})
        ExpectMatchesReference(name);
}

// Streams without a reference (or with an empty one) hold no sound: they are
// refused, or what they decode to is silence (a VBR header frame is a frame
// of silence to this decoder).
TEST(Mp3Vectors, StreamsWithoutSoundAreRefusedOrSilent) {
    for (const char* name : {"l3-nonstandard-big-iscf.bit", "l3-nonstandard-id3v2-only.bit",
                             "l3-nonstandard-sideinfo-size.bit", "l3-nonstandard-small.bit",
                             "l3-nonstandard-vbrtag-corrupted.bit", "l3-nonstandard-vbrtag-empty.bit",
                             "l3-nonstandard-vbrtag-noframes.bit", "l3-nonstandard-vbrtag-only.bit"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(VectorDir() / name));
        const mp3test::Decoded d = DecodeAll(support::ReadFileBytes(VectorDir() / name));
        if (d.format.valid == 0) continue;
        for (const std::int16_t s : d.samples) ASSERT_EQ(s, 0);
    }
}

// A stream cut in the middle of a frame: the frames before the cut decode to
// the same samples as in the whole stream; the cut frame is not decoded.
TEST(Mp3Vectors, CutStreamDecodesWhatItHolds) {
    const auto cutBytes = support::ReadFileBytes(VectorDir() / "l3-compl-cut.mp3");
    const mp3test::Decoded cut = DecodeAll(cutBytes);
    const mp3test::Decoded whole = DecodeAll(support::ReadFileBytes(VectorDir() / "l3-compl.bit"));
    ASSERT_EQ(cut.format.valid, 1);
    ASSERT_LE(cut.samples.size(), whole.samples.size());
    for (std::size_t i = 0; i < cut.samples.size(); ++i) ASSERT_EQ(cut.samples[i], whole.samples[i]) << i;
}

}  // namespace
