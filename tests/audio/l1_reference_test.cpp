// Layer I streams from the test writer decode as mpg123 decodes them: every
// sample rate, one and two channels, dual channel, each joint-stereo bound,
// with and without CRC.

#include <gtest/gtest.h>

#include "audio/l12_testing.h"
#include "audio/l1_writer.h"
#include "support/support.h"

namespace {

TEST(Layer1Reference, DecodesAsMpg123Does) {
    ASSERT_TRUE(support::RequireTool("mpg123"));
    struct Case {
        const char* what;
        l1test::Layer1Spec spec;
    };
    const Case cases[] = {
        {"stereo 44100 448", {44100, 14, 0, 0, false, 120, 1}},
        {"stereo 48000 384 CRC", {48000, 12, 0, 0, true, 120, 2}},
        {"mono 32000 192", {32000, 6, 3, 0, false, 120, 3}},
        {"mono 44100 128 CRC", {44100, 4, 3, 0, true, 120, 4}},
        {"dual channel 48000 320", {48000, 10, 2, 0, false, 120, 5}},
        {"joint bound 4", {44100, 8, 1, 0, false, 120, 6}},
        {"joint bound 8", {44100, 8, 1, 1, true, 120, 7}},
        {"joint bound 12", {48000, 9, 1, 2, false, 120, 8}},
        {"joint bound 16", {32000, 7, 1, 3, false, 120, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        const std::vector<std::uint8_t> bytes = l1test::WriteLayer1(c.spec);
        support::WriteFileBytes(dir / "in.mp1", bytes);
        const support::ToolRun ref = support::RunTool({"mpg123", "-q", "-s", (dir / "in.mp1").string()});
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        const std::vector<std::int16_t> reference = mp3test::PcmFromBytes(ref.out);
        const mp3test::Decoded d = l12test::DecodeAll(bytes);
        ASSERT_EQ(d.format.valid, 1);
        const int channels = c.spec.mode == 3 ? 1 : 2;
        EXPECT_EQ(d.format.rate, c.spec.rate);
        EXPECT_EQ(d.format.channels, channels);
        EXPECT_EQ(d.samples.size(), std::size_t(c.spec.frames) * 384 * std::size_t(channels));
        const mp3test::Comparison cmp = mp3test::Compare(d.samples, 0, reference);
        std::printf("Layer I %-24s PSNR %6.2f dB, largest difference %d\n", c.what, cmp.psnr, cmp.maxDiff);
        EXPECT_EQ(d.samples.size(), reference.size());
        // 14 fraction bits in the samples and a 16-bit filter bank, with
        // every subband carrying signal: some 60 dB (a wrong table or a
        // misread field gives 45 dB or less).
        EXPECT_GE(cmp.psnr, 56.0);
        EXPECT_LE(cmp.maxDiff, 100);
    }
}

}  // namespace
