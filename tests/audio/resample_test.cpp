#include "audio/graph/resample.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio_fixture.h"
#include "host/kernel/clock.h"
#include "sound_fixture.h"
#include "support/support.h"

using namespace audiotest;

namespace {

Sound* Resampled(Sound* source, std::int32_t rate, std::int32_t quality) {
    ResampleParams p;
    p.source = source;
    p.flags = 1;
    p.rate = rate;
    p.quality = quality;
    return reinterpret_cast<Sound*>(SndControl(SndTypeBuffer, SndCmdCreateNode, SndKindResample, reinterpret_cast<std::intptr_t>(&p), 0));
}

}  // namespace

TEST(ResampleFilter, TablesFollowTheWindowedSinc) {
    const ResampleFilter& s = ResampleFilterFor(0);
    const ResampleFilter& l = ResampleFilterFor(1);
    EXPECT_EQ(s.length, 1536);
    EXPECT_EQ(l.length, 8192);
    EXPECT_EQ(s.imp[0], 32767);
    EXPECT_EQ(l.imp[0], 32767);
    EXPECT_EQ(s.dif[0], s.imp[1] - s.imp[0]);
    EXPECT_EQ(s.dif[1535], -s.imp[1535]);
}

TEST(Resample, EqualRatesKeepAConstantAtTheFiltersGain) {
    host::VirtualClockScope clock;
    // Gains 12471 (short) and 14008 (long): 10000 comes out as 8458 and 9507.
    for (auto [quality, expected, history] : {std::tuple{0, 8458, 17}, std::tuple{1, 9507, 43}}) {
        Sound* r = Resampled(MakeGenerated(2, 44100, 20000, Constant(10000 << 16)), 44100, quality);
        ASSERT_NE(r, nullptr);
        auto out = Drain(r);
        // The filter's tail runs H input samples past the end.
        ASSERT_EQ(out.size(), std::size_t(2 * (20000 + history))) << quality;
        EXPECT_EQ(out[2 * 10000] >> 16, expected);
        EXPECT_EQ(out[2 * 10000 + 1] >> 16, expected);
        EXPECT_TRUE(r->ended);
        SndFree(r);
    }
}

// A last window shorter than 8192 samples (here 1941, filtered without an
// output flush in between) moves only what it holds: the filter's tail then
// runs over zeros, not over an earlier window's samples.
TEST(Resample, TailAfterAShortLastWindowIsSilence) {
    host::VirtualClockScope clock;
    const std::int64_t n = 2 * 8192 + 1941;
    Sound* r = Resampled(MakeGenerated(1, 44100, n, Constant(10000 << 16)), 44100, 0);
    auto out = Drain(r);
    ASSERT_EQ(out.size(), std::size_t(n + 17));
    EXPECT_EQ(out[std::size_t(n) - 100] >> 16, 8458);
    for (std::int64_t i = n + 8; i < n + 17; ++i) EXPECT_LT(std::abs(out[std::size_t(i)] >> 16), 200) << i;
    SndFree(r);
}

TEST(Resample, StartsAtTheSourcesFirstKeptPosition) {
    host::VirtualClockScope clock;
    Sound* source = MakeGenerated(1, 22050, 40000, Constant(1000 << 16));
    source->firstKept = source->producedEnd = 22050;
    Sound* r = Resampled(source, 44100, 1);
    std::int64_t first = -1;
    auto out = Drain(r, 1000, &first);
    EXPECT_EQ(first, 44100);
    EXPECT_EQ(r->rate, 44100);
    SndFree(r);
}

TEST(Resample, DoublesAndShrinksLengths) {
    host::VirtualClockScope clock;
    for (auto [from, to] : {std::pair{22050, 44100}, std::pair{48000, 44100}}) {
        Sound* r = Resampled(MakeGenerated(1, from, from, Constant(0)), to, 1);
        auto out = Drain(r);
        const double f = double(to) / from;
        const std::int64_t history = std::int64_t(66 * 0.5 * std::max(1.0, 1 / f) + 10);
        // One second, plus the tail over H input samples.
        EXPECT_NEAR(double(out.size()), to + history * f, 2.0) << from;
        SndFree(r);
    }
}

// Against sox's rate conversion of the same sweep; the difference is
// reported in dB below the signal.
TEST(ResampleReference, SweepAgainstSoxRate) {
    host::VirtualClockScope clock;
    support::TempDir dir;
    const std::string in = (dir / "sweep.wav").string();
    for (auto [from, cut] : {std::pair{22050, 9000}, std::pair{48000, 18000}}) {
        ASSERT_EQ(support::RunTool({"sox", "-R", "-n", "-r", std::to_string(from), "-c", "1", "-b", "16", in, "synth", "2",
                                    "sine", "100-" + std::to_string(cut), "vol", "0.5"})
                      .exitCode,
                  0);
        const std::string ref = (dir / "ref.raw").string();
        ASSERT_EQ(support::RunTool({"sox", in, "-t", "raw", "-e", "signed-integer", "-b", "16", ref, "rate", "44100"}).exitCode, 0);
        auto theirs = Samples16(support::ReadFileBytes(ref));
        auto bytes = support::ReadFileBytes(in);
        std::vector<std::int16_t> source = Samples16(std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end()));
        Sound* src = MakeGenerated(1, from, std::int64_t(source.size()),
                                   [&source](std::int32_t, std::int64_t i) { return std::int32_t(source[std::size_t(i)]) << 16; });
        Sound* r = Resampled(src, 44100, 1);
        auto ours = Drain(r);
        SndFree(r);
        // The whole sweep, away from the edges where both filters see the
        // whole signal; then its first part with the filter's gain of 0.95
        // divided out. Over a long run the Q15 input step drifts against
        // sox's exact ratio (0.04 input samples over 2 s from 48,000 Hz),
        // which shows as a phase difference growing with time and frequency.
        auto difference = [&](std::size_t from_, std::size_t to_, double scale) {
            double signal = 0, error = 0;
            for (std::size_t i = from_; i < to_ && i < theirs.size() && i < ours.size(); ++i) {
                double d = (ours[i] >> 16) * scale - theirs[i];
                signal += double(theirs[i]) * theirs[i];
                error += d * d;
            }
            return 10 * std::log10(error / signal);
        };
        const double whole = difference(2000, theirs.size() - 2000, 1.0);
        const double early = difference(2000, 10000, 1 / 0.95);
        std::printf("resample %d -> 44100 against sox rate: difference %.1f dB over the sweep, "
                    "%.1f dB over its first 0.2 s without the 0.95 gain\n",
                    from, whole, early);
        EXPECT_LT(whole, -10.0);
        EXPECT_LT(early, -55.0);
    }
}

// The node's output, pinned: a hash of what it makes of a sweep with noise,
// mono and stereo, up and down, with both filters. A faster filter loop must
// leave every sample as it was.
TEST(Resample, OutputAsPinned) {
    host::VirtualClockScope clock;
    struct Pinned {
        std::int32_t channels, from, to, quality;
        std::size_t samples;
        std::uint64_t hash;
    };
    const Pinned pinned[] = {
        {2, 22050, 44100, 1, 44272, 0x53db21d8c5b735e5ull}, {2, 48000, 44100, 1, 44184, 0x77787bb984de1d05ull},
        {1, 32000, 44100, 1, 22110, 0x4701903b24c77f1dull}, {1, 22050, 44100, 0, 22084, 0x783745b961e600f5ull},
        {2, 48000, 44100, 0, 44132, 0x79c6b173cf11f375ull}, {1, 44100, 8000, 1, 4035, 0x57b4ea9d0e2bf8b7ull},
    };
    for (const Pinned& p : pinned) {
        Sound* src = MakeGenerated(p.channels, p.from, p.from / 2, [&p](std::int32_t c, std::int64_t i) {
            const std::uint32_t noise = (std::uint32_t(i) * 2654435761u + std::uint32_t(c) * 40503u) >> 20;
            const double sweep = std::sin(0.5e-4 * double(i) * double(i) / p.from + c);
            return std::int32_t(sweep * 12000 + double(noise) - 2048) << 16;
        });
        Sound* r = Resampled(src, p.to, p.quality);
        const auto out = Drain(r);
        SndFree(r);
        std::uint64_t h = 14695981039346656037ull;
        for (const std::int32_t s : out) {
            h ^= static_cast<std::uint32_t>(s);
            h *= 1099511628211ull;
        }
        EXPECT_EQ(out.size(), p.samples) << p.from << " " << p.channels;
        EXPECT_EQ(h, p.hash) << p.from << " " << p.channels;
    }
}
