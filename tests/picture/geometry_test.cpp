// Mirroring and quarter turns of Bitmaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "bitmap_testing.h"
#include "picture/bitmap_geometry.h"
#include <string>
#include <vector>
#include "support/support.h"

using bitmap_testing::BitmapPtr;

namespace {

// out(x, y) == src(map(x, y)) for every pixel of `out`.
void ExpectMapped(const Bitmap* src, const Bitmap* out, const std::function<std::pair<int, int>(int, int)>& map) {
    // Whole pixels are compared, 1 or 3 bytes at a time, so a swap of channels inside a pixel is
    // caught as well.
    const int px = src->bits / 8;
    for (int y = 0; y < out->height; ++y) {
        for (int x = 0; x < out->width; ++x) {
            // The map runs from output to source, and its result is used as an index without a
            // range check. It must stay inside src for every pixel of out, so callers check the
            // output size beforehand.
            const auto [sx, sy] = map(x, y);
            // A failed ASSERT leaves only this helper, at the first wrong pixel; the calling test
            // carries on with its next case.
            ASSERT_EQ(0, std::memcmp(out->rows[y] + px * x, src->rows[sy] + px * sx, std::size_t(px)))
                << "at " << x << "," << y << " from " << sx << "," << sy;
        }
    }
}

}  // namespace

TEST(Geometry, FlipMirrorsEachWay) {
    for (int bits : {8, 24}) {
        BitmapPtr src = bitmap_testing::Pattern(5, 3, bits);
        const int w = 5, h = 3;
        // The four combinations include neither mirror, where a plain copy is expected.
        for (int lr = 0; lr < 2; ++lr) {
            for (int tb = 0; tb < 2; ++tb) {
                BitmapPtr out(BitFlip(src.get(), lr, tb));
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(out->width, w);
                EXPECT_EQ(out->height, h);
                EXPECT_STREQ(out->name, src->name);
                ExpectMapped(src.get(), out.get(), [&](int x, int y) {
                    // With w = 5 a left-right mirror reads column 4 for x = 0, while the middle
                    // column 2 reads itself.
                    return std::pair{lr ? w - 1 - x : x, tb ? h - 1 - y : y};
                });
            }
        }
    }
    EXPECT_EQ(BitFlip(nullptr, 1, 0), nullptr);
}

TEST(Geometry, RotateTurnsClockwiseByQuarterTurns) {
    for (int bits : {8, 24}) {
        BitmapPtr src = bitmap_testing::Pattern(3, 2, bits);
        const int w = 3, h = 2;
        // Only the output width is stored: the height follows from the check that the area is
        // still w * h.
        struct Case { int angle; int outW; std::function<std::pair<int, int>(int, int)> map; };
        // Angles that differ by full turns share one map, negative ones included: -270 and 450
        // both act as 90. For 90 degrees, output (0, 0) reads source (0, 1), the bottom left
        // pixel; for 270 it reads (2, 0), the top right one.
        const Case cases[] = {
            {90, h, [&](int x, int y) { return std::pair{y, h - 1 - x}; }},   // top row: left column, bottom up
            {-270, h, [&](int x, int y) { return std::pair{y, h - 1 - x}; }},
            {450, h, [&](int x, int y) { return std::pair{y, h - 1 - x}; }},
            {270, h, [&](int x, int y) { return std::pair{w - 1 - y, x}; }},
            {-90, h, [&](int x, int y) { return std::pair{w - 1 - y, x}; }},
            {-450, h, [&](int x, int y) { return std::pair{w - 1 - y, x}; }},
            {180, w, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; }},
            {0, w, [&](int x, int y) { return std::pair{x, y}; }},
            {360, w, [&](int x, int y) { return std::pair{x, y}; }},
            {-720, w, [&](int x, int y) { return std::pair{x, y}; }},
        };
        for (const Case& c : cases) {
            BitmapPtr out(BitRotate(src.get(), c.angle));
            ASSERT_NE(out, nullptr) << c.angle;
            EXPECT_EQ(out->width, c.outW) << c.angle;
            EXPECT_EQ(out->width * out->height, w * h);
            EXPECT_STREQ(out->name, src->name);
            ExpectMapped(src.get(), out.get(), c.map);
        }
    }
}

TEST(Geometry, RotateRefusesOtherAngles) {
    BitmapPtr src = bitmap_testing::Pattern(3, 2, 24);
    // 1, 91 and 359 lie next to accepted angles. INT_MAX leaves remainder 37 when divided by 90,
    // and INT_MIN has no positive counterpart in an int, so the angle cannot simply be negated.
    for (int angle : {45, 1, -1, 91, 359, INT_MAX, INT_MIN}) EXPECT_EQ(BitRotate(src.get(), angle), nullptr) << angle;
    EXPECT_EQ(BitRotate(nullptr, 90), nullptr);
}

// Mirroring and quarter turns are lossless: each must equal ImageMagick's
// -flop, -flip and -rotate of the same fixture, pixel for pixel.

using bitmap_testing::BitmapPtr;

TEST(GeometryMagick, FlipsAndTurnsEqualImageMagick) {
    support::TempDir dir;
    struct Case {
        int mirrorLeftRight, mirrorTopBottom, angle;  // angle used when both mirrors are 0
        // The convert operations that should give the same picture, in the order they are applied.
        std::vector<std::string> magick;
    };
    const Case cases[] = {
        {1, 0, 0, {"-flop"}},
        {0, 1, 0, {"-flip"}},
        {1, 1, 0, {"-flip", "-flop"}},
        {0, 0, 90, {"-rotate", "90"}},
        {0, 0, 180, {"-rotate", "180"}},
        {0, 0, 270, {"-rotate", "270"}},
        {0, 0, -90, {"-rotate", "-90"}},
    };
    // Odd, unequal sides so a swapped axis or an off-by-one row shows.
    for (int bits : {24, 8}) {
        BitmapPtr src = bitmap_testing::Pattern(7, 4, bits);
        // The extension follows the depth because ImageMagick picks the format from it: ppm holds
        // colour samples and pgm grey ones.
        const std::string in = (dir / (bits == 24 ? "in.ppm" : "in.pgm")).string();
        const std::string out = (dir / (bits == 24 ? "out.ppm" : "out.pgm")).string();
        bitmap_testing::WritePnm(in, src.get());
        for (const Case& c : cases) {
            // The trace adds depth and case to every failure in this loop body, since the file
            // names are the same for all cases of one depth.
            SCOPED_TRACE(testing::Message() << bits << " bits, " << c.magick[0] << " " << c.angle);
            // Any mirror flag selects BitFlip, and the angle is then ignored.
            BitmapPtr ours(c.mirrorLeftRight || c.mirrorTopBottom
                               ? BitFlip(src.get(), c.mirrorLeftRight, c.mirrorTopBottom)
                               : BitRotate(src.get(), c.angle));
            ASSERT_NE(ours, nullptr);
            // Convert expects the input first, then the operations, then the output. Each case
            // overwrites the same output file, so it has to be read back before the next round.
            std::vector<std::string> args{in};
            args.insert(args.end(), c.magick.begin(), c.magick.end());
            args.push_back(out);
            bitmap_testing::RunConvert(args);
            BitmapPtr reference = bitmap_testing::ReadPnm(out);
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(bitmap_testing::Diff(ours.get(), reference.get()), "");
        }
    }
}
