// Layer II files made by ffmpeg's two encoders (plain, joint stereo, with
// CRC) decode as mpg123 decodes them, at every sample rate and across the
// four bit-allocation tables.

#include <string>

#include <gtest/gtest.h>

#include "audio/l12_decoder.h"
#include "audio/mp3_testing.h"
#include "support/support.h"

namespace {

struct Case {
    const char* encoder;   // ffmpeg's encoder and its options
    int rate;
    int channels;
    int kbits;
};

// Three seconds of a sweep and a tone (a second tone for the other channel),
// encoded by ffmpeg; returns the file's bytes.
std::vector<std::uint8_t> Encode(const support::TempDir& dir, const Case& c) {
    const auto wav = dir / "in.wav";
    const auto mp2 = dir / "out.mp2";
    const support::ToolRun sox = support::RunTool(
        {"sox", "-n", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels), "-b", "16", wav.string(),
         "synth", "3", "sine", "100-9000", "sine", "700-900", "gain", "-3"});
    EXPECT_EQ(sox.exitCode, 0) << sox.err;
    std::vector<std::string> ffmpeg = {"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a"};
    const std::string options = c.encoder;
    for (std::size_t at = 0; at < options.size();) {
        const std::size_t space = std::min(options.find(' ', at), options.size());
        ffmpeg.push_back(options.substr(at, space - at));
        at = space + 1;
    }
    for (const std::string& s : {std::string("-b:a"), std::to_string(c.kbits) + "k", std::string("-f"),
                                 std::string("mp2"), mp2.string()})
        ffmpeg.push_back(s);
    const support::ToolRun run = support::RunTool(ffmpeg);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return support::ReadFileBytes(mp2);
}

TEST(Layer2Reference, DecodesAsMpg123Does) {
    ASSERT_TRUE(support::RequireTool("sox"));
    ASSERT_TRUE(support::RequireTool("ffmpeg"));
    ASSERT_TRUE(support::RequireTool("mpg123"));
    const Case cases[] = {
        {"mp2", 44100, 2, 192},                                  // table a (96 kbit/s per channel)
        {"mp2", 44100, 2, 384},                                  // table b
        {"mp2", 44100, 2, 64},                                   // table c
        {"mp2", 32000, 2, 64},                                   // table d
        {"mp2", 48000, 2, 256},                                  // table a at 48 kHz
        {"mp2", 48000, 1, 48},                                   // table c, one channel
        {"mp2", 32000, 1, 96},                                   // table b, one channel
        {"libtwolame -mode joint_stereo", 44100, 2, 128},        // joint stereo
        {"libtwolame -mode joint_stereo", 48000, 2, 96},         // joint stereo in table c
        {"libtwolame -mode stereo -error_protection 1", 32000, 2, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoder << " " << c.rate << " Hz " << c.kbits << " kbit/s");
        support::TempDir dir;
        const std::vector<std::uint8_t> bytes = Encode(dir, c);
        ASSERT_FALSE(bytes.empty());
        const support::ToolRun ref = support::RunTool({"mpg123", "-q", "-s", (dir / "out.mp2").string()});
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        const std::vector<std::int16_t> reference = mp3test::PcmFromBytes(ref.out);
        const mp3test::Decoded d = mp3test::DecodeAll(bytes, 1 << 20, SndOpenMpegDecoder);
        ASSERT_EQ(d.format.valid, 1);
        EXPECT_EQ(d.format.rate, c.rate);
        EXPECT_EQ(d.format.channels, c.channels);
        EXPECT_EQ(d.format.dataRate, c.kbits * 1000);
        const mp3test::Comparison cmp = mp3test::Compare(d.samples, 0, reference);
        std::printf("%-44s %5d Hz %3d kbit/s: PSNR %6.2f dB, largest difference %d\n", c.encoder, c.rate, c.kbits,
                    cmp.psnr, cmp.maxDiff);
        EXPECT_EQ(d.samples.size(), reference.size());
        // The samples are requantized to 14 fraction bits and the filter bank
        // runs in 16 bits: some 70 dB is what that precision gives.
        EXPECT_GE(cmp.psnr, 64.0);
        EXPECT_LE(cmp.maxDiff, 80);
    }
}

}  // namespace
