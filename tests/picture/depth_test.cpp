// Depth conversion and scaling of Bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap_testing.h"
#include "display/palette/pal_dither.h"
#include "display/resample/resampler.h"
#include "picture/bitmap_depth.h"

using bitmap_testing::BitmapPtr;

namespace {

class Depth : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PalBuildDitherTables();
        PalEnsureInverseMap();
    }
};

// The picture the resampler makes with the given kinds, streamed by hand.
BitmapPtr ScaleWith(const Bitmap* src, std::int32_t xKind, std::int32_t yKind, int w, int h) {
    BitmapPtr out(BitCreate("x", w, h, 24));
    Resampler* r = RsmpCreate(xKind, yKind);
    EXPECT_EQ(RsmpSetup(r, src->width, src->height, w, h, 3, 3, nullptr, nullptr, 0, nullptr), 0);
    for (int y = 0; y < h; ++y) {
        const std::int32_t* rows = nullptr;
        std::int32_t count = 0;
        RsmpNeedRows(r, y, &rows, &count, nullptr, nullptr);
        for (int k = 0; k < count; ++k) RsmpPutRow(r, rows[k], src->rows[rows[k]]);
        RsmpGetRow(r, out->rows[y]);
    }
    RsmpClose(r);
    RsmpFree(r);
    return out;
}

bool SamePixels(const Bitmap* a, const Bitmap* b) {
    return a->width == b->width && a->height == b->height && a->bits == b->bits &&
           std::memcmp(a->rows[0], b->rows[0], std::size_t(a->stride) * a->height) == 0;
}

}  // namespace

TEST_F(Depth, ConvertExpandsIndexesThroughThePalette) {
    BitmapPtr src = bitmap_testing::Pattern(7, 5, 8);
    for (int i = 0; i < 256; ++i) src->palette[i] = {BYTE(i * 3), BYTE(255 - i), BYTE(i ^ 0x5A), 0};
    BitmapPtr out(BitConvert(src.get(), 24));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bits, 24);
    EXPECT_STREQ(out->name, src->name);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const BitPaletteEntry& p = src->palette[src->rows[y][x]];
            const BYTE* d = out->rows[y] + 3 * x;
            ASSERT_EQ(d[0], p.blue);
            ASSERT_EQ(d[1], p.green);
            ASSERT_EQ(d[2], p.red);
        }
    }
    for (const BitPaletteEntry& p : out->palette) EXPECT_EQ(p.red | p.green | p.blue, 0);
}

TEST_F(Depth, ConvertRefusesOtherPairs) {
    BitmapPtr wide = bitmap_testing::Pattern(3, 3, 24);
    BitmapPtr grey = bitmap_testing::Pattern(3, 3, 8);
    EXPECT_EQ(BitConvert(nullptr, 24), nullptr);
    EXPECT_EQ(BitConvert(wide.get(), 24), nullptr);
    EXPECT_EQ(BitConvert(grey.get(), 8), nullptr);
    EXPECT_EQ(BitConvert(wide.get(), 16), nullptr);
}

TEST_F(Depth, ConvertDithersFromTheBottomRowUp) {
    BitmapPtr src = bitmap_testing::Pattern(23, 9, 24);
    BitmapPtr out(BitConvert(src.get(), 8));
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(out->palette[i].red, PalColours[i][0]);
        EXPECT_EQ(out->palette[i].blue, PalColours[i][2]);
    }
    // The same rows dithered in each order by hand.
    auto dither = [&](bool upward) {
        std::vector<PalError> errors(25, PalError{{0, 0, 0}});
        std::vector<BYTE> idx(23 * 9);
        for (int k = 0; k < 9; ++k) {
            const int y = upward ? 8 - k : k;
            PalDitherRow(&idx[23 * y], src->rows[y], 23, PalColours, PalInverseMap, errors.data());
        }
        return idx;
    };
    const std::vector<BYTE> got(out->rows[0], out->rows[0] + 23 * 9);
    EXPECT_EQ(got, dither(true));
    EXPECT_NE(got, dither(false));

    // A palette colour comes back as its own index everywhere.
    BitmapPtr red = bitmap_testing::Make(10, 4, 24, [](int, int, int c) { return c == 2 ? 255 : 0; });
    BitmapPtr redOut(BitConvert(red.get(), 8));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(redOut->rows[y][x], 249);
}

TEST_F(Depth, ScaleRefusesEmptySizes) {
    BitmapPtr src = bitmap_testing::Pattern(4, 4, 24);
    EXPECT_EQ(BitScale(src.get(), 0, 4), nullptr);
    EXPECT_EQ(BitScale(src.get(), 4, -2), nullptr);
    EXPECT_EQ(BitScale(nullptr, 4, 4), nullptr);
    BitmapPtr empty(BitCreate("e", 0, 3, 24));
    EXPECT_EQ(BitScale(empty.get(), 4, 4), nullptr);
}

TEST_F(Depth, ScaleToTheSameSizeCopiesPixelsAndPalette) {
    for (int bits : {8, 24}) {
        BitmapPtr src = bitmap_testing::Pattern(6, 5, bits);
        BitmapPtr out(BitScale(src.get(), 6, 5));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(SamePixels(out.get(), src.get())) << bits;
        EXPECT_EQ(0, std::memcmp(out->palette, src->palette, sizeof src->palette)) << bits;
        EXPECT_STREQ(out->name, src->name);
    }
}

TEST_F(Depth, ScaleChoosesTheKindPerAxis) {
    BitmapPtr src = bitmap_testing::Pattern(100, 100, 24);
    struct Case { int w, h; std::int32_t kx, ky, wrongY; };
    // 2 x 250 = 5 x 100: cubic down; 249: linear down; shrinking: Hermite.
    const Case cases[] = {{40, 250, RsmpHermite, RsmpCubic, RsmpLinear},
                          {40, 249, RsmpHermite, RsmpLinear, RsmpCubic},
                          {249, 60, RsmpLinear, RsmpHermite, RsmpBell},
                          {100, 99, RsmpLinear, RsmpHermite, RsmpBox}};
    for (const Case& c : cases) {
        BitmapPtr out(BitScale(src.get(), c.w, c.h));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(SamePixels(out.get(), ScaleWith(src.get(), c.kx, c.ky, c.w, c.h).get())) << c.w << "x" << c.h;
        EXPECT_FALSE(SamePixels(out.get(), ScaleWith(src.get(), c.kx, c.wrongY, c.w, c.h).get())) << c.w << "x" << c.h;
    }
}

TEST_F(Depth, EightBitPicturesScaleByTheirPalette) {
    // Grey ramp: 8 bits out, the grey levels of the 24-bit scaling.
    BitmapPtr grey = bitmap_testing::Pattern(30, 20, 8);
    BitmapPtr wide(BitConvert(grey.get(), 24));
    for (const auto& size : {std::pair{12, 7}, std::pair{70, 33}}) {
        BitmapPtr out(BitScale(grey.get(), size.first, size.second));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->bits, 8);
        BitmapPtr wideOut(BitScale(wide.get(), size.first, size.second));
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x) ASSERT_EQ(out->rows[y][x], wideOut->rows[y][3 * x]) << x << "," << y;
        EXPECT_EQ(0, std::memcmp(out->palette, grey->palette, sizeof grey->palette));
    }
    // Any other palette (here the program palette): 24 bits out, as scaled from the expansion.
    BitmapPtr paletted = bitmap_testing::Pattern(30, 20, 8);
    for (int i = 0; i < 256; ++i) paletted->palette[i] = {PalColours[i][0], PalColours[i][1], PalColours[i][2], 0};
    BitmapPtr out(BitScale(paletted.get(), 17, 41));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bits, 24);
    BitmapPtr expanded(BitConvert(paletted.get(), 24));
    EXPECT_TRUE(SamePixels(out.get(), BitmapPtr(BitScale(expanded.get(), 17, 41)).get()));
}

TEST_F(Depth, WidePicturesScaleEveryWay) {
    // 12,000 pixels of 3 bytes: past the reach of 16-bit row offsets.
    BitmapPtr src = bitmap_testing::Make(12000, 3, 24, [](int, int, int c) { return c == 0 ? 40 : c == 1 ? 200 : 7; });
    for (const auto& size : {std::pair{11999, 2}, std::pair{12500, 4}, std::pair{30000, 8}, std::pair{3, 1}}) {
        BitmapPtr out(BitScale(src.get(), size.first, size.second));
        ASSERT_NE(out, nullptr);
        const bool cubic = size.first == 30000;
        for (int y = 0; y < out->height; ++y) {
            for (int x = 0; x < out->width; ++x) {
                const BYTE* p = out->rows[y] + 3 * x;
                // Cubic weights sum a little under 4096 on each axis.
                ASSERT_NEAR(p[0], 40, cubic ? 2 : 0) << size.first << " at " << x;
                ASSERT_NEAR(p[1], 200, cubic ? 2 : 0) << size.first << " at " << x;
            }
        }
    }
}
