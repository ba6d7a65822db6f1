#include "picture/bitmap_tone.h"

#include <gtest/gtest.h>

#include <array>

#include "bitmap_testing.h"

namespace {

using bitmap_testing::BitmapPtr;

// An 8-bit picture holding every value 0..255 once, so the picture after an
// operation is the operation's table.
BitmapPtr Ramp() {
    return bitmap_testing::Make(256, 1, 8, [](int x, int, int) { return x; });
}

TEST(BitColorize, GradientEndsAndTheMiddleOfTheRamp) {
    // Pixels in blue, green, red order: black, white, and one of luminance sum
    // 891 (2 * 0 + 4 * 222 + 3), which takes table entry 127 computed at 889.
    BitmapPtr bmp = bitmap_testing::Make(3, 1, 24, [](int x, int, int c) {
        static const int px[3][3] = {{0, 0, 0}, {255, 255, 255}, {3, 222, 0}};
        return px[x][c];
    });
    const COLORREF dark = RGB(10, 20, 30), mid = RGB(100, 150, 200), light = RGB(250, 240, 230);
    BitColorize(bmp.get(), dark, mid, light);
    const BYTE* p = bmp->rows[0];
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{30, 20, 10}));
    EXPECT_EQ((std::array<int, 3>{p[3], p[4], p[5]}), (std::array<int, 3>{230, 240, 250}));
    const auto at889 = [](int d, int m) { return (d * 3 + m * 889) / 892; };
    EXPECT_EQ((std::array<int, 3>{p[6], p[7], p[8]}),
              (std::array<int, 3>{at889(30, 200), at889(20, 150), at889(10, 100)}));
}

TEST(BitColorize, GreyRampUsesBothHalvesWithTheirOwnDivisors) {
    BitmapPtr bmp = bitmap_testing::Make(256, 1, 24, [](int x, int, int) { return x; });
    BitColorize(bmp.get(), RGB(0, 0, 0), RGB(128, 128, 128), RGB(255, 255, 255));
    for (int v = 0; v < 256; ++v) {
        const int l = 7 * v;
        const int expected = l < 892 ? (128 * l) / 892 : (128 * (1785 - l) + 255 * (l - 892)) / 893;
        EXPECT_EQ(bmp->rows[0][3 * v], expected) << v;
        EXPECT_EQ(bmp->rows[0][3 * v + 2], expected) << v;
    }
}

TEST(BitColorize, EightBitPixelsTakeTheRedOfTheirPaletteEntry) {
    BitmapPtr grey = Ramp();
    BitColorize(grey.get(), RGB(200, 0, 0), RGB(0, 0, 0), RGB(100, 0, 0));
    for (int v : {0, 1, 127, 128, 200, 255}) {
        const int l = 7 * v;
        const int red = l < 892 ? (200 * (892 - l)) / 892 : (100 * (l - 892)) / 893;
        EXPECT_EQ(grey->rows[0][v], red) << v;
    }
    EXPECT_EQ(grey->palette[9].red, 9);  // the palette is untouched

    // The table follows the palette, not the pixel value.
    BitmapPtr coloured = Ramp();
    coloured->palette[5] = {255, 255, 255, 0};
    BitColorize(coloured.get(), RGB(0, 0, 0), RGB(0, 0, 0), RGB(77, 0, 0));
    EXPECT_EQ(coloured->rows[0][5], 77);
}

TEST(BitLevels, AllZeroChangesNothing) {
    BitmapPtr bmp = bitmap_testing::Pattern(9, 4, 24);
    BitmapPtr before(BitCopy(bmp.get()));
    EXPECT_EQ(BitLevels(bmp.get(), 0, 0, 0, 0), 0);
    EXPECT_EQ(bitmap_testing::Diff(bmp.get(), before.get()), "");
}

// Table entries computed independently from the level formula (the last case
// has pow results that overflow 16 bits and one that is infinite, which give
// the integer-indefinite value -32768).
TEST(BitLevels, TablesMatchTheFormula) {
    struct Case {
        int brightness, contrast, black, white;
        std::array<int, 9> expected;  // entries 0, 1, 2, 64, 127, 128, 200, 254, 255
    };
    const Case cases[] = {
        {0, 0, 10, 0, {10, 10, 11, 71, 131, 132, 201, 253, 254}},
        {100, 0, 0, 0, {0, 4, 7, 93, 154, 154, 213, 253, 254}},
        {0, 100, 0, 0, {0, 0, 1, 49, 126, 127, 211, 253, 254}},
        {-80, 40, 20, -30, {20, 20, 20, 44, 89, 90, 168, 223, 224}},
        {0, -100, 5, 7, {55, 55, 56, 94, 132, 133, 177, 210, 211}},
        {0, -255, 0, 0, {127, 127, 127, 127, 127, 127, 127, 127, 127}},
        {-300, 0, 0, 0, {0, 0, 0, 0, 255, 255, 255, 255, 254}},
        // contrast + 255 and brightness + 255 wrap around in 32 bits, giving
        // negative exponents (pow(0, negative) is infinite).
        {0, INT32_MAX, 0, 0, {0, 0, 0, 0, 255, 0, 254, 254, 254}},
        {INT32_MAX, 0, 3, -9, {0, 245, 245, 245, 245, 245, 245, 245, 245}},
    };
    const int index[9] = {0, 1, 2, 64, 127, 128, 200, 254, 255};
    for (const Case& c : cases) {
        BitmapPtr bmp = Ramp();
        EXPECT_EQ(BitLevels(bmp.get(), c.brightness, c.contrast, c.black, c.white), 0);
        std::array<int, 9> got{};
        for (int i = 0; i < 9; ++i) got[i] = bmp->rows[0][index[i]];
        EXPECT_EQ(got, c.expected) << c.brightness << " " << c.contrast << " " << c.black << " " << c.white;
    }
}

TEST(BitLevels, EveryByteOfATwentyFourBitPixelUsesTheSameTable) {
    BitmapPtr bmp = bitmap_testing::Make(1, 1, 24, [](int, int, int c) { return 64 * c; });
    BitLevels(bmp.get(), 0, 0, 10, 0);
    const BYTE* p = bmp->rows[0];
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
              (std::array<int, 3>{10, 10 + 245 * 64 / 256, 10 + 245 * 128 / 256}));
}

TEST(BitLevels, ExtremeArgumentsStayDefined) {
    for (const auto& args : {std::array<int, 4>{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
                             std::array<int, 4>{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                             std::array<int, 4>{-255, -1, 0, INT32_MAX}}) {
        BitmapPtr bmp = Ramp();
        EXPECT_EQ(BitLevels(bmp.get(), args[0], args[1], args[2], args[3]), 0);
    }
}

}  // namespace

// Level tables whose curve term cannot be represented: an infinite pow result
// (0 raised to a negative exponent) and finite ones far beyond 16 bits both
// convert to the integer-indefinite value -32768, so those entries come out
// black, never white as a saturating conversion would make them.

TEST(BitLevels, UnrepresentableCurveTermsTakeTheIndefiniteValue) {
    // Brightness -256 makes the exponent about -255: pow(i / 255, -255) is
    // infinite at 0, above 32767 / 255 up to i = 250, and small near 255.
    bitmap_testing::BitmapPtr bmp = bitmap_testing::Make(256, 1, 8, [](int x, int, int) { return x; });
    ASSERT_EQ(BitLevels(bmp.get(), -256, 0, 0, 0), 0);
    const BYTE* row = bmp->rows[0];
    for (int i = 0; i <= 249; ++i) EXPECT_EQ(row[i], 0) << "entry " << i;
    // From i = 251 the term fits (56.4 at 251 gives 14131): the level is far above 255, white.
    for (int i = 251; i <= 254; ++i) EXPECT_EQ(row[i], 255) << "entry " << i;
    // i = 255: the term is 0 and the /256 scaling gives 254.
    EXPECT_EQ(row[255], 254);
}
