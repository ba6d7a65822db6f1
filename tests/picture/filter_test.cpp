/*
 * Checks padding, blurring, spreading and embossing of Bitmaps. Expected pixels come from weights
 * worked out by hand for pictures with a few bright dots, from ImageMagick for padding, or from
 * simpler library calls chained together and compared with Diff. The tests lean on each other: the
 * padded variants are measured against BitPad followed by the plain operation, and the emboss
 * against spreads, fills, blurs and levels. A failure in a basic operation can therefore show up
 * in the composite tests as well. Returned pictures are handed to a BitmapPtr, while refusals are
 * compared with nullptr directly.
 */
#include "picture/bitmap_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "bitmap_testing.h"
#include "picture/bitmap_fill.h"
#include "picture/bitmap_tone.h"
#include "support/support.h"

namespace {

using bitmap_testing::BitmapPtr;
using bitmap_testing::Diff;

// An 8-bit picture of zeros with the given values at the given places.
BitmapPtr Dots(int width, int height, std::initializer_list<std::array<int, 3>> dots) {
    BitmapPtr bmp = bitmap_testing::Uniform(width, height, 8, 0);
    // Each dot is {x, y, value}, while rows are indexed by y first. Coordinates are not
    // range-checked, so they must lie inside the picture; a later dot at the same place replaces
    // an earlier one.
    for (const auto& d : dots) bmp->rows[d[1]][d[0]] = BYTE(d[2]);
    return bmp;
}

TEST(BitPad, PlacesTheSourceOnBlack) {
    // The source values are 1, 2, 3 and 4, with no zero among them, so a source pixel cannot be
    // mistaken for the black margin.
    BitmapPtr src = bitmap_testing::Make(2, 2, 8, [](int x, int y, int) { return 1 + x + 2 * y; });
    // The margins are left, top, right, bottom: 2 + 1 + 0 = 3 columns and 2 + 0 + 3 = 5 rows, with
    // the source in columns 1 and 2 of the top two rows.
    BitmapPtr padded(BitPad(src.get(), 1, 0, 0, 3));
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->width, 3);
    EXPECT_EQ(padded->height, 5);
    EXPECT_EQ(padded->bits, 8);
    EXPECT_STREQ(padded->name, src->name);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(padded->rows[y][x], (x >= 1 && y <= 1) ? 1 + (x - 1) + 2 * y : 0) << x << "," << y;
    // A margin of -3 on a width of 2 would leave -1 columns, so no picture is expected.
    EXPECT_EQ(BitPad(src.get(), -3, 0, 0, 0), nullptr);
}

// Padding is lossless: compare with ImageMagick's splice on the same fixture.
TEST(BitPad, MatchesImageMagick) {
    support::TempDir dir;
    BitmapPtr src = bitmap_testing::Pattern(13, 7, 24);
    const std::string in = (dir / "in.ppm").string();
    const std::string out = (dir / "out.ppm").string();
    bitmap_testing::WritePnm(in, src.get());
    // Splicing at northwest inserts the left and top margins, at southeast the right and bottom
    // ones, giving 21 by 13 pixels. The second gravity must precede its splice because convert
    // applies settings in order.
    bitmap_testing::RunConvert({in, "-background", "black", "-gravity", "northwest", "-splice", "3x2",
                                "-gravity", "southeast", "-splice", "5x4", "+repage", out});
    BitmapPtr padded(BitPad(src.get(), 3, 2, 5, 4));
    BitmapPtr reference = bitmap_testing::ReadPnm(out);
    EXPECT_EQ(Diff(padded.get(), reference.get()), "");
}

TEST(BitBlur, RadiusBelowOneGivesNothing) {
    BitmapPtr src = bitmap_testing::Pattern(5, 5, 8);
    EXPECT_EQ(BitBlur(src.get(), 0), nullptr);
    EXPECT_EQ(BitBlur(src.get(), -4), nullptr);
}

TEST(BitBlur, UniformPicturesStayUniformUpToTheBorders) {
    for (int bits : {8, 24}) {
        for (int radius : {1, 3, 9}) {
            // A weighted mean of equal values returns that value only if the divisor counts just
            // the weights that fall inside the picture. Dividing by the full kernel sum would
            // darken the borders.
            BitmapPtr src = bitmap_testing::Uniform(17, 6, bits, 173);
            BitmapPtr out(BitBlur(src.get(), radius));
            EXPECT_EQ(Diff(out.get(), src.get()), "") << bits << " " << radius;
        }
    }
}

TEST(BitBlur, RadiusOneConeWeights) {
    // Weights w(0,0) = 255, w(0,1) = 127, w(1,1) = 76, w(0,2) = 0: one white
    // pixel spreads as 255 * w / 1067 around it.
    BitmapPtr src = Dots(9, 9, {{4, 4, 255}});
    BitmapPtr out(BitBlur(src.get(), 1));
    ASSERT_TRUE(out);
    const int sum = 255 + 4 * 127 + 4 * 76;
    // Divisions round down: with sum 1067 the centre is 65025 / 1067 = 60, a direct neighbour
    // 32385 / 1067 = 30 and a diagonal one 19380 / 1067 = 18.
    EXPECT_EQ(out->rows[4][4], 255 * 255 / sum);
    EXPECT_EQ(out->rows[3][4], 255 * 127 / sum);
    EXPECT_EQ(out->rows[4][5], 255 * 127 / sum);
    EXPECT_EQ(out->rows[5][5], 255 * 76 / sum);
    EXPECT_EQ(out->rows[4][6], 0);
    EXPECT_EQ(out->rows[6][5], 0);
    // In a corner only the pixels inside count: 255 * 255 / (255 + 2 * 127 + 76).
    BitmapPtr corner = Dots(5, 5, {{0, 0, 255}});
    BitmapPtr blurred(BitBlur(corner.get(), 1));
    // The divisor shrinks to 585 here, so the corner keeps 65025 / 585 = 111 instead of the 60
    // found in the middle.
    EXPECT_EQ(blurred->rows[0][0], 255 * 255 / (255 + 2 * 127 + 76));
    // 24 bits: every channel on its own.
    BitmapPtr colour = bitmap_testing::Make(7, 7, 24, [](int x, int y, int c) {
        return x == 3 && y == 3 ? (c == 0 ? 255 : c == 2 ? 90 : 0) : 0;
    });
    BitmapPtr soft(BitBlur(colour.get(), 1));
    // The pixel right of the centre, x = 4, starts at byte 12 of its row. Its third channel is 90
    // * 127 / 1067 = 10.
    const BYTE* right = soft->rows[3] + 3 * 4;
    EXPECT_EQ((std::array<int, 3>{right[0], right[1], right[2]}),
              (std::array<int, 3>{255 * 127 / sum, 0, 90 * 127 / sum}));
    const BYTE* diagonal = soft->rows[2] + 3 * 2;
    EXPECT_EQ((std::array<int, 3>{diagonal[0], diagonal[1], diagonal[2]}),
              (std::array<int, 3>{255 * 76 / sum, 0, 90 * 76 / sum}));
}

TEST(BitBlur, LargeRadiiRunInPassesOfFour) {
    BitmapPtr src = bitmap_testing::Pattern(30, 20, 24);
    BitmapPtr nine(BitBlur(src.get(), 9));
    // Radius 9 is split as 1 + 4 + 4 with the remainder first. The order matters for an exact
    // match, since each pass rounds its result to whole bytes before the next one reads it.
    BitmapPtr one(BitBlur(src.get(), 1));
    BitmapPtr five(BitBlur(one.get(), 4));
    BitmapPtr stepwise(BitBlur(five.get(), 4));
    EXPECT_EQ(Diff(nine.get(), stepwise.get()), "");
    // A huge radius ends once a pass changes nothing.
    BitmapPtr tiny = bitmap_testing::Pattern(6, 6, 8);
    // This radius is 3 plus 536870911 passes of four, so the test relies on the early end to
    // finish in reasonable time. Only the existence of a result is checked.
    BitmapPtr huge(BitBlur(tiny.get(), 2147483647));
    EXPECT_TRUE(huge);
}

TEST(BitBlurPadded, BlursThePaddedPicture) {
    BitmapPtr src = bitmap_testing::Pattern(8, 5, 8);
    // The margin equals the radius on all four sides, which makes room for the blur to run out
    // beyond the source.
    BitmapPtr padded(BitPad(src.get(), 2, 2, 2, 2));
    BitmapPtr expected(BitBlur(padded.get(), 2));
    BitmapPtr out(BitBlurPadded(src.get(), 2));
    EXPECT_EQ(Diff(out.get(), expected.get()), "");
}

TEST(BitSpread, RefusedArguments) {
    BitmapPtr colour = bitmap_testing::Pattern(5, 5, 24);
    BitmapPtr mask = bitmap_testing::Pattern(5, 5, 8);
    // Refused in turn are a 24-bit picture, a depth of 0, and a rim (angle 0 or more) deeper than
    // 18. Angle -1 asks for growing, which has no such limit at 19.
    EXPECT_EQ(BitSpread(colour.get(), 2, -1, 0), nullptr);
    EXPECT_EQ(BitSpread(mask.get(), 0, -1, 0), nullptr);
    EXPECT_EQ(BitSpread(mask.get(), 19, 45, 30), nullptr);
    EXPECT_TRUE(BitmapPtr(BitSpread(mask.get(), 18, 45, 30)));
}

TEST(BitSpread, GrowingTakesTheLargestValueInTheDisk) {
    // The pair 240 and 241 marks a threshold: 240 is spread unchanged, while 241 comes out as full
    // 255.
    for (const auto& [value, grown] : {std::pair{200, 200}, std::pair{241, 255}, std::pair{240, 240}}) {
        BitmapPtr src = Dots(9, 9, {{4, 4, value}});
        BitmapPtr out(BitSpread(src.get(), 2, -1, 0));
        ASSERT_TRUE(out);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 9; ++x) {
                // At depth 2 the bound of 6 admits offset (2, 1) with squared distance 5 and
                // leaves out (2, 2) with 8, so the disk is a 5 by 5 square without its corners.
                const int d2 = (x - 4) * (x - 4) + (y - 4) * (y - 4);
                ASSERT_EQ(out->rows[y][x], d2 < 6 ? grown : 0) << value << " at " << x << "," << y;
            }
        }
    }
}

TEST(BitSpread, GrowingBeyondEighteenRunsInPasses) {
    BitmapPtr src = Dots(60, 50, {{10, 10, 90}, {40, 30, 180}, {59, 0, 250}});
    // Depth 19 must equal a pass of 1 followed by a pass of 18, not one larger disk. The dot at
    // (59, 0) sits in a corner, so clipping at the border is covered too.
    BitmapPtr nineteen(BitSpread(src.get(), 19, -1, 0));
    BitmapPtr one(BitSpread(src.get(), 1, -1, 0));
    BitmapPtr stepwise(BitSpread(one.get(), 18, -1, 0));
    EXPECT_EQ(Diff(nineteen.get(), stepwise.get()), "");
}

// A rim lit from angle 0: offsets toward the source below a pixel (dy > 0)
// are lit, those above it shaded; the source's own pixels are darkened away.
TEST(BitSpread, RimWeightsFollowTheAngle) {
    BitmapPtr src = Dots(9, 9, {{4, 4, 255}});
    BitmapPtr out(BitSpread(src.get(), 2, 0, 50));
    ASSERT_TRUE(out);
    // strength 50: weight = min(128 + (90 - h) * 2 - 128, 255)
    EXPECT_EQ(out->rows[3][4], 180);  // source straight below: h = 0
    // The weight depends on direction and not on distance: two rows away gives the same 180 as one
    // row.
    EXPECT_EQ(out->rows[2][4], 180);
    EXPECT_EQ(out->rows[3][3], 90);   // source below right: 45 degrees
    EXPECT_EQ(out->rows[4][3], 0);    // at the side: weight 0
    EXPECT_EQ(out->rows[5][4], 0);    // shaded side
    EXPECT_EQ(out->rows[4][4], 0);    // the source itself

    // Strength 75 (above 50): weight = max(min(2 * (90 - h), 255) - 25 * h / 20, 0),
    // then levels with white 4 * 75 - 200 = 100: 180 becomes 355 * 180 / 256.
    BitmapPtr strong(BitSpread(src.get(), 2, 0, 75));
    EXPECT_EQ(strong->rows[3][4], 355 * 180 / 256 > 255 ? 255 : 355 * 180 / 256);
    // At 45 degrees the weight is 90 - 56 = 34, and the levels step turns it into 34 * 355 / 256 =
    // 47.
    EXPECT_EQ(strong->rows[3][3], (90 - 25 * 45 / 20) * 355 / 256);
    // Strength is limited to 100.
    BitmapPtr capped(BitSpread(src.get(), 2, 0, 100));
    BitmapPtr over(BitSpread(src.get(), 2, 0, 1000));
    EXPECT_EQ(Diff(capped.get(), over.get()), "");
    // The angle is taken in degrees modulo 360.
    BitmapPtr turned(BitSpread(src.get(), 2, 360 * 5, 50));
    EXPECT_EQ(Diff(turned.get(), out.get()), "");
}

TEST(BitSpread, NearerShadedSourceWins) {
    struct Case {
        int shadedY;   // row of the source above output pixel (5, 5)
        int expected;
    };
    // Lit source two rows below (distance 4); shaded source above.
    for (const Case c : {Case{4, 0}, Case{3, 180}}) {
        BitmapPtr src = Dots(11, 11, {{5, 7, 200}, {5, c.shadedY, 128}});
        // With the shaded source one row above, its squared distance 1 beats the lit source's 4
        // and the pixel is 0. Two rows above, the distances tie and the lit source wins. The
        // result is then the bare weight 180, not 200 * 180 / 255 = 141.
        BitmapPtr out(BitSpread(src.get(), 2, 0, 50));
        EXPECT_EQ(out->rows[5][5], c.expected) << c.shadedY;
    }
    // Sources below 128 do not count.
    BitmapPtr faint = Dots(11, 11, {{5, 7, 200}, {5, 4, 127}});
    BitmapPtr out(BitSpread(faint.get(), 2, 0, 50));
    EXPECT_EQ(out->rows[5][5], 180);
}

TEST(BitSpreadPadded, SpreadsThePaddedMask) {
    BitmapPtr src = Dots(6, 4, {{0, 0, 255}, {5, 3, 200}});
    BitmapPtr padded(BitPad(src.get(), 3, 3, 3, 3));
    // Both modes are covered: -1 grows the mask and 120 lights a rim.
    for (int angle : {-1, 120}) {
        BitmapPtr expected(BitSpread(padded.get(), 3, angle, 40));
        BitmapPtr out(BitSpreadPadded(src.get(), 3, angle, 40));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, 12);
        EXPECT_EQ(Diff(out.get(), expected.get()), "") << angle;
    }
}

// The emboss built step by step from the library's own operations.
void EmbossByHand(Bitmap* dest, const Bitmap* mask, int x, int y, COLORREF hi, int hiOp, COLORREF sh, int shOp,
                  int angle, int depth, int strength, int soft) {
    BitmapPtr lit(BitSpreadPadded(mask, depth, angle, strength));
    // The shaded rim is the lit one turned by half a circle, with its strength held to at most 30.
    BitmapPtr shade(BitSpreadPadded(mask, depth, angle + 180, std::min(strength, 30)));
    // The copy has to be taken before the next fill changes lit, because shade is cut back by the
    // lit rim as it was at first.
    BitmapPtr litCopy(BitCopy(lit.get()));
    BitFillStyle through;
    through.color = 0;
    BitFillStyle none;
    none.opacity = 0;
    through.xpar = shade.get();
    BitFillRect(lit.get(), RECT{0, 0, lit->width, lit->height}, 0, through, none);
    through.xpar = litCopy.get();
    BitFillRect(shade.get(), RECT{0, 0, shade->width, shade->height}, 0, through, none);
    // The spread widens the mask by depth on each side and the blur by soft, so the target
    // rectangle grows by both. A 12 by 8 mask at (9, 7) with depth 5 and soft 2 covers 2..28 by
    // 0..22.
    const RECT place{x - depth - soft, y - depth - soft, x + mask->width + depth + soft,
                     y + mask->height + depth + soft};
    BitmapPtr b1(BitBlurPadded(lit.get(), soft));
    BitLevels(b1.get(), 0, 0, 0, 256);
    // The black level is -100 at strength 60 and -300 at 80. The formula reaches 0 at 50, where
    // the step is left out.
    if (strength > 50) BitLevels(b1.get(), 0, 0, 500 - 10 * strength, 0);
    BitFillStyle paint;
    paint.color = hi;
    paint.opacity = hiOp;
    paint.xpar = b1.get();
    // The coverage mask is anchored to the corner of the target rectangle. The shade fill below
    // reuses these values because both pictures have the same size.
    paint.xparX = place.left;
    paint.xparY = place.top;
    BitFillRect(dest, place, 0, paint, none);
    BitmapPtr b2(BitBlurPadded(shade.get(), soft));
    BitLevels(b2.get(), 0, 0, 0, 256);
    paint.color = sh;
    paint.opacity = shOp;
    paint.xpar = b2.get();
    BitFillRect(dest, place, 0, paint, none);
}

TEST(BitEmboss, SofteningRadiusFollowsTheDepth) {
    BitmapPtr mask = bitmap_testing::Make(12, 8, 8, [](int x, int y, int) {
        return (x - 6) * (x - 6) + (y - 4) * (y - 4) < 10 ? 255 : 0;
    });
    struct Case {
        int depth, soft, strength;
    };
    // The soft values equal half the depth rounded down, but at least 1. Strengths 60 and 80 take
    // the extra levels step, 30 does not.
    for (const Case c : {Case{1, 1, 30}, Case{2, 1, 60}, Case{5, 2, 30}, Case{5, 2, 80}}) {
        BitmapPtr dest = bitmap_testing::Pattern(40, 30, 24);
        BitmapPtr expected(BitCopy(dest.get()));
        EXPECT_EQ(BitEmboss(dest.get(), mask.get(), 9, 7, RGB(255, 255, 255), 192, RGB(0, 0, 0), 150, 45, c.depth,
                            c.strength),
                  0);
        EmbossByHand(expected.get(), mask.get(), 9, 7, RGB(255, 255, 255), 192, RGB(0, 0, 0), 150, 45, c.depth,
                     c.strength, c.soft);
        EXPECT_EQ(Diff(dest.get(), expected.get()), "") << c.depth << " " << c.strength;
        // Comparing with a fresh pattern rules out a match in which neither side painted anything.
        BitmapPtr untouched = bitmap_testing::Pattern(40, 30, 24);
        EXPECT_NE(Diff(dest.get(), untouched.get()), "") << "nothing painted at depth " << c.depth;
    }
}

TEST(BitEmboss, FailingSpreadPaintsNothing) {
    BitmapPtr mask = bitmap_testing::Uniform(4, 4, 8, 255);
    BitmapPtr dest = bitmap_testing::Pattern(10, 10, 24);
    BitmapPtr before(BitCopy(dest.get()));
    // Depths 0 and 19 are the ones BitSpread refuses for a rim. The return value is 0 as it is
    // after a successful emboss, so only the comparison with the copy shows that nothing was
    // drawn.
    EXPECT_EQ(BitEmboss(dest.get(), mask.get(), 2, 2, RGB(255, 255, 255), 255, 0, 255, 45, 0, 30), 0);
    EXPECT_EQ(BitEmboss(dest.get(), mask.get(), 2, 2, RGB(255, 255, 255), 255, 0, 255, 45, 19, 30), 0);
    EXPECT_EQ(Diff(dest.get(), before.get()), "");
}

}  // namespace
