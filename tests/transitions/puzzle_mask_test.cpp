// The generated jigsaw mask: 16 x 16 pieces, each in its own grey, whose
// knobs carry that grey into a neighbour along the edges the layout gives
// them, and never anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "transitions/span/puzzle_mask.h"

namespace {

constexpr int kN = kPuzzlePieces;

struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive; empty while right < left
    bool Empty() const { return right < left; }
};

class PuzzleMask : public ::testing::Test {
protected:
    void SetUp() override {
        mask_ = TransBuildPuzzleMask();
        ASSERT_NE(mask_, nullptr);
        // For every piece, the box of its grey inside each piece of the picture.
        for (int y = 0; y < kPuzzleHeight; ++y)
            for (int x = 0; x < kPuzzleWidth; ++x) {
                const int owner = pieceOfGrey_[mask_->rows[y][x]];
                Box& b = boxes_[owner][(y / kPieceHeight) * kN + x / kPieceWidth];
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    }
    void TearDown() override { BitDestroy(mask_); }
    // Where piece (i, j)'s grey lies inside piece (k, l).
    const Box& Within(int i, int j, int k, int l) const { return boxes_[i * kN + j][k * kN + l]; }

    Bitmap* mask_ = nullptr;
    std::array<int, 256> pieceOfGrey_ = [] {
        std::array<int, 256> piece{};
        for (int p = 0; p < 256; ++p) piece[PuzzleGreys[p]] = p;
        return piece;
    }();
    std::array<std::array<Box, 256>, 256> boxes_{};
};

TEST_F(PuzzleMask, EveryPieceHasItsOwnGrey) {
    EXPECT_STREQ(mask_->name, "bitmap8");
    EXPECT_EQ(mask_->bits, 8);
    EXPECT_EQ(mask_->width, 960);
    EXPECT_EQ(mask_->height, 800);
    std::array<int, 256> seen{};
    for (int p = 0; p < 256; ++p) ++seen[PuzzleGreys[p]];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
    EXPECT_EQ(PuzzleGreys[6 * kN + 6], 0);    // the first piece to appear
    EXPECT_EQ(PuzzleGreys[7 * kN + 8], 255);  // the last
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            // The middle of a piece is never reached by a knob.
            EXPECT_EQ(mask_->rows[kPieceHeight * i + 25][kPieceWidth * j + 30], PuzzleGreys[kN * i + j]) << i << "," << j;
            EXPECT_EQ(mask_->rows[kPieceHeight * i][kPieceWidth * j + 2], PuzzleGreys[kN * i + j]) << i << "," << j;
        }
}

TEST_F(PuzzleMask, KnobsOnlyReachTheirNeighbours) {
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            for (int k = 0; k < kN; ++k)
                for (int l = 0; l < kN; ++l) {
                    const int distance = std::abs(i - k) + std::abs(j - l);
                    EXPECT_TRUE(distance <= 1 || Within(i, j, k, l).Empty()) << i << "," << j << " in " << k << "," << l;
                }
}

// Every edge within a column has exactly one knob; an odd column and the
// next even one share one; an even column gives the next odd one a right
// knob on every row but the last.
TEST_F(PuzzleMask, EveryEdgeGetsTheKnobsOfTheLayout) {
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            if (i + 1 < kN) {
                const bool up = !Within(i + 1, j, i, j).Empty(), down = !Within(i, j, i + 1, j).Empty();
                EXPECT_NE(up, down);
                if (up) {  // rows 50 i - 17 to 50 i of the piece below, into this one
                    const Box& b = Within(i + 1, j, i, j);
                    EXPECT_GE(b.top, kPieceHeight * (i + 1) - 17);
                    EXPECT_GE(b.left, kPieceWidth * j + 25);
                    EXPECT_LE(b.right, kPieceWidth * j + 46);
                }
                if (down) {
                    const Box& b = Within(i, j, i + 1, j);
                    EXPECT_LE(b.bottom, kPieceHeight * i + 67);
                }
            }
            if (j + 1 < kN) {
                const bool right = !Within(i, j, i, j + 1).Empty(), left = !Within(i, j + 1, i, j).Empty();
                if (j % 2 == 1) {
                    EXPECT_NE(right, left);
                } else {
                    EXPECT_EQ(right, i < kN - 1);
                    EXPECT_FALSE(left);
                }
                EXPECT_TRUE(!right || Within(i, j, i, j + 1).right <= kPieceWidth * j + 77);
                EXPECT_TRUE(!left || Within(i, j + 1, i, j).left >= kPieceWidth * (j + 1) - 18);
            }
        }
}

}  // namespace
