#include <gtest/gtest.h>

#include <array>
#include <random>

#include "host/desktop/rect_set.h"

using host::RectSet;

namespace {

constexpr int kSize = 24;
using Grid = std::array<std::array<bool, kSize>, kSize>;

Grid Paint(const std::vector<RECT>& rects) {
    Grid g{};
    for (const RECT& r : rects)
        for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, kSize); ++y)
            for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, kSize); ++x) g[y][x] = true;
    return g;
}

Grid Paint(const RectSet& s) { return Paint(s.Rects()); }

// Rectangles of the canonical form never overlap, are sorted by band and
// within a band, and touching pieces of a band are merged.
void ExpectCanonical(const RectSet& s) {
    const auto& rects = s.Rects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& a = rects[i];
        EXPECT_LT(a.left, a.right);
        EXPECT_LT(a.top, a.bottom);
        for (std::size_t k = i + 1; k < rects.size(); ++k) {
            const RECT& b = rects[k];
            const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(overlap);
            EXPECT_TRUE(b.top > a.top || (b.top == a.top && b.left >= a.right));
            if (b.top == a.top) {
                EXPECT_EQ(b.bottom, a.bottom);
                EXPECT_GT(b.left, a.right);
            }
        }
    }
}

std::vector<RECT> RandomRects(std::mt19937& rng, int count) {
    std::uniform_int_distribution<int> pos(0, kSize);
    std::vector<RECT> rects;
    for (int i = 0; i < count; ++i) {
        const int x0 = pos(rng), x1 = pos(rng), y0 = pos(rng), y1 = pos(rng);
        rects.push_back(RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    }
    return rects;
}

}  // namespace

// Every operation on many random sets against a pixel grid.
TEST(DesktopRectSet, OperationsMatchPixelModel) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const auto ra = RandomRects(rng, 1 + round % 5), rb = RandomRects(rng, 1 + round % 4);
        const RectSet a = RectSet::FromRects(ra), b = RectSet::FromRects(rb);
        const Grid ga = Paint(ra), gb = Paint(rb);
        ASSERT_EQ(Paint(a), ga);
        const struct {
            RectSet result;
            bool (*op)(bool, bool);
        } cases[] = {
            {a.Intersect(b), [](bool x, bool y) { return x && y; }},
            {a.Union(b), [](bool x, bool y) { return x || y; }},
            {a.Subtract(b), [](bool x, bool y) { return x && !y; }},
            {a.Xor(b), [](bool x, bool y) { return x != y; }},
        };
        for (const auto& c : cases) {
            ExpectCanonical(c.result);
            const Grid g = Paint(c.result);
            long long area = 0;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    ASSERT_EQ(g[y][x], c.op(ga[y][x], gb[y][x])) << "round " << round << " at " << x << "," << y;
                    ASSERT_EQ(c.result.Contains(x, y), g[y][x]);
                    area += g[y][x];
                }
            EXPECT_EQ(c.result.Area(), area);
        }
    }
}

TEST(DesktopRectSet, SamePixelsGiveEqualSets) {
    // An L shape built three ways.
    const RectSet a = RectSet::FromRects({{0, 0, 10, 5}, {0, 5, 4, 10}});
    const RectSet b = RectSet::FromRects({{0, 0, 4, 10}, {4, 0, 10, 5}});
    const RectSet c = RectSet(RECT{0, 0, 10, 10}).Subtract(RECT{4, 5, 10, 10});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    ASSERT_EQ(a.Rects().size(), 2u);
    EXPECT_EQ(a.Rects()[0], (RECT{0, 0, 10, 5}));
    EXPECT_EQ(a.Rects()[1], (RECT{0, 5, 4, 10}));
}

TEST(DesktopRectSet, BoundsOffsetAndEmptyInput) {
    RectSet s = RectSet::FromRects({{-5, -5, -1, -2}, {3, 4, 8, 9}, {7, 7, 7, 20}});
    EXPECT_EQ(s.Bounds(), (RECT{-5, -5, 8, 9}));
    s.Offset(5, 10);
    EXPECT_EQ(s.Bounds(), (RECT{0, 5, 13, 19}));
    EXPECT_TRUE(s.Contains(0, 5));
    EXPECT_FALSE(s.Contains(4, 8));  // right/bottom edges lie outside
    EXPECT_TRUE(RectSet(RECT{3, 3, 1, 9}).IsEmpty());
    EXPECT_EQ(RectSet().Bounds(), RECT{});
    EXPECT_TRUE(s.Subtract(s).IsEmpty());
}
