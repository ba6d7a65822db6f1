// Layer III frame decoding pieces: the Huffman tables and the count1 region,
// the side information, and stereo processing.

#include <vector>

#include <gtest/gtest.h>

#include "audio/decode/l3_granule_parts.h"
#include "audio/decode/l3_huffman.h"
#include "audio/decode/l3_huffman_codes.h"
#include "audio/mp3_testing.h"

namespace {

using mp3test::BitWriter;

L3GranuleInfo LongGranule(int table, int bigValues) {
    L3GranuleInfo g;
    g.bigValues = bigValues;
    g.tableSelect[0] = g.tableSelect[1] = g.tableSelect[2] = table;
    g.region0Count = 15;
    g.region1Count = 7;
    return g;
}

const std::int16_t* Bands44() { return kL3Bands[0].longBands; }

// Every pair of a table, written with its code, linbits and sign bits in the
// standard's order, decodes back to itself and ends exactly where it began to
// be followed by nothing.
TEST(L3Huffman, EveryPairOfEveryTableDecodes) {
    struct Case {
        int table;
        int linbits;
    };
    const Case cases[] = {{1, 0},  {2, 0},  {3, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 0},  {9, 0},
                          {10, 0}, {11, 0}, {12, 0}, {13, 0}, {15, 0}, {16, 1}, {19, 4}, {23, 13},
                          {24, 4}, {27, 7}, {31, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const L3HuffCodeTable& codes = c.table < 16 ? kL3PairCodes[c.table] : c.table < 24 ? kL3Table16Codes : kL3Table24Codes;
        BitWriter w;
        std::vector<std::int32_t> expected;
        int n = 0;
        auto value = [&](int v, int linbits) {
            int out = v;
            if (linbits > 0 && v == 15) {
                const std::uint32_t extra = std::uint32_t(n * 37 + 5) & ((1u << linbits) - 1);
                w.Put(extra, linbits);
                out += int(extra);
            }
            if (v != 0) {
                const bool negative = (n++ % 3) == 1;
                w.Put(negative ? 1 : 0, 1);
                if (negative) out = -out;
            }
            expected.push_back(out);
        };
        const int pairs = codes.size * codes.size;
        for (int i = 0; i < pairs; ++i) {
            w.Put(codes.codes[i].code, codes.codes[i].length);
            value(i / codes.size, c.linbits);
            value(i % codes.size, c.linbits);
        }
        const std::int64_t end = w.bits;
        w.Put(0xFFFFFFFFu, 32);   // what follows must not be read
        L3Bits bits(w.bytes.data(), std::int32_t(w.bytes.size()));
        std::int32_t lines[576];
        L3DecodeHuffman(bits, LongGranule(c.table, pairs), Bands44(), end, lines);
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;
        for (std::size_t i = expected.size(); i < 576; ++i) ASSERT_EQ(lines[i], 0) << i;
        EXPECT_EQ(bits.Position(), end);
    }
}

// Table 24 (linbits 4): x = 15 reads its four extra bits right after the code
// and before its sign bit.
TEST(L3Huffman, LinbitsComeBeforeTheSign) {
    BitWriter w;
    const L3HuffCode code = kL3Table24Codes.codes[15 * 16 + 1];   // x = 15, y = 1
    w.Put(code.code, code.length);
    w.Put(0b1010, 4);   // x = 15 + 10
    w.Put(1, 1);        // x negative
    w.Put(0, 1);        // y positive
    const std::int64_t end = w.bits;
    L3Bits bits(w.bytes.data(), std::int32_t(w.bytes.size()));
    std::int32_t lines[576];
    EXPECT_EQ(L3DecodeHuffman(bits, LongGranule(24, 1), Bands44(), end, lines), 2);
    EXPECT_EQ(lines[0], -25);
    EXPECT_EQ(lines[1], 1);
}

TEST(L3Huffman, Count1QuadruplesOfBothTables) {
    for (int table : {0, 1}) {
        SCOPED_TRACE(table);
        BitWriter w;
        std::vector<std::int32_t> expected;
        for (int q = 0; q < 16; ++q) {
            const L3HuffCode code = kL3QuadCodes[table].codes[q];
            w.Put(code.code, code.length);
            for (int k = 0; k < 4; ++k) {
                const int v = q >> (3 - k) & 1;
                if (v) w.Put(q & 1, 1);
                expected.push_back(v && (q & 1) ? -1 : v);
            }
        }
        const std::int64_t end = w.bits;
        L3Bits bits(w.bytes.data(), std::int32_t(w.bytes.size()));
        L3GranuleInfo g = LongGranule(0, 0);
        g.count1Table = table;
        std::int32_t lines[576];
        L3DecodeHuffman(bits, g, Bands44(), end, lines);
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;
        EXPECT_EQ(bits.Position(), end);
    }
}

TEST(L3Huffman, OverrunningQuadrupleIsDiscardedAndTheReaderEndsAtTheEnd) {
    BitWriter w;
    w.Put(0b0000, 4);    // table B: v = w = x = y = 1
    w.Put(0b0101, 4);    // their signs
    L3Bits bits(w.bytes.data(), std::int32_t(w.bytes.size()));
    L3GranuleInfo g = LongGranule(0, 0);
    g.count1Table = 1;
    std::int32_t lines[576];
    EXPECT_EQ(L3DecodeHuffman(bits, g, Bands44(), 6, lines), 0);
    for (const std::int32_t v : lines) ASSERT_EQ(v, 0);
    EXPECT_EQ(bits.Position(), 6);

    // No big values and nothing left after the scale factors: silence.
    L3Bits empty(w.bytes.data(), std::int32_t(w.bytes.size()));
    empty.Skip(3);
    EXPECT_EQ(L3DecodeHuffman(empty, LongGranule(0, 0), Bands44(), 3, lines), 0);
    EXPECT_EQ(empty.Position(), 3);
}

// A header and side information: MPEG-1 mono or MPEG-2 mono at 64 kbit/s,
// granules written by `granule`.
template <class Granule>
std::vector<std::uint8_t> Frame(bool mpeg2, Granule granule) {
    BitWriter w;
    w.Put(0xFFF, 12);
    w.Put(mpeg2 ? 0 : 1, 1);
    w.Put(0b01, 2);    // Layer III
    w.Put(1, 1);       // no CRC
    w.Put(mpeg2 ? 8 : 5, 4);
    w.Put(0, 2);
    w.Put(0, 2);
    w.Put(3, 2);       // single channel
    w.Put(0, 2);
    w.Put(0, 4);
    w.Put(0, mpeg2 ? 9 : 18);   // main_data_begin, private bits (and scfsi)
    for (int gr = 0; gr < (mpeg2 ? 1 : 2); ++gr) granule(w, gr);
    w.Put(0, 32);
    return w.bytes;
}

bool Parse(const std::vector<std::uint8_t>& bytes, L3SideInfo& side) {
    L3Bits bits(bytes.data(), std::int32_t(bytes.size()));
    L3Header header;
    EXPECT_TRUE(L3ParseHeader(bits, header));
    return ParseSideInfo(bits, header, side);
}

TEST(L3SideInfo, ReservedBlockTypeIsRejected) {
    for (bool mpeg2 : {false, true}) {
        SCOPED_TRACE(mpeg2);
        auto granule = [mpeg2](BitWriter& w, int gr) {
            w.Put(100, 12);
            w.Put(400, 9);   // big_values above 288
            w.Put(150, 8);
            w.Put(0, mpeg2 ? 9 : 4);
            if (gr == 0 || mpeg2) {
                w.Put(1, 1);      // window switching
                w.Put(0, 2);      // block type 0: reserved
                w.Put(0, 1 + 10 + 9);
            } else {
                w.Put(0, 1 + 15 + 7);
            }
            w.Put(0, mpeg2 ? 2 : 3);
        };
        L3SideInfo side;
        EXPECT_FALSE(Parse(Frame(mpeg2, granule), side));
    }
}

TEST(L3SideInfo, FieldsOfLongAndShortGranules) {
    auto granule = [](BitWriter& w, int gr) {
        w.Put(1234, 12);
        w.Put(gr == 0 ? 400 : 100, 9);
        w.Put(170, 8);
        w.Put(9, 4);
        if (gr == 0) {
            w.Put(0, 1);
            w.Put(3, 5), w.Put(7, 5), w.Put(24, 5);
            w.Put(5, 4), w.Put(2, 3);
        } else {
            w.Put(1, 1);
            w.Put(2, 2), w.Put(0, 1);   // short, not mixed
            w.Put(15, 5), w.Put(13, 5);
            w.Put(1, 3), w.Put(2, 3), w.Put(7, 3);
        }
        w.Put(1, 1), w.Put(0, 1), w.Put(1, 1);
    };
    L3SideInfo side;
    ASSERT_TRUE(Parse(Frame(false, granule), side));
    const L3GranuleInfo& a = side.gr[0][0];
    EXPECT_EQ(a.part23Length, 1234);
    EXPECT_EQ(a.bigValues, 288);
    EXPECT_EQ(a.globalGain, 170);
    EXPECT_EQ(a.scalefacCompress, 9);
    EXPECT_EQ(a.tableSelect[2], 24);
    EXPECT_EQ(a.region0Count, 5);
    EXPECT_EQ(a.region1Count, 2);
    EXPECT_EQ(a.preflag, 1);
    EXPECT_EQ(a.count1Table, 1);
    const L3GranuleInfo& b = side.gr[1][0];
    EXPECT_EQ(b.blockType, 2);
    EXPECT_EQ(b.region0Count, 8);
    EXPECT_EQ(b.region1Count, 12);
    EXPECT_EQ(b.subblockGain[2], 7);
    EXPECT_EQ(b.tableSelect[1], 13);
}

L3Header TwoChannels(int mode, int modeExtension, int mpeg2) {
    L3Header h;
    h.mode = mode;
    h.modeExtension = modeExtension;
    h.channels = 2;
    h.lowSamplingFrequency = mpeg2;
    h.granules = mpeg2 ? 1 : 2;
    return h;
}

TEST(L3Stereo, MidSideAppliesInPlainStereoModeToo) {
    float xr[2][576];
    for (int i = 0; i < 576; ++i) xr[0][i] = 1000, xr[1][i] = 200;
    L3Scalefactors sf = {};
    L3Stereo(xr, TwoChannels(0, 2, 0), L3GranuleInfo(), sf, kL3Bands[0], 576);
    EXPECT_FLOAT_EQ(xr[0][7], 1200 * 0.707106782373095f);
    EXPECT_FLOAT_EQ(xr[1][575], 800 * 0.707106782373095f);
}

// Intensity stereo above the right channel's last nonzero line. MPEG-1 marks
// a band as not intensity-coded by position 7; MPEG-2 by the largest value
// of the band's scale-factor length, so that 7 is an ordinary position there.
TEST(L3Stereo, IntensityPositionsAndTheIllegalOne) {
    struct Case {
        int mpeg2;
        int position;
        int illegal;
        float left;
        float right;
    };
    const Case cases[] = {
        {0, 0, 0, 0.0f, 1000.0f},            // tan 0: all on the right
        {0, 3, 0, 500.0f, 500.0f},           // tan 45 degrees
        {0, 6, 0, 1000.0f, 0.0f},
        {0, 7, 0, 1000.0f, 0.0f},            // not intensity-coded: unchanged
        {1, 7, 15, 500.0f, 1000.0f},         // odd: left x (2^-1/4)^4
        {1, 6, 15, 1000.0f, 594.604f},       // even: right x (2^-1/4)^3
        {1, 15, 15, 1000.0f, 0.0f},          // the illegal position: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mpeg2 << " " << c.position);
        float xr[2][576];
        for (int i = 0; i < 576; ++i) xr[0][i] = i < 8 ? 1000.0f : 0.0f, xr[1][i] = 0.0f;
        xr[1][0] = 10.0f;   // right channel sound in band 0 only
        L3Scalefactors sf = {};
        for (int b = 0; b < 22; ++b) sf.l[b] = std::uint8_t(c.position), sf.illegalL[b] = std::uint8_t(c.illegal);
        L3Stereo(xr, TwoChannels(1, 1, c.mpeg2), L3GranuleInfo(), sf, kL3Bands[c.mpeg2 * 3], 1);
        const int line = c.mpeg2 ? 6 : 4;   // first line of band 1
        EXPECT_NEAR(xr[0][line], c.left, 0.01);
        EXPECT_NEAR(xr[1][line], c.right, 0.01);
        EXPECT_EQ(xr[1][0], 10.0f);   // below the intensity bands: untouched
    }
}

// Intensity coding that begins at the top band, which has no scale factor of
// its own: MPEG-2 gives it position 0 (both channels take the left one's
// lines); MPEG-1 reads band 20's scale factor as its position.
TEST(L3Stereo, IntensityBeginningAtTheTopBand) {
    for (int mpeg2 : {0, 1}) {
        SCOPED_TRACE(mpeg2);
        const L3Bands& bands = kL3Bands[mpeg2 * 3];
        const int top = bands.longBands[21];
        float xr[2][576] = {};
        xr[0][top + 2] = 1000.0f;
        xr[1][top - 1] = 10.0f;   // the right channel's last sound, in band 20
        L3Scalefactors sf = {};
        for (int b = 0; b < 22; ++b) sf.l[b] = 3, sf.illegalL[b] = 7;
        L3Stereo(xr, TwoChannels(1, 1, mpeg2), L3GranuleInfo(), sf, bands, top);
        EXPECT_FLOAT_EQ(xr[0][top + 2], mpeg2 ? 1000.0f : 500.0f);
        EXPECT_FLOAT_EQ(xr[1][top + 2], mpeg2 ? 1000.0f : 500.0f);
        EXPECT_EQ(xr[1][top - 1], 10.0f);
    }
}

// Subband samples far beyond full scale give outputs at the ends of the
// range, on the side the sound is on: nothing wraps around.
TEST(L3Synthesis, LoudSoundClipsAtBothEnds) {
    auto run = [](float scale) {
        L3ChannelState state = {};
        float subbands[32][18];
        std::uint32_t seed = 12345;
        std::vector<std::int16_t> out(576);
        for (int granule = 0; granule < 2; ++granule) {
            for (int slot = 0; slot < 18; ++slot)
                for (int k = 0; k < 32; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    subbands[k][slot] = k < 4 ? scale * (float(seed >> 8) / 16777216.0f - 0.5f) : 0.0f;
                }
            L3Synthesize(subbands, state, out.data(), 1);
        }
        return out;
    };
    const std::vector<std::int16_t> quiet = run(1048576.0f * 0.05f);
    const std::vector<std::int16_t> loud = run(1048576.0f * 50.0f);
    int high = 0;
    int low = 0;
    for (std::size_t i = 0; i < quiet.size(); ++i) {
        if (quiet[i] > 100) {
            ASSERT_EQ(loud[i], 32767) << i;
            ++high;
        }
        if (quiet[i] < -100) {
            ASSERT_EQ(loud[i], -32768) << i;
            ++low;
        }
    }
    EXPECT_GT(high, 50);
    EXPECT_GT(low, 50);
}

}  // namespace
