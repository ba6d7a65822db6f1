// Error diffusion onto the program palette: the share tables, the stored
// inverse map and the row routine against a whole-picture formulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "display/palette/pal_dither.h"

namespace {

class Dither : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PalBuildDitherTables();
        PalEnsureInverseMap();
    }
};

bool IsDuplicateBlack(int i) { return i == 8 || i == 9 || (i >= 239 && i <= 247); }

}  // namespace

TEST_F(Dither, SharesSplitEveryErrorWithoutLoss) {
    struct Case { int e, s7, s5, s3, s1; };
    const Case cases[] = {{0, 3, 2, 1, -6}, {-1, 3, 2, 1, -7}, {255, 115, 82, 49, 9}, {-255, -108, -77, -46, -24}};
    for (const Case& c : cases) {
        EXPECT_EQ(PalShareRight(c.e), c.s7) << c.e;
        EXPECT_EQ(PalShareBelow(c.e), c.s5) << c.e;
        EXPECT_EQ(PalShareBelowLeft(c.e), c.s3) << c.e;
        EXPECT_EQ(PalShareBelowRight(c.e), c.s1) << c.e;
    }
    for (int e = -256; e < 256; ++e) {
        ASSERT_EQ(PalShareRight(e) + PalShareBelow(e) + PalShareBelowLeft(e) + PalShareBelowRight(e), e);
    }
}

TEST_F(Dither, InverseMapHoldsTheStoredRowsAndNoDuplicateBlack) {
    const int diagonal[32] = {0,   203, 204, 205, 205, 206, 207, 207, 208, 209, 199, 210, 211, 212, 212, 213,
                              214, 215, 215, 216, 217, 198, 218, 219, 7,   220, 221, 222, 223, 223, 224, 255};
    for (int k = 0; k < 32; ++k) EXPECT_EQ(PalInverseMap[k << 10 | k << 5 | k], diagonal[k]) << k;
    std::vector<int> firstRow = {0, 203, 203, 203};
    for (int v : {45, 4, 119}) firstRow.insert(firstRow.end(), 8, v);
    firstRow.insert(firstRow.end(), 4, 252);
    EXPECT_EQ(std::vector<int>(PalInverseMap, PalInverseMap + 32), firstRow);
    for (int cell = 0; cell < 32768; ++cell) ASSERT_FALSE(IsDuplicateBlack(PalInverseMap[cell])) << cell;
    // Every cell names a colour near its centre.
    for (int cell = 0; cell < 32768; cell += 97) {
        const BYTE* c = PalColours[PalInverseMap[cell]];
        EXPECT_LE(std::abs(c[0] - (((cell >> 10) & 31) * 8 + 4)), 64) << cell;
        EXPECT_LE(std::abs(c[1] - (((cell >> 5) & 31) * 8 + 4)), 64) << cell;
        EXPECT_LE(std::abs(c[2] - ((cell & 31) * 8 + 4)), 64) << cell;
    }
}

// The map's contents are fixed: a hash of every cell as the exhaustive
// double-precision search over all 256 colours left them.
TEST_F(Dither, InverseMapKeepsItsCells) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
    for (BYTE index : PalInverseMap) {
        hash ^= index;
        hash *= 1099511628211ull;
    }
    EXPECT_EQ(hash, 0xf81ae2b40ba21fb6ull);
}

namespace {

// Floyd-Steinberg over a whole picture (rows in the order given): each row
// adds what the row before left at its column and the right share of its
// left neighbour; it leaves s1(x - 1) + s5(x) + s3(x + 1) for the next row.
std::vector<BYTE> DitherPicture(const std::vector<std::vector<BYTE>>& rows, int width,
                                std::vector<std::array<int, 3>>* carriedOut) {
    std::vector<std::array<int, 3>> carried(std::size_t(width), {0, 0, 0});
    std::vector<BYTE> out;
    for (const auto& row : rows) {
        std::vector<std::array<int, 3>> err(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            int value[3];
            for (int c = 0; c < 3; ++c) {
                const int right = x > 0 ? PalShareRight(err[x - 1][c]) : 0;
                value[c] = std::clamp(row[std::size_t(x) * 3 + c] + carried[x][c] + right, 0, 255);
            }
            const BYTE index = PalInverseMap[(value[2] >> 3) << 10 | (value[1] >> 3) << 5 | (value[0] >> 3)];
            out.push_back(index);
            for (int c = 0; c < 3; ++c) err[x][c] = value[c] - PalColours[index][2 - c];
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                carried[x][c] = (x > 0 ? PalShareBelowRight(err[x - 1][c]) : 0) + PalShareBelow(err[x][c]) +
                                (x + 1 < width ? PalShareBelowLeft(err[x + 1][c]) : 0);
            }
        }
    }
    *carriedOut = carried;
    return out;
}

}  // namespace

TEST_F(Dither, RowsCarryTheirErrorsToTheNextRow) {
    std::mt19937 rng(21);
    for (int width : {1, 2, 17}) {
        std::vector<std::vector<BYTE>> rows(5, std::vector<BYTE>(std::size_t(width) * 3));
        for (auto& r : rows) for (BYTE& b : r) b = BYTE(rng());
        std::vector<std::array<int, 3>> wantCarried;
        const std::vector<BYTE> want = DitherPicture(rows, width, &wantCarried);

        std::vector<PalError> errors(std::size_t(width) + 2, PalError{{0, 0, 0}});
        std::vector<BYTE> got;
        for (const auto& r : rows) {
            std::vector<BYTE> dest(static_cast<std::size_t>(width));
            PalDitherRow(dest.data(), r.data(), width, PalColours, PalInverseMap, errors.data());
            got.insert(got.end(), dest.begin(), dest.end());
        }
        EXPECT_EQ(got, want) << "width " << width;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(errors[std::size_t(x) + 1].c[c], wantCarried[x][c]) << x;
    }
}

TEST_F(Dither, OnePixelRowTouchesOnlyItsNeighbourColumns) {
    std::vector<PalError> errors(3 + 2, PalError{{1000, 1000, 1000}});  // room past the row's columns
    errors[1] = PalError{{5, -3, 7}};  // what the row before left for column 0
    const BYTE src[3] = {100, 150, 200};
    BYTE dest[1];
    PalDitherRow(dest, src, 1, PalColours, PalInverseMap, errors.data());
    const int value[3] = {105, 147, 207};
    EXPECT_EQ(dest[0], PalInverseMap[(207 >> 3) << 10 | (147 >> 3) << 5 | (105 >> 3)]);
    for (int c = 0; c < 3; ++c) {
        const int e = value[c] - PalColours[dest[0]][2 - c];
        EXPECT_EQ(errors[0].c[c], 1000 + PalShareBelowLeft(e));
        EXPECT_EQ(errors[1].c[c], PalShareBelow(e));
        EXPECT_EQ(errors[2].c[c], PalShareBelowRight(e));
        EXPECT_EQ(errors[3].c[c], 1000);
    }
}

TEST_F(Dither, UnclearedErrorRowStaysInsideTheTables) {
    std::vector<PalError> errors(4 + 2, PalError{{1 << 30, -(1 << 30), 12345678}});
    const BYTE src[12] = {};
    BYTE dest[4];
    PalDitherRow(dest, src, 4, PalColours, PalInverseMap, errors.data());  // the sanitizer build sees no overread
    for (BYTE d : dest) EXPECT_FALSE(IsDuplicateBlack(d));
}
