// Block decoding and the inverse DCTs: the IEEE 1180 accuracy procedure on
// the accurate transform, the matrix transform against it, DC-only and
// clamped blocks, the Huffman lookahead and the bit-by-bit path, and the
// decoder's constant tables.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codec/jpg_dec_block.h"
#include "codec/jpg_dec_output.h"
#include "codec/jpg_dec_tables.h"
#include "codec/jpg_tables.h"
#include "dec_helpers.h"

namespace {

// The random numbers of the IEEE 1180 procedure: uniform integers in [-l, h].
class Ieee1180Random {
public:
    long Next(long l, long h) {
        randx_ = randx_ * 1103515245u + 12345u;   // the procedure's 32-bit generator
        const long i = static_cast<long>(randx_ & 0x7ffffffeu);
        double x = static_cast<double>(i) / static_cast<double>(0x7fffffff);
        x *= static_cast<double>(l + h + 1);
        return static_cast<long>(x) - l;
    }

private:
    std::uint32_t randx_ = 1;
};

// The double-precision 2-D DCT pair of the procedure, separable.
void ForwardDct(const double in[64], double out[64]) {
    double tmp[64];
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += in[8 * v + x] * std::cos((2 * x + 1) * u * M_PI / 16);
            tmp[8 * v + u] = s * (u == 0 ? std::sqrt(0.125) : 0.5);
        }
    }
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += tmp[8 * y + u] * std::cos((2 * y + 1) * v * M_PI / 16);
            out[8 * v + u] = s * (v == 0 ? std::sqrt(0.125) : 0.5);
        }
    }
}

void InverseDct(const double in[64], double out[64]) {
    double tmp[64];
    for (int v = 0; v < 8; ++v) {
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u) s += in[8 * v + u] * (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16);
            tmp[8 * v + x] = s;
        }
    }
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            double s = 0;
            for (int v = 0; v < 8; ++v) s += tmp[8 * v + x] * (v == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * y + 1) * v * M_PI / 16);
            out[8 * y + x] = s;
        }
    }
}

// Column marks as the block decoder makes them: any coefficient below the
// top row of column 0, any coefficient of another column.
unsigned ColumnsOf(const std::int32_t coef[64]) {
    unsigned columns = 0;
    for (int i = 1; i < 64; ++i) {
        if (coef[i] != 0 && (i % 8 != 0 || i >= 8)) columns |= 1u << (i % 8);
    }
    return columns;
}

// The accurate transform's results, before level shift and clamping.
void AccurateRaw(std::int32_t coef[64], std::int32_t out[64]) {
    IdctAccurate(coef, ColumnsOf(coef), [&](int n, const std::int32_t v[8]) { std::memcpy(out + 8 * n, v, 8 * sizeof v[0]); });
}

}  // namespace

TEST(IdctAccurate, Ieee1180Accuracy) {
    struct Range {
        long l, h;
    } ranges[] = {{256, 255}, {5, 5}, {300, 300}};
    for (const Range& range : ranges) {
        for (int sign : {1, -1}) {
            Ieee1180Random rnd;
            double errSum[64] = {}, errSq[64] = {};
            int peak = 0;
            constexpr int kBlocks = 10000;
            for (int b = 0; b < kBlocks; ++b) {
                double pixels[64], coefD[64], ref[64];
                for (int i = 0; i < 64; ++i) pixels[i] = static_cast<double>(sign * rnd.Next(range.l, range.h));
                ForwardDct(pixels, coefD);
                std::int32_t coef[64];
                for (int i = 0; i < 64; ++i) {
                    const double r = std::nearbyint(coefD[i]);
                    coef[i] = static_cast<std::int32_t>(std::clamp(r, -2048.0, 2047.0));
                    coefD[i] = coef[i];
                }
                InverseDct(coefD, ref);
                std::int32_t ours[64];
                AccurateRaw(coef, ours);
                for (int i = 0; i < 64; ++i) {
                    const double r = std::clamp(std::nearbyint(ref[i]), -256.0, 255.0);
                    const int o = std::clamp(ours[i], -256, 255);
                    const double e = o - r;
                    peak = std::max(peak, static_cast<int>(std::fabs(e)));
                    errSum[i] += e;
                    errSq[i] += e * e;
                }
            }
            double totalSq = 0, totalMean = 0;
            for (int i = 0; i < 64; ++i) {
                EXPECT_LE(errSq[i] / kBlocks, 0.06) << "pixel mse " << i;
                EXPECT_LE(std::fabs(errSum[i]) / kBlocks, 0.015) << "pixel mean error " << i;
                totalSq += errSq[i];
                totalMean += errSum[i];
            }
            EXPECT_LE(peak, 1);
            EXPECT_LE(totalSq / (64.0 * kBlocks), 0.02);
            EXPECT_LE(std::fabs(totalMean) / (64.0 * kBlocks), 0.0015);
        }
    }
    std::int32_t zero[64] = {}, out[64];
    AccurateRaw(zero, out);
    for (int v : out) EXPECT_EQ(v, 0);
}

TEST(IdctBothForms, DcOnlyBlocksAreFlat) {
    // clamp(floor(dc / 8 + 1/2) + 128), also where the result saturates.
    for (std::int32_t dc : {0, 7, -7, 4, -4, 12, -12, 800, -800, 1016, 1024, -1024, 1100, -1100, 8000}) {
        const std::int32_t expected = std::clamp(static_cast<std::int32_t>(std::floor(dc / 8.0 + 0.5)) + 128, 0, 255);
        std::int32_t coef[64] = {dc};
        std::uint8_t a[64], m[64];
        IdctAccurateStore(coef, 0, a, 8);
        EXPECT_EQ(coef[0], 0) << "cleared as read";
        coef[0] = dc;
        IdctMatrixForm(coef, 1, m, 8);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(a[i], expected) << "accurate dc " << dc;
            EXPECT_EQ(m[i], expected) << "matrix dc " << dc;
        }
    }
}

TEST(IdctBothForms, MatrixStaysNearAccurateAndClearsItsInput) {
    Ieee1180Random rnd;
    int worst = 0;
    for (int b = 0; b < 3000; ++b) {
        std::int32_t natural[64] = {}, transposed[64] = {};
        std::uint64_t mask = 1;
        const int count = 1 + static_cast<int>(rnd.Next(0, 20));
        for (int k = 0; k < count; ++k) {
            const int q = static_cast<int>(rnd.Next(0, 63));
            const std::int32_t v = static_cast<std::int32_t>(rnd.Next(300, 300));
            const int n = NaturalOrder[static_cast<std::size_t>(q)];
            const int t = TransposedOrder[static_cast<std::size_t>(q)];
            natural[n] = v;
            transposed[t] = v;
            mask |= BitMasks[static_cast<std::size_t>(t)];
        }
        std::uint8_t a[64], m[64];
        IdctAccurateStore(natural, ColumnsOf(natural), a, 8);
        IdctMatrixForm(transposed, mask, m, 8);
        for (int i = 0; i < 64; ++i) {
            worst = std::max(worst, std::abs(a[i] - m[i]));
            EXPECT_EQ(natural[i], 0);
            EXPECT_EQ(transposed[i], 0);
        }
    }
    EXPECT_LE(worst, 2);
}

TEST(IdctBothForms, HostileCoefficientsClampWithoutOverflow) {
    // Values far beyond any real picture: defined arithmetic, samples in range.
    for (std::int32_t v : {INT32_MAX, INT32_MIN, 1 << 24, -(1 << 24)}) {
        std::int32_t coef[64], coefT[64];
        for (int i = 0; i < 64; ++i) coef[i] = coefT[i] = (i % 3 == 0) ? v : -(v / 2);
        std::uint8_t out[64];
        IdctAccurateStore(coef, 0xFF, out, 8);
        IdctMatrixForm(coefT, ~std::uint64_t{0}, out, 8);
    }
    std::int32_t big[64] = {20000, 20000};
    std::uint8_t out[64];
    IdctAccurateStore(big, 0x02, out, 8);
    for (std::uint8_t s : out) EXPECT_TRUE(s == 0 || s == 255);
}

TEST(DecoderTables, ConstantTables) {
    const std::int32_t first[] = {0, 1, 8, 16, 9, 2, 3, 10};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(NaturalOrder[static_cast<std::size_t>(k)], first[k]);
    EXPECT_EQ(NaturalOrder[63], 63);
    EXPECT_EQ(NaturalOrder[64], 0);
    EXPECT_EQ(TransposedOrder[1], 8);
    EXPECT_EQ(TransposedOrder[2], 1);
    const std::uint8_t flags[] = {2, 1, 1, 2, 4};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(ColumnFlags[static_cast<std::size_t>(k)], flags[k - 1]);
    EXPECT_EQ(ExtendValue(0, 1), -1);
    EXPECT_EQ(ExtendValue(1, 1), 1);
    EXPECT_EQ(ExtendValue(0, 11), -2047);
    EXPECT_EQ(ExtendValue(0x7FFF, 15), 32767);
}

namespace {

DecHuffmanTable Table(std::initializer_list<std::pair<int, std::vector<std::int32_t>>> byLength) {
    DecHuffmanTable t;
    for (const auto& [length, symbols] : byLength) {
        t.counts[length] = static_cast<std::int32_t>(symbols.size());
        for (std::int32_t s : symbols) t.values[t.total++] = s;
    }
    BuildHuffmanTable(t);
    return t;
}

}  // namespace

TEST(DecoderTables, HuffmanCodesAndLookahead) {
    // The luminance DC table of ITU-T T.81 Annex K.
    const DecHuffmanTable dc = Table({{2, {0}}, {3, {1, 2, 3, 4, 5}}, {4, {6}}, {5, {7}}, {6, {8}}, {7, {9}}, {8, {10}}, {9, {11}}});
    EXPECT_EQ(dc.maxcode[1], -1) << "a length without codes";
    EXPECT_EQ(dc.maxcode[10], -1);
    EXPECT_EQ(dc.mincode[3], 2);
    EXPECT_EQ(dc.maxcode[3], 6);
    std::int32_t look[256];
    BuildDcLookahead(dc, look);
    EXPECT_EQ(look[0b00000000] & 0xFF, 2);
    EXPECT_EQ(look[0b00000000] >> 8, 0);
    EXPECT_EQ(look[0b01000000] & 0xFF, 4);
    EXPECT_EQ(look[0b01000000] >> 8, -1);
    EXPECT_EQ(look[0b01110000] & 0xFF, 5) << "code 011, size 2, extra bits 10";
    EXPECT_EQ(look[0b01110000] >> 8, 2);
    EXPECT_EQ(look[0b01100000] >> 8, -3);
    EXPECT_EQ(look[0b11111110] & 0xFF, 32 + 8) << "size 10 after an 8-bit code";
    EXPECT_EQ(look[0b11111110] >> 8, 10);
    EXPECT_EQ(look[0b11111111], 32) << "9-bit code";

    // Over-subscribed code spaces are refused before any table is built.
    for (auto counts : {std::vector<int>{2}, std::vector<int>{1, 3}, std::vector<int>{0, 0, 8}}) {
        DecHuffmanTable t;
        for (std::size_t l = 0; l < counts.size(); ++l) t.counts[l + 1] = counts[l];
        try {
            BuildHuffmanTable(t);
            ADD_FAILURE() << "accepted";
        } catch (const JpgException& e) {
            EXPECT_EQ(e.Code(), JpgCode::BadDhtCounts);
        }
    }
}

namespace {

// One grey block decoded from the given bits with quantisers 1.
struct OneBlock {
    DecHuffmanTable dc = Table({{1, {0}}});   // "0": difference 0
    // "00" EOB, "01" ZRL, "10" run 3 size 1; "11..." is no code.
    DecHuffmanTable ac = Table({{2, {0x00, 0xF0, 0x31}}});
    DecQuantTable quant{};
    DecodeContextCache cache;
    std::uint32_t words[80] = {};
    std::int32_t predictor = 0;
    std::uint8_t out[64] = {};
    BlockRecord rec;
    McuState state;

    explicit OneBlock(const std::string& bits) {
        quant.fill(1);
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i] == '1') words[i / 32] |= 0x80000000u >> (i % 32);
        }
        rec.context = cache.Get(&dc, &ac, &quant);
        rec.predictor = &predictor;
        rec.out = out;
        rec.rowStride = 8;
        rec.mcuAdvance = 64;
        state.first = &rec;
        state.previous = words[0];
        state.current = words[1];
        state.readPtr = words + 2;
    }
};

}  // namespace

TEST(BlockDecoder, RunPastTheLastCoefficientLandsOnIt) {
    for (bool mmx : {false, true}) {
        // ZRL three times (q = 48), then run 3 size 1 value +1 four times: 52, 56, 60, 64 -> 63.
        OneBlock b("0" "010101" "101101101101");
        auto decoder = MakeBlockDecoder(false, 0, mmx);
        ASSERT_EQ(decoder->DecodeMcu(b.state), 0);
        EXPECT_EQ(b.state.bitOffset, 19);
        EXPECT_EQ(b.rec.out, b.out + 64);
        std::int32_t coef[64] = {};
        for (int q : {52, 56, 60, 63}) coef[NaturalOrder[static_cast<std::size_t>(q)]] = 1;
        std::uint8_t expected[64];
        IdctAccurateStore(coef, ColumnsOf(coef), expected, 8);
        int worst = 0;
        for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(b.out[i] - expected[i]));
        EXPECT_LE(worst, mmx ? 1 : 0);
    }
}

TEST(BlockDecoder, UndefinedCodeLeavesTheStateAlone) {
    for (bool mmx : {false, true}) {
        OneBlock b("0" "11111111111111111");
        auto decoder = MakeBlockDecoder(false, 0, mmx);
        EXPECT_EQ(decoder->DecodeMcu(b.state), 1);
        EXPECT_EQ(b.state.bitOffset, 0);
        EXPECT_EQ(b.state.readPtr, b.words + 2);
        EXPECT_EQ(b.rec.out, b.out);
        // The decoder's coefficients were cleared: a clean block decodes flat.
        OneBlock clean("0" "00");
        ASSERT_EQ(decoder->DecodeMcu(clean.state), 0);
        for (std::uint8_t s : clean.out) EXPECT_EQ(s, 128);
    }
}

TEST(BlockDecoder, FactoryRefusals) {
    auto code = [](auto make) {
        try {
            make();
        } catch (const JpgException& e) {
            return e.Code();
        }
        return JpgCode::Ok;
    };
    EXPECT_EQ(code([] { MakeBlockDecoder(true, 0, false); }), JpgCode::NotImplemented);
    EXPECT_EQ(code([] { MakeBlockDecoder(false, 5, false); }), JpgCode::BadScale);
    EXPECT_EQ(code([] { MakeBlockDecoder(false, 4, true); }), JpgCode::BadScale);
    EXPECT_EQ(code([] { MakeBlockDecoder(false, 0, true); }), JpgCode::Ok);
}

TEST(OutputConversion, YccPixelsAndShortRows) {
    std::uint8_t bgr[3];
    ConvertYccPixel(0, 128, 255, bgr);
    EXPECT_EQ(bgr[0], 0);
    EXPECT_EQ(bgr[1], 0) << "clamped from -91";
    EXPECT_EQ(bgr[2], 178);
    ConvertYccPixel(255, 255, 128, bgr);
    EXPECT_EQ(bgr[0], 255);
    EXPECT_EQ(bgr[1], 211);
    EXPECT_EQ(bgr[2], 255);

    // Rows of a 5-pixel and a 13-pixel picture: only the output width is written.
    std::uint8_t mcus[2 * 192];
    for (int i = 0; i < 2 * 192; ++i) mcus[i] = static_cast<std::uint8_t>(i);
    std::uint8_t grey[2][16];
    std::memset(grey, 0xEE, sizeof grey);
    std::uint8_t* rows[2] = {grey[0], grey[1]};
    ConvertGreyRows(2, 13, mcus, rows);
    EXPECT_EQ(grey[1][0], 8);
    EXPECT_EQ(grey[1][12], 64 + 8 + 4);
    EXPECT_EQ(grey[1][13], 0xEE);
    std::uint8_t colour[16 * 3];
    std::memset(colour, 0xEE, sizeof colour);
    std::uint8_t* crow[1] = {colour};
    ConvertYccRows(1, 5, mcus, crow);
    std::uint8_t expected[3];
    ConvertYccPixel(4, 12, 20, expected);
    EXPECT_EQ(std::memcmp(colour + 12, expected, 3), 0);
    EXPECT_EQ(colour[15], 0xEE);
}

#if defined(__SSE2__)
TEST(IdctBothForms, Sse2MatrixEqualsPortableMatrix) {
    // Every kind of block, saturating ones included: identical samples.
    Ieee1180Random rnd;
    for (int b = 0; b < 5000; ++b) {
        std::int32_t a[64] = {}, s[64] = {};
        std::uint64_t mask = 1;
        const long range = b % 3 == 0 ? 300 : (b % 3 == 1 ? 5000 : 100000);
        const int count = 1 + static_cast<int>(rnd.Next(0, 63));
        a[0] = s[0] = static_cast<std::int32_t>(rnd.Next(range, range));
        for (int k = 0; k < count; ++k) {
            const auto t = static_cast<std::size_t>(rnd.Next(0, 63));
            a[t] = s[t] = static_cast<std::int32_t>(rnd.Next(range, range));
            mask |= BitMasks[t];
        }
        std::uint8_t portable[64], simd[64];
        IdctMatrixForm(a, mask, portable, 8);
        IdctMatrixFormSse2(s, mask, simd, 8);
        ASSERT_EQ(std::memcmp(portable, simd, 64), 0) << "block " << b;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(s[i], 0);
    }
    // Blocks of the DC alone, through the 16-bit saturation and beyond.
    for (std::int32_t dc = -70000; dc <= 70000; dc += 7) {
        std::int32_t a[64] = {dc}, s[64] = {dc};
        std::uint8_t portable[64], simd[64];
        IdctMatrixForm(a, 1, portable, 8);
        IdctMatrixFormSse2(s, 1, simd, 8);
        ASSERT_EQ(std::memcmp(portable, simd, 64), 0) << "DC " << dc;
        ASSERT_EQ(s[0], 0);
    }
}
#endif

TEST(DecoderTables, SegmentsAndContextCache) {
    // One DQT segment with two 8-bit tables, then a 16-bit table.
    dec_test::Bytes dqt{0x00, 132};
    for (int t = 0; t < 2; ++t) {
        dqt.push_back(static_cast<std::uint8_t>(t));
        for (int i = 0; i < 64; ++i) dqt.push_back(static_cast<std::uint8_t>(t * 100 + i));
    }
    dqt.insert(dqt.end(), {0x00, 131, 0x13});
    for (int i = 0; i < 64; ++i) dqt.insert(dqt.end(), {0x01, static_cast<std::uint8_t>(i)});
    dqt.insert(dqt.end(), {0xFF, 0xD9});
    dec_test::MemoryInput in{&dqt};
    StreamSource src;
    src.OpenRead(&in, dec_test::ReadMemory, 8192);
    DecTables tables;
    tables.ReadDqt(src);
    tables.ReadDqt(src);
    EXPECT_EQ(src.NextMarker(), 0xD9) << "each table took its size";
    EXPECT_EQ((*tables.Quant(1))[5], 105);
    EXPECT_EQ((*tables.Quant(3))[63], 256 + 63);
    try {
        tables.Quant(2);
        ADD_FAILURE() << "table 2 was never defined";
    } catch (const JpgException& e) {
        EXPECT_EQ(e.Code(), JpgCode::NoQuantTable);
    }

    // Contexts are shared per combination; the 101st distinct one is refused,
    // and a redefined table is never matched again.
    DecodeContextCache cache;
    std::vector<DecQuantTable> quants(101);
    for (auto& q : quants) q.fill(1);
    EXPECT_EQ(cache.Get(nullptr, nullptr, &quants[0]), cache.Get(nullptr, nullptr, &quants[0]));
    for (std::size_t i = 1; i < 100; ++i) cache.Get(nullptr, nullptr, &quants[i]);
    EXPECT_EQ(cache.Count(), 100u);
    try {
        cache.Get(nullptr, nullptr, &quants[100]);
        ADD_FAILURE() << "101st context";
    } catch (const JpgException& e) {
        EXPECT_EQ(e.Code(), JpgCode::CacheFull);
    }
    cache.ForgetQuant(&quants[3]);
    EXPECT_THROW(cache.Get(nullptr, nullptr, &quants[3]), JpgException) << "no match, and the cache is full";
}

#if defined(__SSE2__)
TEST(OutputConversion, Sse2ConverterEqualsTables) {
    // Every Y, Cb, Cr: one MCU row of 8 pixels per (Cb, Cr) pair and Y run.
    std::uint8_t mcu[192] = {};
    std::uint8_t table[24], simd[24];
    std::uint8_t* t[1] = {table};
    std::uint8_t* s[1] = {simd};
    for (int cb = 0; cb < 256; ++cb) {
        for (int cr = 0; cr < 256; ++cr) {
            for (int y0 = 0; y0 < 256; y0 += 8) {
                for (int k = 0; k < 8; ++k) {
                    mcu[k] = static_cast<std::uint8_t>(y0 + k);
                    mcu[8 + k] = static_cast<std::uint8_t>(cb);
                    mcu[16 + k] = static_cast<std::uint8_t>(cr);
                }
                ConvertYccRows(1, 8, mcu, t);
                ConvertYccRowsSse2(1, 8, mcu, s);
                ASSERT_EQ(std::memcmp(table, simd, 24), 0) << cb << " " << cr << " " << y0;
            }
        }
    }
    // A short last MCU writes only its pixels.
    std::memset(simd, 0xEE, sizeof simd);
    ConvertYccRowsSse2(1, 5, mcu, s);
    ConvertYccRows(1, 5, mcu, t);
    EXPECT_EQ(std::memcmp(table, simd, 15), 0);
    EXPECT_EQ(simd[15], 0xEE);
}
#endif
