#include "picture/bitmap_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "bitmap_testing.h"

namespace {

using bitmap_testing::BitmapPtr;

BitFillStyle Colour(COLORREF colour, int opacity = 255) {
    BitFillStyle s;
    s.color = colour;
    s.opacity = opacity;
    return s;
}

// Painting inner colour 0 and outer colour 127 at full opacity into an 8-bit
// picture leaves each pixel's edge factor as its value.
BitmapPtr EdgeMap(int width, int height, const RECT& rect, int thickness, bool oval = false) {
    BitmapPtr bmp = bitmap_testing::Uniform(width, height, 8, 99);
    (oval ? BitFillOval : BitFillRect)(bmp.get(), rect, thickness, Colour(0), Colour(127));
    return bmp;
}

TEST(BitFillRect, ThicknessZeroSplitsInsideAndOutside) {
    BitmapPtr bmp = bitmap_testing::Uniform(12, 9, 24, 50);
    BitFillRect(bmp.get(), RECT{2, 3, 7, 8}, 0, Colour(RGB(10, 20, 30)), Colour(RGB(200, 210, 220)));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 8;
            const BYTE* p = bmp->rows[y] + 3 * x;
            const std::array<int, 3> want = inside ? std::array<int, 3>{30, 20, 10} : std::array<int, 3>{220, 210, 200};
            ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), want) << x << "," << y;
        }
    }
}

TEST(BitFillRect, BandEdgeFactors) {
    BitmapPtr map = EdgeMap(100, 100, RECT{0, 0, 100, 100}, 10);
    struct Case {
        int x, y, edge;
    };
    const Case cases[] = {
        {0, 50, 10 * 127 / 11},   // straight band, outermost pixel: never 127
        {9, 50, 1 * 127 / 11},    {10, 50, 0},   {89, 50, 0},  {90, 50, 127 / 11}, {99, 50, 115},
        {50, 0, 115},             {50, 99, 115},
        {2, 2, 127},              // corner beyond the radius counts as outside
        {5, 5, int(std::sqrt(50.0) * 127 / 11)},  // rounded corner inside the radius
        {9, 9, int(std::sqrt(2.0) * 127 / 11)},
    };
    for (const Case& c : cases) EXPECT_EQ(map->rows[c.y][c.x], c.edge) << c.x << "," << c.y;
}

TEST(BitFillRect, ThicknessIsLimitedToHalfTheShorterSide) {
    BitmapPtr limited = EdgeMap(40, 20, RECT{0, 0, 40, 20}, 100);
    BitmapPtr ten = EdgeMap(40, 20, RECT{0, 0, 40, 20}, 10);
    EXPECT_EQ(bitmap_testing::Diff(limited.get(), ten.get()), "");
    // Band 10 in a 20-high rectangle: no inner rectangle is left.
    EXPECT_EQ(limited->rows[0][20], 10 * 127 / 11);
    EXPECT_EQ(limited->rows[10][20], 1 * 127 / 11);
}

TEST(BitFillRect, OpacityBlendsThroughTheTables) {
    // Inside at K = 0: ri = c * O / 255 + d * (255 - O) / 255, each rounded down.
    BitmapPtr bmp = bitmap_testing::Uniform(4, 4, 8, 200);
    BitFillRect(bmp.get(), RECT{0, 0, 2, 4}, 0, Colour(RGB(100, 0, 0), 128), Colour(RGB(10, 0, 0), 0));
    EXPECT_EQ(bmp->rows[1][1], 100 * 128 / 255 + 200 * 127 / 255);
    EXPECT_EQ(bmp->rows[1][2], 200);  // outer opacity 0 leaves the pixel

    // In the band both results blend by the edge factor.
    BitmapPtr band = bitmap_testing::Uniform(100, 1, 8, 40);
    BitFillRect(band.get(), RECT{0, -50, 100, 50}, 10, Colour(RGB(240, 0, 0), 200), Colour(RGB(0, 0, 0), 100));
    const int ri = 240 * 200 / 255 + 40 * 55 / 255;
    const int ro = 0 + 40 * 155 / 255;
    const int k = 10 * 127 / 11;
    EXPECT_EQ(band->rows[0][0], (ri * (127 - k) + ro * k) / 127);
}

TEST(BitFillRect, ZeroOpacitiesLeaveTheDestination) {
    BitmapPtr bmp = bitmap_testing::Pattern(30, 20, 24);
    BitmapPtr before(BitCopy(bmp.get()));
    BitFillRect(bmp.get(), RECT{5, 5, 25, 15}, 4, Colour(RGB(1, 2, 3), 0), Colour(RGB(4, 5, 6), 0));
    BitFillOval(bmp.get(), RECT{5, 5, 25, 15}, 4, Colour(RGB(1, 2, 3), 0), Colour(RGB(4, 5, 6), 0));
    EXPECT_EQ(bitmap_testing::Diff(bmp.get(), before.get()), "");
}

TEST(BitFillRect, MasksScaleTheStyleOpacity) {
    BitmapPtr mask = bitmap_testing::Make(4, 1, 8, [](int x, int, int) { return x * 85; });  // 0, 85, 170, 255
    BitmapPtr bmp = bitmap_testing::Uniform(4, 1, 8, 200);
    BitFillStyle inner = Colour(RGB(0, 0, 0), 255);
    inner.xpar = mask.get();
    BitFillRect(bmp.get(), RECT{0, 0, 4, 1}, 0, inner, Colour(0, 0));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bmp->rows[0][x], (255 - x * 85) * 200 / 255) << x;

    // An all-255 mask at opacity 255 paints like no mask.
    BitmapPtr full = bitmap_testing::Uniform(5, 5, 8, 255);
    BitmapPtr a = bitmap_testing::Pattern(9, 9, 24);
    BitmapPtr b(BitCopy(a.get()));
    BitFillStyle masked = Colour(RGB(9, 99, 199));
    masked.xpar = full.get();
    BitFillRect(a.get(), RECT{1, 2, 7, 8}, 0, masked, Colour(0, 0));
    BitFillRect(b.get(), RECT{1, 2, 7, 8}, 0, Colour(RGB(9, 99, 199)), Colour(0, 0));
    EXPECT_EQ(bitmap_testing::Diff(a.get(), b.get()), "");
}

// A style without a mask keeps its opacity while the other style has one.
TEST(BitFillRect, MasklessStyleKeepsItsOpacityBesideAMaskedOne) {
    BitmapPtr mask = bitmap_testing::Uniform(1, 1, 8, 255);
    BitmapPtr bmp = bitmap_testing::Uniform(6, 1, 8, 200);
    BitFillStyle inner = Colour(RGB(0, 0, 0), 255);
    inner.xpar = mask.get();
    BitFillRect(bmp.get(), RECT{0, 0, 3, 1}, 0, inner, Colour(RGB(100, 0, 0), 128));
    EXPECT_EQ(bmp->rows[0][1], 0);
    EXPECT_EQ(bmp->rows[0][4], (127 * 200 + 128 * 100) / 255);
}

TEST(BitFillRect, OpacityOutsideItsRangeIsClamped) {
    struct Case {
        int given, used;
    };
    for (const Case c : {Case{300, 255}, Case{INT32_MAX, 255}, Case{-5, 0}, Case{INT32_MIN, 0}}) {
        BitmapPtr a = bitmap_testing::Pattern(8, 8, 24);
        BitmapPtr b(BitCopy(a.get()));
        BitFillRect(a.get(), RECT{2, 2, 6, 6}, 2, Colour(RGB(9, 8, 7), c.given), Colour(RGB(1, 2, 3), 77));
        BitFillRect(b.get(), RECT{2, 2, 6, 6}, 2, Colour(RGB(9, 8, 7), c.used), Colour(RGB(1, 2, 3), 77));
        EXPECT_EQ(bitmap_testing::Diff(a.get(), b.get()), "") << c.given;
    }
}

TEST(BitFillRect, FillPicturesTileFromTheirPosition) {
    BitmapPtr tile = bitmap_testing::Make(3, 2, 8, [](int x, int y, int) { return 10 * y + x + 1; });
    BitmapPtr bmp = bitmap_testing::Uniform(8, 6, 8, 0);
    BitFillStyle inner;
    inner.bit = tile.get();
    inner.bitX = 1;
    inner.bitY = 1;
    BitFillRect(bmp.get(), RECT{-10, -10, 100, 100}, 0, inner, Colour(0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(bmp->rows[y][x], 10 * (((y - 1) % 2 + 2) % 2) + ((x - 1) % 3 + 3) % 3 + 1) << x << "," << y;
    EXPECT_EQ(bmp->rows[1][1], 1);
    EXPECT_EQ(bmp->rows[1][4], 1);
    EXPECT_EQ(bmp->rows[3][4], 1);
    EXPECT_EQ(bmp->rows[0][0], 13);  // tile pixel (2, 1)
}

// Two tiled styles at full opacity: the inner picture inside the inner
// rectangle, the outer one outside the rectangle, the two blended by the edge
// factor in the band between.
TEST(BitFillRect, TiledStylesAndTheBandBetweenThem) {
    for (int bits : {8, 24}) {
        BitmapPtr innerTile = bitmap_testing::Pattern(5, 3, bits);
        BitmapPtr outerTile = bitmap_testing::Make(4, 7, bits, [](int x, int y, int c) { return 200 - 9 * x - 5 * y - c; });
        BitmapPtr bmp = bitmap_testing::Uniform(21, 13, bits, 1);
        const RECT rect{-3, 2, 15, 11};
        BitFillStyle inner;
        inner.bit = innerTile.get();
        inner.bitX = -7;
        inner.bitY = 4;
        BitFillStyle outer;
        outer.bit = outerTile.get();
        outer.bitX = 30;
        outer.bitY = -2;
        BitFillRect(bmp.get(), rect, 2, inner, outer);
        BitmapPtr edges = EdgeMap(21, 13, rect, 2);
        const int bpp = bits / 8;
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 21; ++x) {
                const int k = edges->rows[y][x];
                for (int c = 0; c < bpp; ++c) {
                    const int ci = innerTile->rows[((y - 4) % 3 + 3) % 3][((x + 7) % 5 + 5) % 5 * bpp + c];
                    const int co = outerTile->rows[((y + 2) % 7 + 7) % 7][((x - 30) % 4 + 4) % 4 * bpp + c];
                    ASSERT_EQ(bmp->rows[y][x * bpp + c], (ci * (127 - k) + co * k) / 127)
                        << bits << " bits at " << x << "," << y << " channel " << c << " edge " << k;
                }
            }
        }
    }
}

// A picture whose rows are each of one colour, painted with itself as the
// fill picture shifted along its rows, stays as it was: in the directly
// written runs (where source and destination overlap) and in the band alike.
TEST(BitFillRect, TheDestinationAsItsOwnFillPicture) {
    for (int bits : {8, 24}) {
        for (int shift : {0, 5, -3}) {
            BitmapPtr bmp = bitmap_testing::Make(23, 9, bits, [](int, int y, int c) { return 20 * y + 7 * c + 1; });
            BitmapPtr before(BitCopy(bmp.get()));
            BitFillStyle same;
            same.bit = bmp.get();
            same.bitX = shift;
            BitFillRect(bmp.get(), RECT{3, 2, 19, 8}, 2, same, same);
            EXPECT_EQ(bitmap_testing::Diff(bmp.get(), before.get()), "") << bits << " bits, shift " << shift;
        }
    }
}

// An empty fill picture or mask, or a fill picture of another depth, counts
// as absent: the colour paints, without dividing by zero or over-reading.
TEST(BitFillRect, UnusableTilesAreAbsent) {
    BitmapPtr empty(BitCreate("e", 0, 3, 24));
    BitmapPtr flat(BitCreate("f", 3, 0, 8));
    BitmapPtr grey = bitmap_testing::Pattern(2, 2, 8);  // another depth than the destination
    BitmapPtr reference = bitmap_testing::Uniform(6, 6, 24, 7);
    BitFillRect(reference.get(), RECT{1, 1, 5, 5}, 1, Colour(RGB(50, 60, 70)), Colour(RGB(1, 2, 3)));
    struct Case {
        const Bitmap* fill;   // inner fill picture
        const Bitmap* mask;   // outer mask
    };
    for (const Case c : {Case{empty.get(), flat.get()}, Case{grey.get(), empty.get()}, Case{empty.get(), nullptr},
                         Case{nullptr, flat.get()}}) {
        BitmapPtr bmp = bitmap_testing::Uniform(6, 6, 24, 7);
        BitFillStyle inner = Colour(RGB(50, 60, 70));
        inner.bit = c.fill;
        BitFillStyle outer = Colour(RGB(1, 2, 3));
        outer.xpar = c.mask;
        BitFillRect(bmp.get(), RECT{1, 1, 5, 5}, 1, inner, outer);
        EXPECT_EQ(bitmap_testing::Diff(bmp.get(), reference.get()), "");
    }
}

// A mask of 24 bits is read one byte per pixel, the first `width` bytes of
// each row, just as an 8-bit mask holding those bytes.
TEST(BitFillRect, MasksOfAnyDepthAreReadOneBytePerPixel) {
    BitmapPtr wide = bitmap_testing::Pattern(3, 2, 24);
    BitmapPtr narrow = bitmap_testing::Make(3, 2, 8, [&](int x, int y, int) { return wide->rows[y][x]; });
    BitFillStyle inner = Colour(RGB(250, 140, 30), 200);
    BitmapPtr unmasked = bitmap_testing::Uniform(7, 5, 24, 90);
    BitFillRect(unmasked.get(), RECT{1, 1, 6, 4}, 0, inner, Colour(0, 0));
    BitmapPtr results[2];
    for (int k = 0; k < 2; ++k) {
        inner.xpar = k == 0 ? wide.get() : narrow.get();
        results[k] = bitmap_testing::Uniform(7, 5, 24, 90);
        BitFillRect(results[k].get(), RECT{1, 1, 6, 4}, 0, inner, Colour(0, 0));
    }
    EXPECT_EQ(bitmap_testing::Diff(results[0].get(), results[1].get()), "");
    EXPECT_NE(bitmap_testing::Diff(results[0].get(), unmasked.get()), "");
}

TEST(BitFillOval, ThicknessZeroPaintsTheEllipse) {
    BitmapPtr bmp = EdgeMap(110, 60, RECT{0, 0, 100, 50}, 0, true);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 110; ++x) {
            const bool inner = (x - 50) * (x - 50) * 625 + (y - 25) * (y - 25) * 2500 <= 625 * 2500;
            ASSERT_EQ(bmp->rows[y][x], inner ? 0 : 127) << x << "," << y;
        }
    }
}

TEST(BitFillOval, WithoutOuterPaintNothingBeyondTheRectangleChanges) {
    BitmapPtr bmp = bitmap_testing::Uniform(110, 60, 8, 99);
    BitFillOval(bmp.get(), RECT{0, 0, 100, 50}, 0, Colour(RGB(5, 0, 0)), Colour(0, 0));
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 110; ++x) {
            const bool inner = x < 100 && y < 50 && (x - 50) * (x - 50) * 625 + (y - 25) * (y - 25) * 2500 <= 625 * 2500;
            ASSERT_EQ(bmp->rows[y][x], inner ? 5 : 99) << x << "," << y;
        }
    }
}

// The oval's edge factor computed straight from its formula, integer halves
// rounding toward zero; beyond the rectangle's edges is outside.
int OvalEdgeFactor(const RECT& r, int thickness, int x, int y) {
    const long long u = (static_cast<long long>(r.right) - r.left) / 2;
    const long long v = (static_cast<long long>(r.bottom) - r.top) / 2;
    const long long a = std::min({static_cast<long long>(thickness), u, v});
    const double cx = double((static_cast<long long>(r.left) + r.right) / 2);
    const double cy = double((static_cast<long long>(r.top) + r.bottom) / 2);
    const double p = double(u * u), q = double(v * v);
    const double ui = double(std::max(u - a, 0LL)), vi = double(std::max(v - a, 0LL));
    const double e1 = q * (ui * ui - p), e2 = p * (vi * vi - q);
    const double s = std::fabs(y - double(v) - r.top) / ((double(r.bottom) - r.top) * 0.5 + 1e-11);
    const double t = (1 - s) * e1 + s * e2;
    const double dx = x - cx, dy = y - cy;
    const double f = p * (dy * dy - q) + q * dx * dx;
    const bool inBox = x >= std::min(r.left, r.right) && x <= std::max(r.left, r.right) &&
                       y >= std::min(r.top, r.bottom) && y <= std::max(r.top, r.bottom);
    if (f > 0 || !inBox) return 127;
    if (f <= t) return 0;
    return int((f - t) * 127 / -t);
}

// Every pixel of the picture, for rectangles given either way round: a
// rectangle from right to left or bottom to top still has its inscribed
// ellipse, and its band follows the limited thickness on the other axis.
TEST(BitFillOval, EdgeFactorsFollowTheFormula) {
    struct Case {
        RECT rect;
        int thickness;
    };
    const Case cases[] = {
        {{0, 0, 60, 30}, 5}, {{-7, -3, 40, 25}, 4}, {{60, 0, 0, 40}, 6}, {{2, 40, 50, 4}, 3},
        {{50, 36, 4, 0}, 8}, {{5, 5, 45, 35}, -4},
        // One pixel tall or wide, and empty: nothing beyond the rectangle.
        {{10, 20, 50, 21}, 3}, {{30, 2, 31, 40}, 2}, {{50, 21, 10, 20}, 0}, {{8, 8, 9, 9}, 1}, {{20, 9, 40, 9}, 1},
    };
    for (const Case& c : cases) {
        BitmapPtr map = EdgeMap(64, 44, c.rect, c.thickness, true);
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(map->rows[y][x], OvalEdgeFactor(c.rect, c.thickness, x, y))
                    << "rect " << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom
                    << " thickness " << c.thickness << " at " << x << "," << y;
    }
}

TEST(BitFillOval, BandRisesFromTheInnerCurve) {
    BitmapPtr circle = EdgeMap(100, 100, RECT{0, 0, 100, 100}, 10, true);
    // Middle row: the threshold is E1 = q * (ui^2 - p) with ui = 40.
    const double e1 = 2500.0 * (1600.0 - 2500.0);
    for (int x : {0, 1, 5, 9}) {
        const double dx = x - 50.0;
        const double f = 2500.0 * (0 - 2500.0) + 2500.0 * dx * dx;
        EXPECT_EQ(circle->rows[50][x], int((f - e1) * 127 / -e1)) << x;
    }
    EXPECT_EQ(circle->rows[50][0], 127);
    EXPECT_EQ(circle->rows[50][10], 0);
    EXPECT_EQ(circle->rows[50][50], 0);

    // Off the middle row the threshold moves from E1 toward E2 with the row:
    // 100 by 50, band 5: E1 = -296875, E2 = -562500; row 3 has s = 0.88.
    BitmapPtr wide = EdgeMap(100, 50, RECT{0, 0, 100, 50}, 5, true);
    EXPECT_EQ(wide->rows[3][50], 42);   // f = -352500, t = -530625
    EXPECT_EQ(wide->rows[10][50], 0);   // f = -1000000, t = -456250
}

}  // namespace
