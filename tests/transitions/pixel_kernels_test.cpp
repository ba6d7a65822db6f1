// The pixel routines nothing calls, each SIMD form against its scalar form:
// the row kernels for widths 0 to 70, destinations misaligned by 0 to 7
// bytes and source rows ending just before an unreadable page; the block
// differences on planted blocks. The scalar forms against worked values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/guard_page.h"
#include "transitions/base/pixel_kernels.h"

namespace {

constexpr int kRows = 2;

// kRows rows of w pixels, the last row ending at the guard page.
struct Rows {
    Rows(int w, unsigned seed) : buffer(std::size_t(w) * kRows * 4 + 1) {
        std::mt19937 rng(seed);
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer.data()[i] = BYTE(rng());
    }
    const BYTE* Row0() const { return buffer.data() + 1; }  // one spare byte keeps the end at the guard
    mutable test::GuardedBytes buffer;
};

TEST(CrossFadeRows, WorkedBytes) {
    const BYTE a[4] = {10, 200, 0, 255}, b[4] = {250, 0, 255, 255};
    BYTE out[4];
    KrnCrossFadeRowsScalar(out, a, b, 1, 1, 4, 0);
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(a, a + 4));
    KrnCrossFadeRowsScalar(out, a, b, 1, 1, 4, 128);
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(b, b + 4));
    KrnCrossFadeRowsScalar(out, a, b, 1, 1, 4, 64);
    EXPECT_EQ(out[0], 130);  // 10 + 240 x 64 >> 7
    EXPECT_EQ(out[1], 100);
    KrnCrossFadeRowsScalar(out, a, b, 1, 1, 4, 300);  // the product wraps in 16 bits, as in the lanes
    EXPECT_EQ(out[0], 10 + (std::int16_t(240 * 300) >> 7));
    EXPECT_EQ(out[1], 200 + (std::int16_t(-200 * 300) >> 7));
}

// Every pixel of every row is written, the last ones of a row too, and
// nothing past the rows.
TEST(CrossFadeRows, SimdEqualsScalarAtEveryWidthAndAlignment) {
    for (int w = 0; w <= 70; ++w)
        for (int misalign = 0; misalign < 8; ++misalign)
            for (int weight : {0, 37, 128, 200}) {
                const Rows a(w, unsigned(w)), b(w, unsigned(w + 100));
                const int stride = w * 4;
                std::vector<BYTE> got(std::size_t(stride) * kRows + 24, 0xEE), want = got;
                KrnCrossFadeRows(got.data() + misalign, a.Row0(), b.Row0(), w, kRows, stride, weight);
                KrnCrossFadeRowsScalar(want.data() + misalign, a.Row0(), b.Row0(), w, kRows, stride, weight);
                ASSERT_EQ(got, want) << "width " << w << " misaligned " << misalign << " weight " << weight;
                // Weight 128 gives the second picture in every byte of every
                // row, the pixels after the last pass of eight too.
                if (weight != 128) continue;
                for (int i = 0; i < stride * kRows; ++i)
                    ASSERT_EQ(got[std::size_t(misalign + i)], b.Row0()[i]) << "width " << w << " byte " << i;
            }
}

TEST(CrossFilterRow, WorkedBytesAndEnds) {
    // Three pixels: the middle one filtered, the ends copied.
    const BYTE above[12] = {0, 0, 0, 0, 10, 20, 30, 40, 0, 0, 0, 0};
    const BYTE row[12] = {1, 2, 3, 4, 100, 100, 100, 100, 5, 6, 7, 8};
    const BYTE below[12] = {0, 0, 0, 0, 30, 20, 10, 0, 0, 0, 0, 0};
    CrossFilterWeights w;
    w.upDown = 1, w.left = 1, w.centre = 4, w.right = 1, w.spare = 99, w.shift = 3;
    BYTE out[12];
    KrnCrossFilterRowScalar(out, above, row, below, 3, w);
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(row, row + 4));
    EXPECT_EQ(std::vector<BYTE>(out + 8, out + 12), std::vector<BYTE>(row + 8, row + 12));
    EXPECT_EQ(out[4], (1 + 400 + 5 + 40) >> 3);
    EXPECT_EQ(out[7], (4 + 400 + 8 + 40) >> 3);
    w.centre = -8;  // a negative sum saturates to 0
    KrnCrossFilterRowScalar(out, above, row, below, 3, w);
    EXPECT_EQ(out[4], 0);
}

TEST(CrossFilterRow, SimdEqualsScalarAtEveryWidthAndAlignment) {
    CrossFilterWeights w;
    w.upDown = 3, w.left = -2, w.centre = 9, w.right = 5, w.shift = 4;
    for (int width = 0; width <= 70; ++width)
        for (int misalign = 0; misalign < 8; ++misalign) {
            const Rows above(width, 1u), row(width, 2u), below(width, 3u);
            std::vector<BYTE> got(std::size_t(width) * 4 + 16, 0xEE), want = got;
            KrnCrossFilterRow(got.data() + misalign, above.Row0(), row.Row0(), below.Row0(), width, w);
            KrnCrossFilterRowScalar(want.data() + misalign, above.Row0(), row.Row0(), below.Row0(), width, w);
            ASSERT_EQ(got, want) << "width " << width << " misaligned " << misalign;
        }
}

// An area of the supported pitch with the block planted at (5, 3) and a
// nearly equal copy at (20, 1), earlier in row order: the smallest sum
// wins, and without the planted block the near copy.
TEST(BlockMatch, FindsThePlantedBlockInBothForms) {
    for (int pitch : {784, 392, 196}) {
        std::mt19937 rng{unsigned(pitch)};
        std::vector<BYTE> block(std::size_t(pitch) * 8), area(std::size_t(pitch) * 20);
        for (BYTE& b : block) b = BYTE(rng());
        for (BYTE& b : area) b = BYTE(rng());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                area[std::size_t((3 + y) * pitch + 5 + x)] = block[std::size_t(y * pitch + x)];
                area[std::size_t((1 + y) * pitch + 20 + x)] = BYTE(block[std::size_t(y * pitch + x)] ^ (x == 0 && y == 0));
            }
        for (auto match : {&KrnBlockMatch, &KrnBlockMatchScalar}) {
            std::int32_t x = -1, y = -1, sum = -1;
            ASSERT_TRUE(match(pitch, block.data(), area.data(), 24, 6, &x, &y, &sum));
            EXPECT_EQ(x, 5);
            EXPECT_EQ(y, 3);
            EXPECT_EQ(sum, 0);
            // The search stops short of the planted block: the near copy's sum of 1 wins.
            ASSERT_TRUE(match(pitch, block.data(), area.data(), 24, 3, &x, &y, &sum));
            EXPECT_EQ(x, 20);
            EXPECT_EQ(y, 1);
            EXPECT_EQ(sum, 1);
        }
        // Both forms agree on every sum of a random search.
        std::int32_t a[3], b[3];
        ASSERT_TRUE(KrnBlockMatch(pitch, area.data() + pitch, area.data(), 40, 10, &a[0], &a[1], &a[2]));
        ASSERT_TRUE(KrnBlockMatchScalar(pitch, area.data() + pitch, area.data(), 40, 10, &b[0], &b[1], &b[2]));
        EXPECT_EQ(std::vector<std::int32_t>(a, a + 3), std::vector<std::int32_t>(b, b + 3));
    }
    std::int32_t x = 7, y = 7, sum = 7;
    std::vector<BYTE> area(800 * 20);
    EXPECT_FALSE(KrnBlockMatch(800, area.data(), area.data(), 4, 4, &x, &y, &sum));
    EXPECT_FALSE(KrnBlockMatchScalar(800, area.data(), area.data(), 4, 4, &x, &y, &sum));
    EXPECT_EQ(x + y + sum, 21);
}

TEST(HalfPixelDiff, FourPositionsInBothForms) {
    constexpr int kPitch = 784;
    std::mt19937 rng(5);
    std::vector<BYTE> block(kPitch * 8), reference(kPitch * 9);
    for (BYTE& b : block) b = BYTE(rng());
    for (BYTE& b : reference) b = BYTE(rng());
    for (int halfY : {0, 1})
        for (int halfX : {0, 1}) {
            std::int32_t model = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const BYTE* r = &reference[std::size_t(y * kPitch + x)];
                    const int a = r[0], b = r[1], c = r[kPitch], d = r[kPitch + 1];
                    const int s = halfX && halfY ? (a + b + c + d + 2) / 4 : halfX ? (a + b + 1) / 2 : halfY ? (a + c + 1) / 2 : a;
                    model += std::abs(int(block[std::size_t(y * kPitch + x)]) - s);
                }
            EXPECT_EQ(KrnHalfPixelDiffScalar(block.data(), reference.data(), kPitch, halfX, halfY), model);
            EXPECT_EQ(KrnHalfPixelDiff(block.data(), reference.data(), kPitch, halfX, halfY), model);
        }
    EXPECT_EQ(KrnHalfPixelDiff(block.data(), reference.data(), 392, 0, 0), -1);
    EXPECT_EQ(KrnHalfPixelDiffScalar(block.data(), reference.data(), 392, 0, 0), -1);
}

// Each position reads only the samples it averages: a reference that ends
// at the last of them, just before an unreadable page, serves both forms
// (the full position needs 8 x 8 samples, the horizontal half one column
// more, the vertical half one row more, the diagonal both).
TEST(HalfPixelDiff, EachPositionReadsOnlyItsSamples) {
    constexpr int kPitch = 784;
    std::mt19937 rng(9);
    std::vector<BYTE> block(kPitch * 8);
    for (BYTE& b : block) b = BYTE(rng());
    for (int halfY : {0, 1})
        for (int halfX : {0, 1}) {
            test::GuardedBytes reference(std::size_t((7 + halfY) * kPitch + 8 + halfX));
            for (std::size_t i = 0; i < reference.size(); ++i) reference.data()[i] = BYTE(rng());
            const std::int32_t scalar = KrnHalfPixelDiffScalar(block.data(), reference.data(), kPitch, halfX, halfY);
            EXPECT_EQ(KrnHalfPixelDiff(block.data(), reference.data(), kPitch, halfX, halfY), scalar)
                << "half x " << halfX << ", half y " << halfY;
        }
}

}  // namespace
