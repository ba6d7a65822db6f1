// The encoder's stages on their own: optimal codes, code tables, quantisation,
// transforms, colour conversion, the bit writer and the block geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "codec/jpg_enc_bits.h"
#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_convert.h"
#include "codec/jpg_enc_dct.h"
#include "codec/jpg_enc_geometry.h"
#include "codec/jpg_enc_huff.h"
#include "codec/jpg_enc_layout.h"
#include "codec/jpg_enc_quant.h"
#include "codec/jpg_enc_script.h"
#include "codec/jpg_enc_sink.h"

using namespace jpgenc;

namespace {

struct Optimal {
    std::vector<std::int32_t> bits;  // lengths 1..16
    std::vector<std::uint8_t> values;
};

Optimal RunOptimal(const std::vector<std::pair<int, int>>& symbolCounts) {
    std::int32_t counts[256] = {};
    for (auto [s, c] : symbolCounts) counts[s] = c;
    std::int32_t bits[17];
    std::uint8_t values[256];
    std::int32_t n = 0;
    GenerateOptimal(counts, bits, values, &n);
    EXPECT_EQ(bits[0], 0);
    return {std::vector<std::int32_t>(bits + 1, bits + 17), std::vector<std::uint8_t>(values, values + n)};
}

std::vector<std::int32_t> Lengths(std::initializer_list<int> first) {
    std::vector<std::int32_t> v(first.begin(), first.end());
    v.resize(16, 0);
    return v;
}

}  // namespace

TEST(EncOptimalCodes, CasesOfTheProcedure) {
    Optimal o = RunOptimal({{0, 2}, {1, 1}, {2, 1}});
    EXPECT_EQ(o.bits, Lengths({1, 1, 1}));
    EXPECT_EQ(o.values, (std::vector<std::uint8_t>{0, 1, 2}));

    o = RunOptimal({{77, 5}});
    EXPECT_EQ(o.bits, Lengths({1}));
    EXPECT_EQ(o.values, (std::vector<std::uint8_t>{77}));

    o = RunOptimal({});
    EXPECT_EQ(o.bits, Lengths({}));
    EXPECT_TRUE(o.values.empty());

    // Ties go to the higher symbol: the reserved point pairs with 20 first.
    o = RunOptimal({{10, 1}, {20, 1}});
    EXPECT_EQ(o.bits, Lengths({1, 1}));
    EXPECT_EQ(o.values, (std::vector<std::uint8_t>{10, 20}));

    // Fibonacci counts make codes longer than 16 bits, which are limited.
    std::vector<std::pair<int, int>> fib;
    for (int s = 0, a = 1, b = 1; s < 30; ++s, b = a + b, a = b - a) fib.push_back({s, a});
    o = RunOptimal(fib);
    EXPECT_EQ(o.bits, (std::vector<std::int32_t>{0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 1}));
    ASSERT_EQ(o.values.size(), 30u);
    EXPECT_EQ(std::vector<std::uint8_t>(o.values.begin(), o.values.begin() + 4),
              (std::vector<std::uint8_t>{28, 29, 26, 27}));
}

// Counts so skewed that the tree would be deeper than 32 still give a valid
// table of at most 16 bits with every used symbol.
TEST(EncOptimalCodes, ExtremelySkewedCountsStayValid) {
    std::vector<std::pair<int, int>> counts;
    std::int64_t c = 1;
    for (int s = 0; s < 45; ++s, c = c * 8 / 5 + 1) counts.push_back({s, static_cast<int>(std::min<std::int64_t>(c, 1 << 30))});
    const Optimal o = RunOptimal(counts);
    EXPECT_EQ(o.values.size(), 45u);
    double kraft = 0;
    for (int l = 1; l <= 16; ++l) kraft += o.bits[static_cast<std::size_t>(l - 1)] * std::ldexp(1.0, -l);
    EXPECT_LT(kraft, 1.0);
    HuffmanCodeTable t;
    std::int32_t bits17[17] = {0};
    for (int l = 1; l <= 16; ++l) bits17[l] = o.bits[static_cast<std::size_t>(l - 1)];
    t.Build(bits17, o.values.data());
    for (auto [s, n] : counts) EXPECT_GT(t.lengths[static_cast<std::size_t>(s)], 0) << s;
}

// Counts above 10^9 in all are kept as they are while the procedure can still
// complete the tree (here the last merge passes 10^9); a count that can never
// be picked is scaled down instead of being left without a code.
TEST(EncOptimalCodes, LargeCounts) {
    Optimal o = RunOptimal({{0, 900000000}, {1, 600000000}, {2, 6}, {3, 1}, {4, 5}, {5, 2}});
    EXPECT_EQ(o.bits, Lengths({1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(o.values, (std::vector<std::uint8_t>{0, 1, 2, 4, 5, 3}));
    o = RunOptimal({{7, 1500000000}});
    EXPECT_EQ(o.bits, Lengths({1}));
    EXPECT_EQ(o.values, (std::vector<std::uint8_t>{7}));
    o = RunOptimal({{3, 0x7FFFFFFF}, {4, 0x7FFFFFFF}});
    EXPECT_EQ(o.bits, Lengths({1, 1}));
    EXPECT_EQ(o.values, (std::vector<std::uint8_t>{3, 4}));
}

TEST(EncCodeTables, FixedTableCodesAndCategories) {
    HuffmanCodeTable t;
    std::int32_t bits[17];
    const std::uint8_t* symbols = nullptr;
    FixedTable(HuffKind::SeqDc, 0, bits, &symbols);
    t.Build(bits, symbols);
    const std::pair<int, std::pair<std::uint32_t, int>> expected[] = {
        {0, {0b00, 2}}, {1, {0b010, 3}}, {5, {0b110, 3}}, {6, {0b1110, 4}}, {11, {0b111111110, 9}}};
    for (const auto& [s, code] : expected) {
        EXPECT_EQ(t.codes[static_cast<std::size_t>(s)], code.first) << s;
        EXPECT_EQ(t.lengths[static_cast<std::size_t>(s)], code.second) << s;
    }
    // Every fixed table is a prefix code that leaves only the all-ones code of
    // its longest length free, and lists each symbol once.
    for (HuffKind kind : {HuffKind::SeqDc, HuffKind::SeqAc, HuffKind::ProgDcFirst, HuffKind::ProgAcFirst,
                          HuffKind::ProgAcRefine}) {
        for (int index = 0; index < 2; ++index) {
            FixedTable(kind, index, bits, &symbols);
            double kraft = 0;
            int longest = 0, count = 0;
            for (int l = 1; l <= 16; ++l) {
                kraft += bits[l] * std::ldexp(1.0, -l);
                count += bits[l];
                if (bits[l]) longest = l;
            }
            EXPECT_EQ(kraft, 1.0 - std::ldexp(1.0, -longest)) << static_cast<int>(kind) << " " << index;
            EXPECT_EQ(std::set<std::uint8_t>(symbols, symbols + count).size(), static_cast<std::size_t>(count));
        }
    }
    const std::pair<int, int> categories[] = {{0, 0}, {-1, 1}, {1, 1}, {2, 2}, {3, 2}, {1024, 11}, {-2047, 11}, {-2048, 12}};
    for (auto [v, n] : categories) EXPECT_EQ(MagnitudeCategory(v), n) << v;
}

TEST(EncQuant, QualityScalingAndCustomTableSlots) {
    JpgEncSettings s{};
    const std::int32_t h[4] = {1, 1, 1, 1};
    EncComponentList comps;
    comps.Build(JpgEncYcbcr, h, h);
    const std::pair<int, int> lumaDc[] = {{50, 16}, {75, 8}, {100, 1}, {1, 800}};
    for (auto [q, dc] : lumaDc) {
        s.quality = q;
        QuantTables t;
        t.BuildTables(s, JpgEncYcbcr, comps);
        EXPECT_EQ(t.TableOf(0)[0], dc) << q;
        EXPECT_EQ(t.AllEightBit(), q != 1);
    }
    s.quality = 0;
    QuantTables bad;
    EXPECT_THROW(bad.BuildTables(s, JpgEncYcbcr, comps), JpgException);

    // Custom tables A, B, A: the third component shares slot 0; quality is not checked.
    s.customTables = 1;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 64; ++k) s.customTable[i][k] = (i % 2 == 0) ? 10 + k : 20 + k;
    QuantTables custom;
    custom.BuildTables(s, JpgEncYcbcr, comps);
    EXPECT_EQ(comps.Item(0).quantSlot, 0);
    EXPECT_EQ(comps.Item(1).quantSlot, 1);
    EXPECT_EQ(comps.Item(2).quantSlot, 0);
    EXPECT_THROW(custom.TableOf(2), JpgException);

    // CMYK with tables A, A, B, B.
    EncComponentList cmyk;
    cmyk.Build(JpgEncCmyk, h, h);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 64; ++k) s.customTable[i][k] = i < 2 ? 5 : 7;
    QuantTables four;
    four.BuildTables(s, JpgEncCmyk, cmyk);
    EXPECT_EQ((std::vector<std::int32_t>{cmyk.Item(0).quantSlot, cmyk.Item(1).quantSlot, cmyk.Item(2).quantSlot,
                                         cmyk.Item(3).quantSlot}),
              (std::vector<std::int32_t>{0, 0, 1, 1}));
}

TEST(EncQuant, DivisorsOfBothTransforms) {
    const auto& scale = FastDctScale();
    EXPECT_EQ(std::vector<std::int32_t>(scale.begin(), scale.begin() + 8),
              (std::vector<std::int32_t>{16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520}));
    QuantTable ones;
    ones.fill(1);
    Quantisers q;
    BuildQuantisers(ones, 0, &q);
    EXPECT_EQ(q.divisor[63], 1);
    EXPECT_EQ(q.half[63], 0);
    // The fast transform's scale factors would make small entries divide by 0.
    BuildQuantisers(ones, 1, &q);
    for (int k = 0; k < 64; ++k) EXPECT_GE(q.divisor[static_cast<std::size_t>(k)], 1) << k;
    EXPECT_EQ(q.divisor[0], 8);
}

namespace {

// The JPEG forward DCT in double precision.
void ReferenceDct(const std::uint8_t* s, std::int32_t stride, double out[64]) {
    const double pi = std::acos(-1.0);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += (s[y * stride + x] - 128.0) * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
            out[8 * v + u] = sum * (u ? 0.5 : std::sqrt(0.125)) * (v ? 0.5 : std::sqrt(0.125));
        }
}

}  // namespace

TEST(EncTransform, FlatAndRampBlocks) {
    std::uint8_t block[64];
    WorkBlock w;
    std::fill(block, block + 64, 128);
    FdctAccurate(block, 8, w);
    EXPECT_EQ(std::count(w, w + 64, 0), 64);
    FdctFast(block, 8, w);
    EXPECT_EQ(std::count(w, w + 64, 0), 64);
    std::fill(block, block + 64, 255);
    FdctAccurate(block, 8, w);
    EXPECT_EQ(w[0], 1016);
    EXPECT_EQ(std::count(w + 1, w + 64, 0), 63);
    FdctFast(block, 8, w);
    EXPECT_EQ(w[0], 8128);
    for (int i = 0; i < 64; ++i) block[i] = static_cast<std::uint8_t>(32 * (i % 8));
    FdctAccurate(block, 8, w);
    EXPECT_EQ(std::vector<std::int32_t>(w, w + 8), (std::vector<std::int32_t>{-128, -583, 0, -61, 0, -18, 0, -4}));
    EXPECT_EQ(std::count(w + 8, w + 64, 0), 56);
    FdctFast(block, 8, w);
    EXPECT_EQ(std::vector<std::int32_t>(w, w + 8),
              (std::vector<std::int32_t>{-1024, -6464, 0, -568, 0, -120, 0, -16}));
}

// The accurate transform stays within one unit of the exact DCT; the fast
// one, divided by its scale factors, within a few.
TEST(EncTransform, TransformsAgainstDoublePrecision) {
    std::mt19937 rng(5);
    const auto& scale = FastDctScale();
    for (int trial = 0; trial < 300; ++trial) {
        std::uint8_t block[8 * 12];
        const int spread = 1 + trial % 256;
        for (auto& b : block) b = static_cast<std::uint8_t>(std::min(255, static_cast<int>(rng() % spread) + (trial % 3) * 50));
        double ref[64];
        ReferenceDct(block, 12, ref);
        WorkBlock acc, fast;
        FdctAccurate(block, 12, acc);
        FdctFast(block, 12, fast);
        for (int i = 0; i < 64; ++i) {
            EXPECT_LE(std::abs(acc[i] - ref[i]), 1.0) << trial << " " << i;
            EXPECT_LE(std::abs(fast[i] / (scale[static_cast<std::size_t>(i)] / 2048.0) - ref[i]), 4.0) << trial << " " << i;
        }
    }
}

TEST(EncTransform, QuantiserRoundsHalfAwayFromZero) {
    const std::int32_t cases[][3] = {{8, 16, 1}, {-8, 16, -1}, {7, 16, 0}, {-7, 16, 0}, {24, 16, 2}, {-25, 16, -2}, {5, 1, 5}};
    for (const auto& c : cases) EXPECT_EQ(QuantiseOne(c[0], c[1], c[1] / 2), c[2]) << c[0] << "/" << c[1];

    // Divisors of 1 keep the value; AC values beyond 10 bits are clamped, the DC is not.
    QuantTable ones;
    ones.fill(1);
    Quantisers q;
    BuildQuantisers(ones, 0, &q);
    q.divisor[2] = 2;
    q.half[2] = 1;
    WorkBlock w{};
    w[0] = -1024;
    w[EncNatural(1)] = 1500;
    w[EncNatural(2)] = 2047;  // (2047 + 1) / 2 = 1024
    w[EncNatural(3)] = -1023;
    w[EncNatural(63)] = -1455;
    CoefBlock coef;
    QuantiseZigzag(w, coef, q);
    EXPECT_EQ(std::vector<std::int32_t>({coef[0], coef[1], coef[2], coef[3], coef[4], coef[63]}),
              std::vector<std::int32_t>({-1024, 1023, 1023, -1023, 0, -1023}));
}

TEST(EncTransform, StoredBlocks) {
    // DC -5, entries at positions 2 (zigzag 1) and 64 (zigzag 63).
    const std::uint8_t good[] = {0xFB, 0xFF, 2, 2, 3, 0, 64, 0xFE, 0xFF};
    CoefBlock coef;
    ExpandStoredBlock(good, coef);
    EXPECT_EQ(coef[0], -5);
    EXPECT_EQ(coef[1], 3);
    EXPECT_EQ(coef[63], -2);
    EXPECT_EQ(std::count(coef + 2, coef + 63, 0), 61);
    const std::uint8_t dcOnly[] = {7, 0, 0};
    ExpandStoredBlock(dcOnly, coef);
    EXPECT_EQ(coef[0], 7);
    EXPECT_EQ(std::count(coef + 1, coef + 64, 0), 63);
    const std::vector<std::vector<std::uint8_t>> bad = {
        {0, 0, 64},                      // count above 63
        {0, 0, 1, 1, 1, 0},              // position 1 is the DC
        {0, 0, 2, 5, 1, 0, 3, 1, 0},     // positions not increasing
        {0, 0, 1, 70, 1, 0},             // position past 64
        {0, 0, 1, 2, 0, 0},              // zero value
        {0, 0, 1, 2, 0, 4},              // value 1024 has no code
        {0, 4, 0},                       // DC 1024
    };
    for (const auto& b : bad) EXPECT_THROW(ExpandStoredBlock(b.data(), coef), JpgException);
}

TEST(EncConvert, ColoursAndEdgeCompletion) {
    const std::pair<std::array<std::uint8_t, 3>, std::array<int, 3>> colours[] = {
        {{255, 255, 255}, {255, 128, 128}}, {{0, 0, 0}, {0, 128, 128}}, {{255, 0, 0}, {29, 255, 107}}};
    for (const auto& [bgr, ycc] : colours) {
        const YccSums s = PixelSums(bgr.data());
        EXPECT_EQ(YOf(s), ycc[0]);
        EXPECT_EQ(s.cb >> 15, ycc[1]);
        EXPECT_EQ(s.cr >> 15, ycc[2]);
    }
    // A 4:4:4 row of 13 pixels: the second MCU ends with copies of pixel 12.
    std::uint8_t row[13 * 3];
    for (int i = 0; i < 39; ++i) row[i] = static_cast<std::uint8_t>(i * 6);
    const std::uint8_t* rows[8];
    for (auto& r : rows) r = row;
    std::vector<std::uint8_t> strip(2 * 192);
    CreateConverter(0, kSample444)->Convert(8, 13, strip.data(), rows);
    const YccSums last = PixelSums(row + 36);
    for (int x = 5; x < 8; ++x) {
        EXPECT_EQ(strip[192 + x], YOf(last));
        EXPECT_EQ(strip[192 + 8 + x], last.cb >> 15);
        EXPECT_EQ(strip[192 + 16 + x], last.cr >> 15);
    }
    // 4:2:2 pair of black and white: Y 0 and 255, chroma 128.
    const std::uint8_t pair[6] = {0, 0, 0, 255, 255, 255};
    for (auto& r : rows) r = pair;
    std::vector<std::uint8_t> s422(256);
    CreateConverter(0, kSample422)->Convert(8, 2, s422.data(), rows);
    EXPECT_EQ(s422[0], 0);
    EXPECT_EQ(s422[1], 255);
    EXPECT_EQ(s422[16], 128);
    EXPECT_EQ(s422[24], 128);
    EXPECT_THROW(CreateConverter(0, kSampleFourPlanes), JpgException);
}

TEST(EncConvert, SamplerKeepsEveryOtherRowAndSample) {
    std::vector<std::vector<std::uint8_t>> src(16, std::vector<std::uint8_t>(48));
    std::vector<const std::uint8_t*> srcRows;
    for (int r = 0; r < 16; ++r) {
        for (int x = 0; x < 16; ++x) src[static_cast<std::size_t>(r)][static_cast<std::size_t>(3 * x + 1)] = static_cast<std::uint8_t>(r * 16 + x);
        srcRows.push_back(src[static_cast<std::size_t>(r)].data());
    }
    std::uint8_t out[64];
    std::vector<std::uint8_t*> dest;
    for (int r = 0; r < 8; ++r) dest.push_back(out + 8 * r);
    SampleBlocks(2, 2, srcRows.data(), 1, dest.data(), 8, 8, 3, 64);
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out[8 * r + x], (2 * r) * 16 + 2 * x);

    // The fixed kinds and the generic one: every step pair and a partial
    // last group of 8.
    std::vector<std::vector<std::uint8_t>> wide(32, std::vector<std::uint8_t>(3 * 4 * 21));
    std::vector<const std::uint8_t*> wideRows;
    for (std::size_t r = 0; r < wide.size(); ++r) {
        for (std::size_t i = 0; i < wide[r].size(); ++i) wide[r][i] = static_cast<std::uint8_t>(r * 7 + i * 3);
        wideRows.push_back(wide[r].data());
    }
    for (int h : {1, 2, 3, 4})
        for (int v : {1, 2, 3, 4}) {
            std::vector<std::uint8_t> blocks(64 * 3, 0xEE);
            std::vector<std::uint8_t*> lines;
            for (int r = 0; r < 8; ++r) lines.push_back(blocks.data() + 8 * r);
            SampleBlocks(h, v, wideRows.data(), 2, lines.data(), 8, 21, 3, 64);
            for (int r = 0; r < 8; ++r)
                for (int k = 0; k < 21; ++k)
                    ASSERT_EQ(blocks[static_cast<std::size_t>((k / 8) * 64 + 8 * r + k % 8)],
                              wide[static_cast<std::size_t>(r * v)][static_cast<std::size_t>(2 + 3 * h * k)])
                        << h << "x" << v << " row " << r << " sample " << k;
        }
}

namespace {

struct Collect final : ByteSink {
    std::vector<std::uint8_t> bytes;
    void PutByte(int v) override { bytes.push_back(static_cast<std::uint8_t>(v)); }
};

std::vector<std::uint8_t> Written(const std::function<void(BitWriter&)>& body) {
    Collect sink;
    BitWriter w;
    w.Setup(&sink, 8192, 1);
    body(w);
    w.Finish();
    return sink.bytes;
}

}  // namespace

TEST(EncBits, StuffingAndPadding) {
    EXPECT_EQ(Written([](BitWriter& w) { w.Put(0x12FF34FF, 32); }),
              (std::vector<std::uint8_t>{0x12, 0xFF, 0x00, 0x34, 0xFF, 0x00}));
    EXPECT_EQ(Written([](BitWriter& w) { w.Put(0b101, 3); }), (std::vector<std::uint8_t>{0xBF}));
    EXPECT_EQ(Written([](BitWriter& w) { w.Put(0x7F, 7); }), (std::vector<std::uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(Written([](BitWriter&) {}), std::vector<std::uint8_t>{});
    // Codes that cross word boundaries, and a full accumulator followed by more.
    EXPECT_EQ(Written([](BitWriter& w) {
                  w.Put(0xABC, 12);
                  w.Put(0xDEF01, 20);
                  w.Put(0x3, 2);
                  w.PutLong(0x123456789ULL, 36);
              }),
              (std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF, 0x01, 0xC4, 0x8D, 0x15, 0x9E, 0x27}));
}

TEST(EncBits, MemorySinkBlocksReplayInOrder) {
    MemorySink m;
    Collect target;
    m.Replay(target);
    EXPECT_TRUE(target.bytes.empty());
    for (int i = 0; i < 8193; ++i) m.PutByte(i);
    EXPECT_EQ(m.BlockCount(), 2u);
    m.Replay(target);
    ASSERT_EQ(target.bytes.size(), 8193u);
    EXPECT_EQ(target.bytes[8192], static_cast<std::uint8_t>(8192));
}

TEST(EncGeometry, SubsampledPictureAndItsScans) {
    const std::int32_t h[4] = {2, 1, 1, 1}, v[4] = {2, 1, 1, 1};
    EncComponentList comps;
    comps.Build(JpgEncYcbcr, h, v);
    EncodeGeometry g;
    g.ComputePicture(100, 50, 0, 0, comps);
    EXPECT_EQ(g.mcuWidth, 16);
    EXPECT_EQ(g.mcusPerRow, 7);
    EXPECT_EQ(g.mcuRows, 4);
    EXPECT_EQ(g.paddedWidth, 112);
    EXPECT_EQ(g.paddedHeight, 64);
    EXPECT_EQ(g.blocksPerMcu, 6);
    EXPECT_EQ(comps.Item(1).firstBlock, 4);
    EXPECT_EQ(comps.Item(2).firstBlock, 5);
    EXPECT_EQ(comps.Sampling(), kSample420);

    ScanScript script;
    script.Choose(false, true, 3);
    ScanComponentList luma, cb, all;
    luma.Build(comps, script.Item(0));
    g.ComputeScan(luma);
    EXPECT_EQ(g.scanColumnsPerMcu, 2);
    EXPECT_EQ(g.scanRowsPerBand, 2);
    EXPECT_EQ(g.scanMcuWidth, 8);
    EXPECT_EQ(g.scanMcusPerRow, 13);
    EXPECT_EQ(g.scanMcuRows, 7);
    EXPECT_EQ(g.scanMcusPerMcu, 4);
    std::vector<std::int32_t> predictors;
    McuLayout layout;
    layout.Build(comps, luma, g, &predictors);
    std::vector<std::int32_t> offsets;
    for (int i = 0; i < 2; ++i, layout.NextRow())
        for (int j = 0; j < 2; ++j, layout.Advance()) offsets.push_back(layout.Current()[0].sampleOffset);
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 8, 192, 200}));

    cb.Build(comps, script.Item(1));
    g.ComputeScan(cb);
    EXPECT_EQ(g.scanMcuWidth, 16);
    EXPECT_EQ(g.scanMcusPerRow, 7);
    EXPECT_EQ(g.scanMcuRows, 4);

    ScanScript one;
    one.Choose(false, false, 3);
    all.Build(comps, one.Item(0));
    g.ComputeScan(all);
    McuLayout interleaved;
    interleaved.Build(comps, all, g, &predictors);
    std::vector<std::int32_t> sample, coef;
    for (const auto& d : interleaved.Current()) {
        sample.push_back(d.sampleOffset);
        coef.push_back(d.coefOffset);
    }
    EXPECT_EQ(sample, (std::vector<std::int32_t>{0, 8, 192, 200, 16, 40}));
    EXPECT_EQ(coef, (std::vector<std::int32_t>{0, 64, 128, 192, 256, 320}));
}

TEST(EncScripts, ScriptShapes) {
    ScanScript s;
    s.Choose(true, true, 4);  // progressive wins over separate scans
    ASSERT_EQ(s.Size(), 18);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.Item(1 + i).components, std::vector<std::int32_t>{i});
        EXPECT_EQ(s.Item(1 + i).se, 5);
    }
    s.Choose(true, false, 3);
    ASSERT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Item(2).components, std::vector<std::int32_t>{2});
    s.Choose(false, true, 3);
    ASSERT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Item(2).components, std::vector<std::int32_t>{2});
    EXPECT_EQ(s.Item(2).se, 63);
}
