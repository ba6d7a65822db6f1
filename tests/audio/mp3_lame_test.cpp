// Files made by lame decode as mpg123 decodes them, and their length estimate
// is within one frame of what mpg123 produces.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "audio/mp3_testing.h"
#include "support/support.h"

namespace {

struct Case {
    const char* lameOptions;
    int rate;
    int channels;
};

// Encodes three seconds of a sweep and a tone (and a second tone for the other
// channel) with lame; returns the file's path. sox runs repeatable (-R): its
// dither is otherwise random, and the stream would change from run to run.
std::filesystem::path Encode(const support::TempDir& dir, const Case& c, const std::string& synth) {
    const auto wav = dir / "in.wav";
    const auto mp3 = dir / "out.mp3";
    const support::ToolRun sox = support::RunTool(
        {"sox", "-R", "-n", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels), "-b", "16",
         wav.string(), "synth", "3", "sine", synth, "sine", "700-900", "gain", "-3"});
    EXPECT_EQ(sox.exitCode, 0) << sox.err;
    std::vector<std::string> lame = {"lame", "--quiet"};
    std::string options = c.lameOptions;
    for (std::size_t at = 0; at < options.size();) {
        const std::size_t space = std::min(options.find(' ', at), options.size());
        lame.push_back(options.substr(at, space - at));
        at = space + 1;
    }
    lame.push_back(wav.string());
    lame.push_back(mp3.string());
    const support::ToolRun run = support::RunTool(lame);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return mp3;
}

TEST(Mp3Lame, DecodesAsMpg123Does) {
    ASSERT_TRUE(support::HaveTool("sox"));
    ASSERT_TRUE(support::HaveTool("lame"));
    ASSERT_TRUE(support::HaveTool("mpg123"));
    const Case cases[] = {
        {"-b 32 -m m", 16000, 1},  {"-b 64 -m j", 24000, 2},  {"-V 6 -m m", 22050, 1},
        {"-b 128 -m j", 44100, 2}, {"-b 128 -m s", 32000, 2}, {"-V 2 -m j", 44100, 2},
        {"-V 4 -m j", 48000, 2},   {"-b 320 -m s", 48000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lameOptions << " " << c.rate);
        support::TempDir dir;
        const auto mp3 = Encode(dir, c, "200-6000");
        const support::ToolRun ref = support::RunTool({"mpg123", "-q", "-s", "--no-gapless", mp3.string()});
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        const std::vector<std::int16_t> reference = mp3test::PcmFromBytes(ref.out);
        // lame's first frame is its VBR header (when the frame is large enough to
        // hold one), silence to us; mpg123 leaves it out.
        const std::vector<std::uint8_t> bytes = support::ReadFileBytes(mp3);
        const std::string head(bytes.begin(), bytes.begin() + long(std::min<std::size_t>(bytes.size(), 200)));
        const bool vbrHeader = head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos;
        const std::size_t frame = std::size_t(c.rate < 32000 ? 576 : 1152);
        const std::size_t skip = vbrHeader ? frame * std::size_t(c.channels) : 0;
        const mp3test::Decoded d = mp3test::DecodeAll(bytes);
        ASSERT_EQ(d.format.valid, 1);
        EXPECT_EQ(d.format.rate, c.rate);
        EXPECT_EQ(d.format.channels, c.channels);
        ASSERT_GE(d.samples.size(), skip);
        EXPECT_TRUE(std::all_of(d.samples.begin(), d.samples.begin() + long(skip), [](std::int16_t s) { return s == 0; }));
        const mp3test::Comparison cmp = mp3test::Compare(d.samples, skip, reference);
        std::printf("lame %-12s %5d Hz: PSNR %6.2f dB, largest difference %d\n", c.lameOptions, c.rate,
                    cmp.psnr, cmp.maxDiff);
        EXPECT_EQ(d.samples.size() - skip, reference.size());
        EXPECT_GE(cmp.psnr, 90.0);
        EXPECT_LE(cmp.maxDiff, 8);
        const std::int64_t mpg123Length = std::int64_t(reference.size()) / c.channels;
        EXPECT_LE(std::abs(d.length - mpg123Length), std::int64_t(frame));
    }
}

}  // namespace

// Streams of kinds the decoder does not read: free format (bit-rate index 0)
// and MPEG-2.5 (8, 11.025 and 12 kHz). Their headers never count, and the
// patterns inside their audio that look like headers are not followed by a
// second one at their length: the stream is refused, not played as noise.
TEST(Mp3Lame, FreeFormatAndMpeg25StreamsAreRefused) {
    ASSERT_TRUE(support::HaveTool("sox"));
    ASSERT_TRUE(support::HaveTool("lame"));
    const Case cases[] = {
        {"--freeformat -b 256 -m j", 44100, 2}, {"--freeformat -b 96 -m m", 32000, 1},
        {"-b 16 -m m", 8000, 1},                {"-b 32 -m j", 11025, 2},
        {"-b 24 -m m", 12000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lameOptions << " " << c.rate);
        support::TempDir dir;
        const std::vector<std::uint8_t> bytes = support::ReadFileBytes(Encode(dir, c, "200-6000"));
        ASSERT_GT(bytes.size(), 4000u);
        const mp3test::Decoded d = mp3test::DecodeAll(bytes);
        EXPECT_EQ(d.format.valid, 0) << d.format.rate << " Hz, " << d.format.channels << " channels";
        EXPECT_TRUE(d.samples.empty());
    }
}
