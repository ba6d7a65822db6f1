// The tile scene: grids, start times, start places, paths, sizes and the end
// search, each against values worked out from the rules by hand or by a
// separate computation here; the pieces of tiles and the non-overlapping
// piece lists against a painted grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "host/kernel/crt.h"
#include "transitions/tile/tile_pieces.h"
#include "transitions/tile/tile_scene.h"

namespace {

TileScene Scene(std::int32_t w, std::int32_t h) {
    TileScene s;
    s.width = w;
    s.height = h;
    return s;
}

// The run-time generator, reproduced: state * 214013 + 2531011, bits 16-30.
struct Lcg {
    std::uint32_t state = 1;
    int Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// Every pixel of the picture belongs to exactly one tile.
bool CoversOnce(const TileScene& s) {
    std::vector<int> hits(static_cast<std::size_t>(s.width) * s.height, 0);
    for (const Tile& t : s.tiles)
        for (int y = t.y; y < t.y + t.h; ++y)
            for (int x = t.x; x < t.x + t.w; ++x) {
                if (x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
                ++hits[y * s.width + x];
            }
    for (int v : hits)
        if (v != 1) return false;
    return true;
}

TEST(TileScale, CoversTheDistanceInTheTime) {
    struct Case {
        double distance, speed, acceleration, time, want;
    } cases[] = {
        {480, 0, 10, 750, 480.0 / 2812500},
        {480, 50, 40, 750, 480.0 / (11250000 + 37500)},
        {100, 2, 0, 50, 1.0},
        {100, 0, 0, 750, 0},  // no motion: no scale rather than a division by zero
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TileScale(c.distance, c.speed, c.acceleration, c.time), c.want);
}

TEST(TileGridCells, CountsSizesAndSpreadRemainders) {
    struct Case {
        int w, h;
        int columns, rows;
        std::vector<int> widths, heights;
    } cases[] = {
        // sqrt(640 x 480 / 70) = 66.2: 9 x 7 cells of 71 x 68, the 1 and 4
        // pixels left over go to the middle column and rows 1 to 4.
        {640, 480, 9, 7, {71, 71, 71, 71, 72, 71, 71, 71, 71}, {68, 69, 69, 69, 69, 68, 68}},
        // 9 x 7 would be 17 pixels wide: cells of at least 24 x 18, 6 x 6 of
        // them, widened to cover the whole picture.
        {160, 120, 6, 6, {26, 27, 27, 27, 27, 26}, {20, 20, 20, 20, 20, 20}},
        // Smaller than one minimum cell: the picture is one tile.
        {7, 5, 1, 1, {7}, {5}},
        {1, 1, 1, 1, {1}, {1}},
        // So wide that no row fits the square root: 41 columns in one row.
        {1000, 3, 41, 1, {}, {3}},
        // sqrt(333 x 211 / 70) = 31.7: 10 x 6.
        {333, 211, 10, 6, {33, 33, 33, 34, 34, 34, 33, 33, 33, 33}, {35, 35, 36, 35, 35, 35}},
    };
    for (const Case& c : cases) {
        TileScene s = Scene(c.w, c.h);
        TileGridCells(s, 70, 1, 24, 18, 0);
        ASSERT_EQ(s.tiles.size(), static_cast<std::size_t>(c.columns * c.rows)) << c.w << "x" << c.h;
        EXPECT_TRUE(CoversOnce(s)) << c.w << "x" << c.h;
        EXPECT_TRUE(s.showsNew);
        EXPECT_FALSE(s.showsOld);
        std::vector<int> widths, heights;
        for (int i = 0; i < c.columns; ++i) widths.push_back(s.tiles[i].w);
        for (int i = 0; i < c.rows; ++i) heights.push_back(s.tiles[i * c.columns].h);
        if (!c.widths.empty()) {
            EXPECT_EQ(widths, c.widths) << c.w << "x" << c.h;
        }
        EXPECT_EQ(heights, c.heights) << c.w << "x" << c.h;
        for (const Tile& t : s.tiles) {
            EXPECT_EQ(t.depth, 1000);
            EXPECT_EQ(t.startX, t.x);
            EXPECT_EQ(t.endY, t.y);
            EXPECT_EQ(t.startTime, 0);
        }
    }
    TileScene doubled = Scene(640, 480);
    TileGridCells(doubled, 70, 0, 24, 18, 2.0);
    EXPECT_EQ(doubled.tiles.size(), 18u * 14u);
    EXPECT_TRUE(doubled.showsOld);
}

TEST(TileGridBars, CountsMadeOddOrEvenAndHalved) {
    struct Case {
        int w, h, cellW, cellH;
        bool odd, even;
        int minColumns, minRows;
        int columns, rows;
    } cases[] = {
        {640, 480, 640, 480, false, false, 1, 1, 1, 1},
        {640, 480, 64, 48, true, false, 1, 1, 11, 11},
        {640, 480, 64, 48, false, true, 1, 1, 10, 10},
        {630, 470, 70, 47, false, true, 1, 1, 10, 10},
        {640, 480, 600, 480, false, false, 3, 2, 3, 2},   // below the minimum: both replaced
        {1000, 200, 4, 1, false, false, 1, 1, 62, 50},    // 250 x 200 halved twice
    };
    for (const Case& c : cases) {
        TileScene s = Scene(c.w, c.h);
        TileGridBars(s, c.cellW, c.cellH, 1, c.odd, c.even, c.minColumns, c.minRows);
        ASSERT_EQ(s.tiles.size(), static_cast<std::size_t>(c.columns * c.rows)) << c.cellW << " " << c.cellH;
        EXPECT_EQ(s.tiles[c.columns - 1].x + s.tiles[c.columns - 1].w, c.w);
        EXPECT_TRUE(CoversOnce(s));
    }
}

// The 9 x 7 cells of a 640 x 480 picture with start times from each rule,
// against the rule computed here from the tile's own numbers.
// Random pieces split the whole picture without overlap until the wanted
// count exists, or until nothing is left to split; the same seed gives the
// same pieces, split across the longer side near its middle.
TEST(TileGridRandom, SplitsThePictureIntoTheWantedCount) {
    struct Case {
        std::int32_t w, h, minW, minH;
    };
    for (const Case& c : {Case{640, 480, 64, 48}, Case{300, 90, 50, 30}, Case{7, 5, 1, 1}, Case{200, 200, 300, 300}}) {
        crt::srand(11);
        TileScene s = Scene(c.w, c.h);
        TileGridRandom(s, c.minW, c.minH, 1);
        EXPECT_TRUE(CoversOnce(s)) << c.w << "x" << c.h;
        const std::size_t wanted = std::size_t(std::max(1, c.w / c.minW)) * std::size_t(std::max(1, c.h / c.minH));
        EXPECT_EQ(s.tiles.size(), wanted) << c.w << "x" << c.h;
        for (const Tile& t : s.tiles) EXPECT_EQ(t.source, 1);
        crt::srand(11);
        TileScene again = Scene(c.w, c.h);
        TileGridRandom(again, c.minW, c.minH, 1);
        ASSERT_EQ(again.tiles.size(), s.tiles.size());
        for (std::size_t i = 0; i < s.tiles.size(); ++i) EXPECT_EQ(again.tiles[i].x, s.tiles[i].x);
    }
    // The first split of a 640-wide picture lies within 40 columns of its middle.
    Lcg g;
    while (g.Next() % 2 == 0) {
    }
    const int at = 320 - 40 + g.Next() % 80;
    crt::srand(1);
    TileScene s = Scene(640, 100);
    TileGridRandom(s, 600, 100, 0);
    ASSERT_EQ(s.tiles.size(), 1u);  // 640 / 600 x 100 / 100: one piece, never split
    TileScene two = Scene(640, 100);
    crt::srand(1);
    TileGridRandom(two, 300, 100, 0);
    ASSERT_EQ(two.tiles.size(), 2u);
    EXPECT_EQ(two.tiles[0].w, at);
    EXPECT_EQ(two.tiles[1].x, at);
}

// Pushed out from the centre, every tile ends wholly outside the picture,
// further along the line from the centre through it; a tile whose centre is
// the picture's stays.
TEST(TileAwayFromCentre, EndsEveryTileOutsideThePicture) {
    TileScene s = Scene(120, 90);
    TileGridCells(s, 9, 1, 1, 1, 0);
    TileAwayFromCentre(s);
    for (const Tile& t : s.tiles) {
        const double dx = t.x + t.w / 2.0 - 60, dy = t.y + t.h / 2.0 - 45;
        if (dx == 0 && dy == 0) {
            EXPECT_EQ(t.endX, t.x);
            EXPECT_EQ(t.endY, t.y);
            continue;
        }
        const bool outside = t.endX >= 120 || t.endY >= 90 || t.endX + t.w <= 0 || t.endY + t.h <= 0;
        EXPECT_TRUE(outside) << t.x << "," << t.y << " ends at " << t.endX << "," << t.endY;
        EXPECT_GE((t.endX - t.x) * dx + (t.endY - t.y) * dy, 0.0);
    }
}

TEST(TileStartTimes, FollowTheirRules) {
    const int W = 640, H = 480;
    auto grid = [&] {
        TileScene s = Scene(W, H);
        TileGridCells(s, 70, 1, 24, 18, 0);
        return s;
    };
    auto distance = [&](const Tile& t) {
        const double dx = W / 2 - t.w / 2 - t.startX;
        const double dy = (H / 2 - t.h / 2 - t.startY) * (640.0 / 480.0);
        return static_cast<int>(0.1 * std::sqrt(dx * dx + dy * dy));
    };
    const int cols = 640 / 71, rows = 480 / 68;
    auto col = [](const Tile& t) { return t.x / 71; };
    auto row = [](const Tile& t) { return t.y / 68; };
    struct Rule {
        const char* name;
        void (*apply)(TileScene&);
        std::function<int(const Tile&, int index, Lcg&)> want;
    };
    const Rule rulesWithoutRand[] = {
        {"all", [](TileScene& s) { TileStartAll(s, 15); }, [](const Tile&, int, Lcg&) { return 15; }},
        {"distance", [](TileScene& s) { TileStartByDistance(s, 15); },
         [&](const Tile& t, int, Lcg&) { return 15 * distance(t); }},
        {"closeness", [](TileScene& s) { TileStartByCloseness(s, 3); },
         [&](const Tile& t, int, Lcg&) { return std::max(0, (100 - distance(t)) * 3); }},
        {"reverse", [](TileScene& s) { TileStartReverse(s, 50); },
         [&](const Tile&, int i, Lcg&) { return (63 - i) * 50; }},
        {"columns from right", [](TileScene& s) { TileStartByColumnsFromRight(s, 50); },
         [&](const Tile& t, int, Lcg&) { return 50 * (row(t) + cols * (cols - col(t))); }},
        {"columns", [](TileScene& s) { TileStartByColumns(s, 50); },
         [&](const Tile& t, int, Lcg&) { return 50 * (row(t) + cols * col(t)); }},
        {"rows from bottom", [](TileScene& s) { TileStartByRowsFromBottom(s, 500); },
         [&](const Tile& t, int, Lcg& r) { return rows - row(t) + r.Next() % 500; }},
        {"columns right", [](TileScene& s) { TileStartByColumnsRight(s, 3, 10); },
         [&](const Tile& t, int, Lcg& r) { return std::max(10, 3 * (cols - col(t)) + r.Next() % 10); }},
        {"columns left", [](TileScene& s) { TileStartByColumnsLeft(s, 3, 10); },
         [&](const Tile& t, int, Lcg& r) { return std::max(10, 3 * col(t) + r.Next() % 10); }},
        {"random", [](TileScene& s) { TileStartRandom(s, 10); },
         [&](const Tile&, int, Lcg& r) { return 10 * (r.Next() % 63); }},
        {"diagonal bottom right", [](TileScene& s) { TileStartDiagonal(s, TileDiagonal::FromBottomRight); },
         [&](const Tile& t, int, Lcg&) { return rows + cols - row(t) - col(t); }},
        {"diagonal bottom left", [](TileScene& s) { TileStartDiagonal(s, TileDiagonal::FromBottomLeft); },
         [&](const Tile& t, int, Lcg&) { return rows + col(t) - row(t); }},
        {"diagonal top left", [](TileScene& s) { TileStartDiagonal(s, TileDiagonal::FromTopLeft); },
         [&](const Tile& t, int, Lcg&) { return row(t) + col(t); }},
        {"diagonal top right", [](TileScene& s) { TileStartDiagonal(s, TileDiagonal::FromTopRight); },
         [&](const Tile& t, int, Lcg&) { return cols + row(t) - col(t); }},
    };
    for (const Rule& rule : rulesWithoutRand) {
        TileScene s = grid();
        crt::srand(7);
        Lcg lcg{7};
        rule.apply(s);
        for (int i = 0; i < 63; ++i)
            ASSERT_EQ(s.tiles[i].startTime, rule.want(s.tiles[i], i, lcg)) << rule.name << " tile " << i;
    }
    // Hand-worked values: the corner tile is 0.1 x sqrt(285^2 + 274.7^2) = 39
    // tenths from the centre; the middle tile 0.
    TileScene s = grid();
    TileStartByDistance(s, 15);
    EXPECT_EQ(s.tiles[0].startTime, 15 * 39);
    EXPECT_EQ(s.tiles[31].startTime, 0);
}

TEST(TileStartPlaces, OffCornersAboveAndMirrored) {
    TileScene s = Scene(100, 60);
    TileAdd(s, TileNew(1, 20, 30, 10, 6));
    struct Case {
        void (*apply)(TileScene&);
        int x, y;
    } cases[] = {
        {[](TileScene& t) { TileStartOffCorner(t, TileCorner::TopLeft); }, -10, -6},
        {[](TileScene& t) { TileStartOffCorner(t, TileCorner::BottomLeft); }, -10, 60},
        {[](TileScene& t) { TileStartOffCorner(t, TileCorner::TopRight); }, 100, -6},
        {[](TileScene& t) { TileStartOffCorner(t, TileCorner::BottomRight); }, 100, 60},
        {[](TileScene& t) { TileStartAboveMirrored(t); }, 80, -6},
        {[](TileScene& t) { TileStartAbove(t); }, 20, -6},
    };
    for (const Case& c : cases) {
        c.apply(s);
        EXPECT_EQ(s.tiles[0].startX, c.x);
        EXPECT_EQ(s.tiles[0].startY, c.y);
        EXPECT_EQ(s.tiles[0].endX, 20);
        EXPECT_EQ(s.tiles[0].endY, 30);
    }
}

// One tile per case, its path evaluated at several times against the path's
// formula written out here.
TEST(TilePaths, FollowTheirFormulas) {
    const int W = 200, H = 120;
    struct Case {
        const char* name;
        void (*build)(TileScene&);
        std::function<void(const Tile& start, int t, double* x, double* y, int* depth)> want;
    };
    const double twoPi = 6.283184;
    // Around (100, 60) with the corner's radius and angle, the straight part
    // 5 t^2 scaled to 120 pixels in 750 ms at half that acceleration.
    auto cork = [&](const Tile& t, int time, bool vertical, int sign, double* x, double* y, int* depth) {
        *x = 50;
        *y = 30;
        *depth = 1000;
        if (time <= t.startTime) return;
        const double dt = time - t.startTime;
        const double r0 = std::hypot(50 - 100, 30 - 60), a0 = std::atan2(30 - 60, 50 - 100);
        const double r = dt / 2 + r0, a = std::fmod(dt / 100 + a0, twoPi);
        const double straight = sign * 5 * dt * dt * 120 / (5 * 750.0 * 750 / 2);
        *x = vertical ? 100 + std::cos(a) * r : 50 + straight;
        *y = vertical ? 30 + straight : 60 + std::sin(a) * r;
        *depth = static_cast<int>(r + 1000);
    };
    const Case cases[] = {
        {"line down", [](TileScene& s) {
             TileStartAbove(s);
             TileMoveLine(s, 0, 10, 120, 750);
         },
         [](const Tile& t, int time, double* x, double* y, int*) {
             const double dt = time - t.startTime;
             const double s = 5.0 * dt * dt * 120 / 2812500;
             *x = 50;
             *y = time < t.startTime ? -12 : std::min(30.0, -12 + s);
         }},
        {"line diagonal", [](TileScene& s) {
             TileStartOffCorner(s, TileCorner::BottomRight);
             TileMoveLine(s, 50, 40, 120, 750);
         },
         [](const Tile& t, int time, double* x, double* y, int*) {
             const double dt = std::max(0, time - t.startTime);
             const double s = (50 * dt + 20 * dt * dt) * 120 / (11250000 + 37500);
             const double a = std::atan2(120 - 30, 200 - 50);
             *x = std::max(50.0, 200 - s * std::cos(a));
             *y = std::max(30.0, 120 - s * std::sin(a));
         }},
        {"to centre", [](TileScene& s) { TileMoveToCentre(s, 0, 10); },
         [](const Tile& t, int time, double* x, double* y, int*) {
             const double dt = std::max(0, time - t.startTime);
             const double s = 5.0 * dt * dt * 120 / 2812500;
             const double a = std::atan2(54 - 30, 90 - 50);
             *x = std::min(90.0, 50 + s * std::cos(a));
             *y = std::min(54.0, 30 + s * std::sin(a));
         }},
        {"away", [](TileScene& s) { TileMoveAway(s, 0, 10, 0); },
         [](const Tile& t, int time, double* x, double* y, int*) {
             const double dt = std::max(0, time - t.startTime);
             const double s = 5.0 * dt * dt * 120 / 2812500;
             const double a = std::atan2(30 + 6 - 60, 50 + 10 - 100);
             *x = 50 + s * std::cos(a);
             *y = 30 + s * std::sin(a);
         }},
        {"twirl", [](TileScene& s) { TileMoveTwirl(s); },
         [](const Tile& t, int time, double* x, double* y, int*) {
             const double d = std::max(0, time - t.startTime);
             *x = 50 + d * std::sin(d / 75) * 200 / 1024;
             *y = 30 + d * std::cos(d / 75) * 120 / 768;
         }},
        {"spiral", [](TileScene& s) { TileMoveSpiral(s, 0); },
         [&](const Tile& t, int time, double* x, double* y, int*) {
             if (time <= t.startTime) {
                 *x = 50;
                 *y = 30;
                 return;
             }
             const double dt = time - t.startTime;
             const double r0 = std::hypot(50 - 100, 30 - 60), a0 = std::atan2(30 - 60, 50 - 100);
             const double r = r0 + dt / 2, a = std::fmod(dt / 100 + a0, twoPi);
             *x = 100 + std::cos(a) * r;
             *y = 60 + std::sin(a) * r;
         }},
        {"spiral backwards", [](TileScene& s) { TileMoveSpiral(s, 300); },
         [&](const Tile& t, int time, double* x, double* y, int*) {
             const int u = 300 - time;
             if (u <= t.startTime) {
                 *x = 50;
                 *y = 30;
                 return;
             }
             const double dt = u - t.startTime;
             const double r0 = std::hypot(50 - 100, 30 - 60), a0 = std::atan2(30 - 60, 50 - 100);
             const double r = r0 + dt / 2, a = std::fmod(dt / 100 + a0, twoPi);
             *x = 100 + std::cos(a) * r;
             *y = 60 + std::sin(a) * r;
         }},
        {"spiral in", [](TileScene& s) { TileMoveSpiralIn(s); },
         [&](const Tile& t, int time, double* x, double* y, int* depth) {
             if (time <= t.startTime) {
                 *x = 50;
                 *y = 30;
                 *depth = 1000;
                 return;
             }
             const double dt = time - t.startTime;
             const double cx = 100 - 10, cy = 60 - 6;
             const double r0 = std::hypot(50 - cx, 30 - cy), a0 = std::atan2(30 - cy, 50 - cx);
             const double r = std::max(0.0, r0 - dt / 2), a = std::fmod(dt * r0 / 4000 + a0, twoPi);
             *x = cx + std::cos(a) * r;
             *y = cy + std::sin(a) * r;
             *depth = static_cast<int>(dt * dt / 100 + 1000);
         }},
        {"cork right", [](TileScene& s) { TileMoveCork(s, false, 1); },
         [&](const Tile& t, int time, double* x, double* y, int* depth) { cork(t, time, false, 1, x, y, depth); }},
        {"cork up", [](TileScene& s) { TileMoveCork(s, true, -1); },
         [&](const Tile& t, int time, double* x, double* y, int* depth) { cork(t, time, true, -1, x, y, depth); }},
        {"zoom out", [](TileScene& s) { TileMoveZoomOut(s); },
         [&](const Tile& t, int time, double* x, double* y, int* depth) {
             const double dt = std::max(0, time - t.startTime);
             const int d = static_cast<int>(1000 + dt * dt / 25);
             *depth = d;
             *x = 90 - (90 - 50) * 1000.0 / d;
             *y = 54 - (54 - 30) * 1000.0 / d;
         }},
        {"zoom in", [](TileScene& s) { TileMoveZoomIn(s); },
         [&](const Tile& t, int time, double* x, double* y, int* depth) {
             const double dt = std::max(0, time - t.startTime);
             const int d = std::max(1000, static_cast<int>(51000 - dt * dt / 25));
             *depth = d;
             *x = 90 - 1000.0 * (90 - 50) / d;
             *y = 54 - 1000.0 * (54 - 30) / d;
         }},
    };
    for (const Case& c : cases) {
        TileScene s = Scene(W, H);
        TileAdd(s, TileNew(0, 50, 30, 20, 12));
        s.tiles[0].startTime = 40;
        c.build(s);
        const Tile start = s.tiles[0];
        for (int t : {0, 39, 40, 41, 100, 250, 400, 790, 1200, 2000}) {
            double x = 0, y = 0;
            int depth = 1000;
            c.want(start, t, &x, &y, &depth);
            std::int32_t gx, gy, gw, gh;
            TileAt(s, s.tiles[0], t, &gx, &gy, &gw, &gh);
            EXPECT_EQ(gx, static_cast<int>(x)) << c.name << " t " << t;
            EXPECT_EQ(gy, static_cast<int>(y)) << c.name << " t " << t;
            EXPECT_EQ(s.tiles[0].depth, depth) << c.name << " t " << t;
        }
    }
}

TEST(TileSizes, FollowTheirFormulas) {
    struct Case {
        const char* name;
        void (*build)(TileScene&);
        int depth;  // set on the tile before evaluating
        int t;
        int w, h;
    } cases[] = {
        {"fixed", [](TileScene& s) { TileSizeFixed(s); }, 1000, 500, 40, 30},
        {"shrink before start", [](TileScene& s) { TileSizeShrinkBy(s, 1000); }, 1000, 99, 40, 30},
        {"shrink on the way", [](TileScene& s) { TileSizeShrinkBy(s, 1000); }, 1000, 560, 19, 14},
        {"shrink at the end", [](TileScene& s) { TileSizeShrinkBy(s, 1000); }, 1000, 1000, 0, 0},
        {"shrink after the end", [](TileScene& s) { TileSizeShrinkBy(s, 1000); }, 1000, 5000, 0, 0},
        {"shrink ending before the start", [](TileScene& s) { TileSizeShrinkBy(s, 50); }, 1000, 101, 0, 0},
        // 0.2 px/ms in width, 0.15 in height, from the start time 100.
        {"grow from start", [](TileScene& s) { TileSizeGrowFrom(s, 0, 0, 0.2, TileGrowBegin::AtStart); }, 1000, 150, 10,
         7},
        {"grow from start, full", [](TileScene& s) { TileSizeGrowFrom(s, 0, 0, 0.2, TileGrowBegin::AtStart); }, 1000,
         400, 40, 30},
        {"grow from half the start", [](TileScene& s) { TileSizeGrowFrom(s, 0, 0, 0.04, TileGrowBegin::AtHalfStart); },
         1000, 100, 2, 1},
        {"grow from zero", [](TileScene& s) { TileSizeGrowFrom(s, 4, 2, 0.1, TileGrowBegin::AtZero); }, 1000, 200, 24,
         17},
        // q = trunc((1100 - 100) x 0.6) = 600: 40 / 600 and 30 / 600 px/ms.
        {"grow in", [](TileScene& s) { TileSizeGrowIn(s, 1100); }, 1000, 400, 20, 15},
        {"grow in, full", [](TileScene& s) { TileSizeGrowIn(s, 1100); }, 1000, 900, 40, 30},
        // Ending at or before the start: whole 1 ms after it, no division by zero.
        {"grow in ending at the start", [](TileScene& s) { TileSizeGrowIn(s, 100); }, 1000, 100, 0, 0},
        {"grow in ending at the start, after", [](TileScene& s) { TileSizeGrowIn(s, 100); }, 1000, 101, 40, 30},
        {"grow in ending before the start", [](TileScene& s) { TileSizeGrowIn(s, 50); }, 1000, 101, 40, 30},
        {"depth before start", [](TileScene& s) { TileSizeDepth(s); }, 4000, 50, 40, 30},
        {"depth", [](TileScene& s) { TileSizeDepth(s); }, 4000, 150, 10, 7},
        {"depth, at most the own size", [](TileScene& s) { TileSizeDepth(s); }, 500, 150, 40, 30},
        {"depth, under 3 pixels nothing", [](TileScene& s) { TileSizeDepth(s); }, 12000, 150, 3, 0},
        {"depth in, old tile near its start", [](TileScene& s) { TileSizeDepthIn(s); }, 4000, 104, 40, 30},
        {"depth in, old tile", [](TileScene& s) { TileSizeDepthIn(s); }, 4000, 105, 10, 7},
    };
    for (const Case& c : cases) {
        TileScene s = Scene(200, 120);
        TileAdd(s, TileNew(0, 10, 10, 40, 30));
        s.tiles[0].startTime = 100;
        c.build(s);
        s.tiles[0].depth = c.depth;
        std::int32_t w, h;
        s.tiles[0].size(s.tiles[0], c.t, &w, &h);
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
    }
    // A tile smaller than 3 pixels still shows at its natural depth.
    TileScene tiny = Scene(200, 120);
    TileAdd(tiny, TileNew(1, 10, 10, 2, 1));
    for (void (*size)(TileScene&) : {&TileSizeDepth, &TileSizeDepthIn}) {
        size(tiny);
        std::int32_t w, h;
        tiny.tiles[0].size(tiny.tiles[0], 50, &w, &h);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        tiny.tiles[0].depth = 1500;
        tiny.tiles[0].size(tiny.tiles[0], 50, &w, &h);
        EXPECT_EQ(w + h, 0);
        tiny.tiles[0].depth = 1000;
    }
    // A new-picture tile is not there before its start.
    TileScene s = Scene(200, 120);
    TileAdd(s, TileNew(1, 10, 10, 40, 30));
    s.tiles[0].startTime = 100;
    TileSizeDepthIn(s);
    std::int32_t w, h;
    s.tiles[0].size(s.tiles[0], 99, &w, &h);
    EXPECT_EQ(w + h, 0);
    s.tiles[0].depth = 1000;
    s.tiles[0].size(s.tiles[0], 100, &w, &h);
    EXPECT_EQ(w, 40);
}

// The first whole millisecond at which a predicate holds, searched one by one.
template <typename P>
int FirstTime(P done) {
    for (int t = 1; t < 15000; ++t)
        if (done(t)) return t;
    return 15000;
}

TEST(TileEndTimes, LastArrivalFirstAllGoneAndTheLimit) {
    // Bars falling from above their place, starting 50 ms apart: the last
    // arrival is that of the bar that starts last.
    TileScene fall = Scene(64, 40);
    for (int i = 0; i < 4; ++i) {
        Tile t = TileNew(1, 0, 30 - 10 * i, 64, 10);
        t.startY = -10;
        t.startTime = 50 * i;
        TileAdd(fall, t);
    }
    TileMoveLine(fall, 0, 10, 40, 750);
    const double k = 40.0 / 2812500;
    auto arrived = [&](int i, int t) {
        const double dt = std::max(0, t - 50 * i);
        return -10 + 5 * dt * dt * k >= 30 - 10 * i;
    };
    int want = 0;
    for (int i = 0; i < 4; ++i) want = std::max(want, FirstTime([&](int t) { return arrived(i, t); }));
    EXPECT_EQ(TileEndTime(fall), want);

    // Old tiles shrinking to nothing by different ends: all gone at the latest.
    TileScene gone = Scene(64, 40);
    TileGridCells(gone, 70, 0, 24, 18, 0);
    TileStartAll(gone, 10);
    TileSizeShrinkBy(gone, 750);
    // 2 x 2 cells of 32 x 20, both sides under one pixel from 727 ms on.
    ASSERT_EQ(gone.tiles.size(), 4u);
    const int shrunk = FirstTime([](int t) {
        const double dt = t - 10;
        return static_cast<int>(dt * (-32 / 740.0) + 32) == 0 && static_cast<int>(dt * (-20 / 740.0) + 20) == 0;
    });
    EXPECT_EQ(shrunk, 727);
    EXPECT_EQ(TileEndTimeAll(gone), shrunk);

    // Old tiles that never move or shrink never go: the scene ends at the limit.
    TileScene still = Scene(64, 40);
    TileGridCells(still, 70, 0, 24, 18, 0);
    EXPECT_EQ(TileEndTimeAll(still), 15000);
    // New tiles already at rest are done from the first millisecond.
    TileScene rest = Scene(64, 40);
    TileGridCells(rest, 70, 1, 24, 18, 0);
    EXPECT_EQ(TileEndTime(rest), 1);
}

TEST(TilePieces, CentredCutAndDropped) {
    TileScene s = Scene(100, 80);
    TileAdd(s, TileNew(0, 0, 0, 20, 10));
    struct Case {
        int x, y, w, h;           // the tile's box and size at the time
        bool shows;
        TilePiece want;
    } cases[] = {
        {30, 40, 20, 10, true, {0, 30, 40, 20, 10, 0, 0, false}},
        {30, 40, 11, 5, true, {0, 34, 42, 11, 5, 4, 2, false}},     // centred: (20 - 11) >> 1, (10 - 5) >> 1
        {-5, -3, 20, 10, true, {0, 0, 0, 15, 7, 5, 3, false}},      // cut at the left and the top
        {90, 75, 20, 10, true, {0, 90, 75, 10, 5, 0, 0, false}},    // limited at the right and the bottom
        {-20, 10, 20, 10, false, {}},                               // wholly left of the picture
        {100, 10, 20, 10, false, {}},
        {30, 40, 0, 10, false, {}},
    };
    for (const Case& c : cases) {
        Tile& t = s.tiles[0];
        t.startX = c.x;
        t.startY = c.y;
        TileSizeGrowFrom(s, c.w, c.h, 0, TileGrowBegin::AtZero);  // that size all the time
        TilePiece p;
        ASSERT_EQ(TilePieceAt(s, 0, 10, &p), c.shows) << c.x << "," << c.y;
        if (!c.shows) continue;
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.w, c.want.w);
        EXPECT_EQ(p.h, c.want.h);
        EXPECT_EQ(p.sx, c.want.sx);
        EXPECT_EQ(p.sy, c.want.sy);
    }
}

// Owner of every pixel of a w x h grid: -1 none, else the listed piece's
// tile; false when two pieces overlap or a piece's offsets do not match.
bool Paint(const TileList& list, int w, int h, std::vector<int>* owner) {
    owner->assign(static_cast<std::size_t>(w) * h, -1);
    for (const TilePiece& p : list)
        for (int y = p.y; y < p.y + p.h; ++y)
            for (int x = p.x; x < p.x + p.w; ++x) {
                int& o = (*owner)[y * w + x];
                if (o != -1) return false;
                o = p.tile;
            }
    return true;
}

TEST(TileListInsert, LaterPiecesCoverEarlierOnesWithoutOverlap) {
    const int W = 48, H = 40;
    Lcg lcg{99};
    for (int round = 0; round < 30; ++round) {
        TileList list;
        std::vector<int> painted(W * H, -1);
        // Origins of each tile, so the pieces' offsets can be checked.
        std::vector<std::pair<int, int>> origin;
        for (int i = 0; i < 12; ++i) {
            TilePiece p;
            p.tile = i;
            p.x = lcg.Next() % 40;
            p.y = lcg.Next() % 32;
            p.w = 1 + lcg.Next() % (W - p.x);
            p.h = 1 + lcg.Next() % (H - p.y);
            p.sx = lcg.Next() % 5;
            p.sy = lcg.Next() % 5;
            origin.emplace_back(p.x - p.sx, p.y - p.sy);
            TileListInsert(list, p);
            for (int y = p.y; y < p.y + p.h; ++y)
                for (int x = p.x; x < p.x + p.w; ++x) painted[y * W + x] = i;
        }
        std::vector<int> owner;
        ASSERT_TRUE(Paint(list, W, H, &owner)) << "round " << round;
        ASSERT_EQ(owner, painted) << "round " << round;
        for (const TilePiece& p : list) {
            EXPECT_EQ(p.x - p.sx, origin[p.tile].first);
            EXPECT_EQ(p.y - p.sy, origin[p.tile].second);
        }
    }
}

TEST(TileListInsert, SameTileAtTheSamePlaceLeavesTheSharedAreaOut) {
    TilePiece shown{3, 10, 10, 20, 20, 0, 0, true};
    struct Case {
        TilePiece piece;
        int listedArea;    // of the pieces left in the list
        int newArea;       // of those that are not static
    } cases[] = {
        {{3, 10, 10, 20, 20, 0, 0, false}, 0, 0},          // unchanged: nothing to draw
        {{3, 15, 15, 10, 10, 5, 5, false}, 300, 0},        // shrunk in place: only the rim to clear
        {{3, 5, 5, 30, 30, -5, -5, false}, 900 - 400, 500},  // grown in place: only the new rim to draw
        {{3, 15, 10, 20, 20, 0, 0, false}, 500, 400},      // moved: drawn whole, the old place cleared
        {{4, 10, 10, 20, 20, 0, 0, false}, 400, 400},      // another tile: drawn whole
    };
    for (const Case& c : cases) {
        TileList list{shown};
        TileListInsert(list, c.piece);
        std::vector<int> owner;
        ASSERT_TRUE(Paint(list, 64, 64, &owner));
        int listed = 0, fresh = 0;
        for (const TilePiece& p : list) {
            listed += p.w * p.h;
            if (!p.isStatic) fresh += p.w * p.h;
        }
        EXPECT_EQ(listed, c.listedArea) << c.piece.x << " " << c.piece.tile;
        EXPECT_EQ(fresh, c.newArea) << c.piece.x << " " << c.piece.tile;
    }
}

}  // namespace
