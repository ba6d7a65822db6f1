// Mirroring and quarter turns of Bitmaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "bitmap_testing.h"
#include "picture/bitmap_geometry.h"

using bitmap_testing::BitmapPtr;

namespace {

// out(x, y) == src(map(x, y)) for every pixel of `out`.
void ExpectMapped(const Bitmap* src, const Bitmap* out, const std::function<std::pair<int, int>(int, int)>& map) {
    const int px = src->bits / 8;
    for (int y = 0; y < out->height; ++y) {
        for (int x = 0; x < out->width; ++x) {
            const auto [sx, sy] = map(x, y);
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
        for (int lr = 0; lr < 2; ++lr) {
            for (int tb = 0; tb < 2; ++tb) {
                BitmapPtr out(BitFlip(src.get(), lr, tb));
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(out->width, w);
                EXPECT_EQ(out->height, h);
                EXPECT_STREQ(out->name, src->name);
                ExpectMapped(src.get(), out.get(), [&](int x, int y) {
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
        struct Case { int angle; int outW; std::function<std::pair<int, int>(int, int)> map; };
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
    for (int angle : {45, 1, -1, 91, 359, INT_MAX, INT_MIN}) EXPECT_EQ(BitRotate(src.get(), angle), nullptr) << angle;
    EXPECT_EQ(BitRotate(nullptr, 90), nullptr);
}
