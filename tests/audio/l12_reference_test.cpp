// Layer II files made by ffmpeg's two encoders (plain, joint stereo, with
// CRC) decode as mpg123 decodes them, at every sample rate and across the
// four bit-allocation tables.

#include <gtest/gtest.h>

#include "audio/l12_testing.h"
#include "support/support.h"

namespace {

TEST(Layer2Reference, DecodesAsMpg123Does) {
    ASSERT_TRUE(support::RequireTool("sox"));
    ASSERT_TRUE(support::RequireTool("ffmpeg"));
    ASSERT_TRUE(support::RequireTool("mpg123"));
    const l12test::Layer2Encoding cases[] = {
        {"mp2", 44100, 2, 192, 3},                                  // table b (96 kbit/s per channel)
        {"mp2", 44100, 2, 384, 3},                                  // table b
        {"mp2", 44100, 2, 64, 3},                                   // table c
        {"mp2", 32000, 2, 64, 3},                                   // table d
        {"mp2", 48000, 2, 256, 3},                                  // table a at 48 kHz
        {"mp2", 48000, 1, 48, 3},                                   // table c, one channel
        {"mp2", 32000, 1, 96, 3},                                   // table b, one channel
        {"libtwolame -mode joint_stereo", 44100, 2, 128, 3},        // joint stereo
        {"libtwolame -mode joint_stereo", 48000, 2, 96, 3},         // joint stereo in table c
        {"libtwolame -mode stereo -error_protection 1", 32000, 2, 160, 3},
    };
    for (const l12test::Layer2Encoding& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoder << " " << c.rate << " Hz " << c.kbits << " kbit/s");
        support::TempDir dir;
        const std::vector<std::uint8_t> bytes = l12test::EncodeLayer2(c, (dir / "out.mp2").string());
        ASSERT_GT(bytes.size(), 4u);
        // The encoders' options reach the headers: joint stereo, CRC.
        EXPECT_EQ(bytes[3] >> 6 == 1, c.encoder.find("joint") != std::string::npos);
        EXPECT_EQ((bytes[1] & 1) == 0, c.encoder.find("error_protection") != std::string::npos);
        const support::ToolRun ref = support::RunTool({"mpg123", "-q", "-s", (dir / "out.mp2").string()});
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        const std::vector<std::int16_t> reference = mp3test::PcmFromBytes(ref.out);
        const mp3test::Decoded d = l12test::DecodeAll(bytes);
        ASSERT_EQ(d.format.valid, 1);
        EXPECT_EQ(d.format.rate, c.rate);
        EXPECT_EQ(d.format.channels, c.channels);
        EXPECT_EQ(d.format.dataRate, c.kbits * 1000);
        const mp3test::Comparison cmp = mp3test::Compare(d.samples, 0, reference);
        std::printf("%-44s %5d Hz %3d kbit/s: PSNR %6.2f dB, largest difference %d\n", c.encoder.c_str(), c.rate, c.kbits,
                    cmp.psnr, cmp.maxDiff);
        EXPECT_EQ(d.samples.size(), reference.size());
        // The samples are requantized to 14 fraction bits and the filter bank
        // runs in 16 bits: some 70 dB is what that precision gives.
        EXPECT_GE(cmp.psnr, 64.0);
        EXPECT_LE(cmp.maxDiff, 80);
    }
}

}  // namespace
