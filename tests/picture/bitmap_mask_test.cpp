#include "picture/bitmap_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_testing.h"

namespace {

using bitmap_testing::BitmapPtr;
using bitmap_testing::Make;

// The rows of an 8-bit mask as numbers, for comparing with a table.
std::vector<std::vector<int>> Rows(const Bitmap* m) {
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < m->height; ++y) rows.emplace_back(m->rows[y], m->rows[y] + m->width);
    return rows;
}

BitmapPtr MaskOf(const std::vector<std::vector<int>>& rows) {
    return Make(int(rows[0].size()), int(rows.size()), 8, [&](int x, int y, int) { return rows[y][x]; });
}

TEST(BitMaskCombine, EachOperationPlacedAtAnOffsetAndClipped) {
    const std::vector<std::vector<int>> into = {{10, 200, 50}, {0, 90, 255}};
    const BitmapPtr from = MaskOf({{100, 0}, {30, 255}});
    struct Case {
        BitMaskOp op;
        int x, y;
        std::vector<std::vector<int>> want;
    };
    const Case cases[] = {
        {BitMaskOp::Max, 1, 0, {{10, 200, 50}, {0, 90, 255}}},
        {BitMaskOp::Max, 0, 0, {{100, 200, 50}, {30, 255, 255}}},
        {BitMaskOp::Clear, 1, 0, {{10, 0, 50}, {0, 0, 0}}},
        {BitMaskOp::Subtract, 1, 0, {{10, 100, 50}, {0, 60, 0}}},
        {BitMaskOp::Subtract, 2, 1, {{10, 200, 50}, {0, 90, 155}}},  // only the top-left pixel lands
        {BitMaskOp::Max, -1, -1, {{255, 200, 50}, {0, 90, 255}}},     // only the bottom-right pixel lands
        {BitMaskOp::Clear, 5, 5, {{10, 200, 50}, {0, 90, 255}}},      // wholly outside
    };
    for (const Case& c : cases) {
        BitmapPtr m = MaskOf(into);
        BitMaskCombine(m.get(), from.get(), c.x, c.y, c.op);
        EXPECT_EQ(Rows(m.get()), c.want) << int(c.op) << " at " << c.x << "," << c.y;
    }
    BitMaskCombine(nullptr, from.get(), 0, 0, BitMaskOp::Max);  // nothing to combine into
}

TEST(BitMaskCreate, ClearedMaskOfTheSize) {
    const BitmapPtr m(BitMaskCreate("mask", 3, 2));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bits, 8);
    EXPECT_EQ(Rows(m.get()), (std::vector<std::vector<int>>{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_NE(BitmapPtr(BitMaskCreate("empty", 0, 0)), nullptr);
    EXPECT_EQ(BitmapPtr(BitMaskCreate("negative", -1, 2)), nullptr);
}

TEST(BitMaskOutline, RimAroundTheCentreLeavesItOut) {
    const BitmapPtr one = MaskOf({{200}});
    const BitmapPtr rim(BitMaskOutline(one.get()));
    ASSERT_NE(rim, nullptr);
    EXPECT_EQ(Rows(rim.get()), (std::vector<std::vector<int>>{{200, 200, 200}, {200, 0, 200}, {200, 200, 200}}));
    const BitmapPtr two = MaskOf({{50, 100}});
    const BitmapPtr wide(BitMaskOutline(two.get()));
    EXPECT_EQ(Rows(wide.get()), (std::vector<std::vector<int>>{{50, 100, 100, 100}, {50, 100, 50, 100},
                                                                {50, 100, 100, 100}}));
}

TEST(BitMaskPaint, ColourThroughTheMaskInsideItsBoxOnly) {
    BitmapPtr canvas = bitmap_testing::Uniform(4, 3, 24, 7);
    const BitmapPtr mask = MaskOf({{255, 0}, {255, 255}});
    BitMaskPaint(canvas.get(), mask.get(), 1, 1, RGB(10, 20, 30), 255);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool painted = (x == 1 && y >= 1) || (x == 2 && y == 2);
            const BYTE* p = canvas->rows[y] + 3 * x;
            const std::vector<int> want = painted ? std::vector<int>{30, 20, 10} : std::vector<int>{7, 7, 7};
            EXPECT_EQ(std::vector<int>(p, p + 3), want) << x << "," << y;
        }
    }
    BitMaskPaint(canvas.get(), nullptr, 0, 0, RGB(1, 1, 1), 255);  // no mask, nothing painted
    EXPECT_EQ(canvas->rows[0][0], 7);
}

TEST(BitReplace, TakesTheResultAndKeepsThePictureOnFailure) {
    Bitmap* picture = BitCreate("a", 2, 2, 8);
    const std::size_t live = BitLiveCount();
    BitReplace(picture, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 2);
    BitReplace(picture, BitCreate("b", 5, 1, 24));
    EXPECT_EQ(picture->width, 5);
    EXPECT_EQ(BitLiveCount(), live);  // the old picture is destroyed
    BitDestroy(picture);
}

}  // namespace
