// MPEG-2 intensity stereo through the whole decoder, on streams written here:
// the left channel carries a few lines, among them one in the top band (21
// long, 12 short), which has no scale factor of its own; the right channel is
// silent and gives every band one intensity position. Decoding is linear, so
// the right channel must come out as the left one times the ratio of the two
// channel factors, in long, short and mixed blocks.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decode/l3_huffman_codes.h"
#include "audio/mp3_testing.h"

namespace {

using mp3test::BitWriter;

enum class Block { Long, Short, Mixed };

struct IntensityCase {
    Block block;
    int position;
    int intensityScale;      // the low bit of the right channel's scalefac_compress
    std::vector<int> lines;  // the left channel's nonzero lines (value 1)
    double ratio;            // right / left
};

// 22050 Hz, 64 kbit/s: 208-byte frames of one granule.
constexpr int kFrameBytes = 208;

// Table 1 big values (pairs of 0 and 1) up to the last line.
void PutLines(BitWriter& w, const std::vector<int>& lines, int bigValues) {
    const L3HuffCodeTable& table = kL3PairCodes[1];
    for (int pair = 0; pair < bigValues; ++pair) {
        const int x = std::count(lines.begin(), lines.end(), 2 * pair) ? 1 : 0;
        const int y = std::count(lines.begin(), lines.end(), 2 * pair + 1) ? 1 : 0;
        const L3HuffCode code = table.codes[x * table.size + y];
        w.Put(code.code, code.length);
        if (x) w.Put(0, 1);
        if (y) w.Put(0, 1);
    }
}

void PutGranuleInfo(BitWriter& w, Block block, int part23, int bigValues, int globalGain, int compress) {
    w.Put(std::uint32_t(part23), 12);
    w.Put(std::uint32_t(bigValues), 9);
    w.Put(std::uint32_t(globalGain), 8);
    w.Put(std::uint32_t(compress), 9);
    if (block == Block::Long) {
        w.Put(0, 1);
        w.Put(1, 5), w.Put(1, 5), w.Put(1, 5);   // table 1 in every region
        w.Put(15, 4), w.Put(7, 3);
    } else {
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(block == Block::Mixed ? 1 : 0, 1);
        w.Put(1, 5), w.Put(1, 5);
        w.Put(0, 9);   // subblock gains
    }
    w.Put(0, 1);   // scalefac_scale
    w.Put(0, 1);   // count1table_select
}

// One joint-stereo frame with intensity stereo. The right channel's scale
// factors all have 3 bits (illegal position 7): 21 long bands, 12 short bands
// of three windows, or 6 long and 9 short bands in a mixed block.
std::vector<std::uint8_t> IntensityFrame(const IntensityCase& c) {
    const int last = *std::max_element(c.lines.begin(), c.lines.end());
    const int bigValues = last / 2 + 1;
    BitWriter left;
    PutLines(left, c.lines, bigValues);
    const int scalefactors = c.block == Block::Long ? 21 : c.block == Block::Short ? 36 : 33;
    const int compress = 2 * (3 * 36 + 3 * 6 + 3) + c.intensityScale;

    BitWriter w;
    w.Put(0xFFF3, 16);   // MPEG-2 Layer III, no CRC
    w.Put(0x80, 8);      // 64 kbit/s, 22050 Hz
    w.Put(0x50, 8);      // joint stereo, intensity stereo on
    w.Put(0, 8);         // main_data_begin
    w.Put(0, 2);         // private bits
    PutGranuleInfo(w, c.block, int(left.bits), bigValues, 200, 0);
    PutGranuleInfo(w, c.block, 3 * scalefactors, 0, 200, compress);
    w.Append(left);
    for (int k = 0; k < scalefactors; ++k) w.Put(std::uint32_t(c.position), 3);
    w.bytes.resize(kFrameBytes, 0);
    return w.bytes;
}

TEST(L3IntensityStereo, RightChannelIsTheLeftTimesTheRatioOfItsPosition) {
    const double i0 = std::pow(2.0, -0.25);
    const double i1 = std::pow(2.0, -0.5);
    // Long lines 40 and 530 (band 21); short lines 128 (band 7, window 0) and
    // 525 (band 12, window 0); mixed 14 (long band 2) and 525.
    const IntensityCase cases[] = {
        {Block::Long, 2, 1, {40, 530}, i1},
        {Block::Long, 5, 0, {40, 530}, 1 / (i0 * i0 * i0)},
        {Block::Long, 0, 0, {530}, 1.0},
        {Block::Short, 4, 0, {128, 525}, i0 * i0},
        {Block::Short, 3, 1, {525}, 1 / (i1 * i1)},
        {Block::Mixed, 1, 0, {14, 525}, 1 / i0},
        {Block::Mixed, 6, 1, {14, 128, 525}, i1 * i1 * i1},
        // The illegal position: not intensity-coded, the right channel stays silent.
        {Block::Long, 7, 0, {40, 530}, 0.0},
        {Block::Mixed, 7, 1, {14, 525}, 0.0},
    };
    for (const IntensityCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " position " << c.position);
        std::vector<std::uint8_t> stream;
        const std::vector<std::uint8_t> frame = IntensityFrame(c);
        for (int f = 0; f < 8; ++f) stream.insert(stream.end(), frame.begin(), frame.end());
        const mp3test::Decoded d = mp3test::DecodeAll(stream);
        ASSERT_EQ(d.format.valid, 1);
        ASSERT_EQ(d.format.rate, 22050);
        ASSERT_EQ(d.format.channels, 2);
        ASSERT_GE(d.samples.size(), 4u * 1152);
        int peak = 0;
        int worst = 0;
        for (std::size_t i = 0; i + 1 < d.samples.size(); i += 2) {
            peak = std::max(peak, std::abs(int{d.samples[i]}));
            const int expected = int(std::lround(d.samples[i] * c.ratio));
            worst = std::max(worst, std::abs(d.samples[i + 1] - expected));
        }
        EXPECT_GT(peak, 2000);      // loud enough to show a missing band
        EXPECT_LT(peak, 20000);     // and far from clipping
        EXPECT_LE(worst, 2);
    }
}

}  // namespace
