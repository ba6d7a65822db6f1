// The Layer I/II synthesis filter bank: against the standard's filter in
// double precision, its 16-block history, saturation, the 16-bit wrap of
// samples of 1.0 and more, and the two channels' rings.

#include "audio/decode/l12_synth.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decode/l3_tables.h"

namespace {

using Block = std::vector<std::int32_t>;   // 32 subband samples, 1.0 = 16384

// The first subbands' samples, the rest silent.
Block First(std::initializer_list<std::int32_t> samples) {
    Block b(samples);
    b.resize(32, 0);
    return b;
}

std::unique_ptr<SynthesisFilter> Make(int kind = kSynthKindFrame, bool halfRate = false) {
    return std::unique_ptr<SynthesisFilter>(SynthCreateFilter(kind, halfRate));
}

std::vector<std::int16_t> Filter(const std::vector<Block>& blocks, SynthesisRing& ring, int channel = 0,
                                 int kind = kSynthKindFrame) {
    const auto filter = Make(kind);
    std::vector<std::int16_t> out;
    for (const Block& b : blocks) {
        std::int16_t pcm[32];
        filter->StepRing(ring.position);
        filter->Synthesize(channel, b.data(), pcm, 1, 32, ring);
        out.insert(out.end(), pcm, pcm + 32);
    }
    return out;
}

std::vector<std::int16_t> Filter(const std::vector<Block>& blocks, int kind = kSynthKindFrame) {
    SynthesisRing ring;
    return Filter(blocks, ring, 0, kind);
}

std::vector<Block> RandomBlocks(int count, double amplitude, std::uint32_t seed) {
    std::vector<Block> blocks(std::size_t(count), Block(32));
    for (Block& b : blocks) {
        for (std::int32_t& s : b) {
            seed = seed * 1664525u + 1013904223u;
            s = std::int32_t(std::lround((double(seed >> 8) / 8388608.0 - 1.0) * amplitude * 16384));
        }
    }
    return blocks;
}

// The standard's filter: V[i] = sum of N[i][k] S[k] into a 1024-value
// shift register, then the window over 16 of its 64-value steps.
std::vector<double> Reference(const std::vector<Block>& blocks) {
    std::vector<double> v(1024, 0.0), out;
    for (const Block& b : blocks) {
        for (int i = 1023; i >= 64; --i) v[std::size_t(i)] = v[std::size_t(i - 64)];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * b[std::size_t(k)] / 16384.0;
            v[std::size_t(i)] = sum;
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            for (int i = 0; i < 8; ++i) {
                sum += v[std::size_t(128 * i + j)] * kSynthWindow[64 * i + j] / 65536.0;
                sum += v[std::size_t(128 * i + 96 + j)] * kSynthWindow[64 * i + 32 + j] / 65536.0;
            }
            out.push_back(sum * 32768);
        }
    }
    return out;
}

TEST(SynthFilter, FollowsTheStandardsFilter) {
    // Samples small enough for their sum over the subbands to stay in 16 bits;
    // every subband carrying signal, or only the first four.
    for (int subbands : {32, 4}) {
        for (double amplitude : {0.002, 0.05}) {
            std::vector<Block> blocks = RandomBlocks(60, amplitude, 7);
            for (Block& b : blocks) std::fill(b.begin() + subbands, b.end(), 0);
            const std::vector<std::int16_t> got = Filter(blocks);
            const std::vector<double> want = Reference(blocks);
            double worst = 0;
            for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
            std::printf("%d subbands at %.3f: largest difference %.1f\n", subbands, amplitude, worst);
            // Each product of the matrixing is cut to 16 bits, half a unit of
            // the history low on average: the error grows with the subbands.
            EXPECT_LT(worst, subbands == 32 ? 90 : 16) << subbands << " " << amplitude;
        }
    }
}

// Every kind.
TEST(SynthFilter, SilenceOnceTheHistoryHasPassed) {
    std::vector<Block> blocks = RandomBlocks(5, 0.05, 3);
    blocks.resize(5 + 17, Block(32, 0));
    for (int kind = 0; kind < 8; ++kind) {
        const std::vector<std::int16_t> out = Filter(blocks, kind);
        bool heardAfter = false;
        for (int j = 0; j < 32; ++j) heardAfter |= out[std::size_t(32 * (5 + 14) + j)] != 0;
        EXPECT_TRUE(heardAfter) << kind;   // the 15th silent block still hears the last loud one
        for (std::size_t i = 32 * (5 + 15); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << kind << " " << i;
    }
}

// Every kind.
TEST(SynthFilter, SumsBeyondSixteenBitsSaturate) {
    // Subbands 0 and 1 at +-(1.0 - 1/16384), turning sign every block, and
    // the same at half that level.
    auto blocks = [](std::int32_t level) {
        std::vector<Block> b;
        for (int n = 0; n < 40; ++n) b.push_back(First({n % 2 ? -level : level, n % 2 ? -level : level}));
        return b;
    };
    for (int kind = 0; kind < 8; ++kind) {
        const std::vector<std::int16_t> full = Filter(blocks(16383), kind);
        const std::vector<std::int16_t> half = Filter(blocks(8191), kind);
        int saturated = 0;
        for (std::size_t i = 32 * 16; i < full.size(); ++i) {
            const int twice = 2 * half[i];
            if (twice > 32767 + 20) {
                EXPECT_EQ(full[i], 32767) << kind << " " << i;
                ++saturated;
            } else if (twice < -32768 - 20) {
                EXPECT_EQ(full[i], -32768) << kind << " " << i;
                ++saturated;
            } else if (std::abs(twice) < 32000) {
                EXPECT_NEAR(full[i], twice, 24) << kind << " " << i;
            }
        }
        EXPECT_GT(saturated, 100) << kind;
    }
}

TEST(SynthFilter, SamplesOfOneAndMoreWrap) {
    // 16384 doubles to 32768, which is -32768 in 16 bits: the same as -16384.
    EXPECT_EQ(Filter(std::vector<Block>(20, First({16384, 0, 16384}))), Filter(std::vector<Block>(20, First({-16384, 0, -16384}))));
}

TEST(SynthFilter, TheRingStartsOneBlockBack) {
    SynthesisRing ring;
    Make()->StepRing(ring.position);
    EXPECT_EQ(ring.position, 960);
    for (int i = 0; i < 15; ++i) Make()->StepRing(ring.position);
    EXPECT_EQ(ring.position, 0);
}

// Two channels in one ring, written interleaved, give what each gives alone.
TEST(SynthFilter, ChannelsKeepTheirOwnHistory) {
    const std::vector<Block> left = RandomBlocks(30, 0.03, 11);
    const std::vector<Block> right = RandomBlocks(30, 0.03, 12);
    SynthesisRing ring;
    const auto filter = Make();
    std::vector<std::int16_t> both;
    for (std::size_t b = 0; b < left.size(); ++b) {
        std::int16_t pcm[64];
        filter->StepRing(ring.position);
        filter->Synthesize(0, left[b].data(), pcm, 2, 32, ring);
        filter->Synthesize(1, right[b].data(), pcm + 1, 2, 32, ring);
        both.insert(both.end(), pcm, pcm + 64);
    }
    SynthesisRing alone;
    const std::vector<std::int16_t> l = Filter(left);
    const std::vector<std::int16_t> r = Filter(right, alone, 1);
    for (std::size_t i = 0; i < l.size(); ++i) {
        EXPECT_EQ(both[2 * i], l[i]);
        EXPECT_EQ(both[2 * i + 1], r[i]);
    }
}

// Subbands from the count on are silent, whatever their samples hold.
TEST(SynthFilter, SubbandsPastTheCountAreSilent) {
    Block loud(32, 3000);
    Block cut = loud;
    for (int k = 5; k < 32; ++k) cut[std::size_t(k)] = 0;
    SynthesisRing a, b;
    const auto filter = Make();
    std::int16_t pa[32], pb[32];
    for (int n = 0; n < 20; ++n) {
        filter->StepRing(a.position);
        filter->StepRing(b.position);
        filter->Synthesize(0, loud.data(), pa, 1, 5, a);
        filter->Synthesize(0, cut.data(), pb, 1, 32, b);
        for (int j = 0; j < 32; ++j) EXPECT_EQ(pa[j], pb[j]);
    }
}

}  // namespace
