#include "transitions/tile/tile_scene.h"

#include <algorithm>
#include <cmath>

#include "host/kernel/crt.h"

namespace {

constexpr double kTwoPi = 6.283184;
constexpr std::int32_t kZoomInDepth = 51000;

// Whole pixels, truncated towards zero; values beyond the 32-bit range (a
// tile flung far away) stay at its edge.
std::int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2.0e9, 2.0e9));
}

double Travel(const TilePath& p, double dt) { return p.speed * dt + p.acceleration * dt * dt / 2; }

// From `from` by `step` (>= 0) towards `to`, stopping there.
std::int32_t Toward(std::int32_t from, std::int32_t to, double step) {
    if (to >= from) return Trunc(std::min<double>(to, from + step));
    return Trunc(std::max<double>(to, from - step));
}

void AtStart(Tile& tile, std::int32_t* x, std::int32_t* y) {
    *x = tile.startX;
    *y = tile.startY;
}

// Before (or at) the start: the start position at the start depth.
bool Waiting(Tile& tile, bool waiting, std::int32_t* x, std::int32_t* y) {
    if (!waiting) return false;
    tile.depth = tile.startDepth;
    AtStart(tile, x, y);
    return true;
}

void LineOp(const TileScene&, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    if (t < tile.startTime) return AtStart(tile, x, y);
    const double s = Travel(tile.path, t - tile.startTime) * tile.path.scale;
    *x = Toward(tile.startX, tile.endX, s * tile.path.cosine);
    *y = Toward(tile.startY, tile.endY, s * tile.path.sine);
}

void AwayOp(const TileScene&, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    if (t < tile.startTime) return AtStart(tile, x, y);
    const double s = Travel(tile.path, t - tile.startTime) * tile.path.scale;
    *x = Trunc(tile.startX + s * tile.path.cosine);
    *y = Trunc(tile.startY + s * tile.path.sine);
}

void TwirlOp(const TileScene& scene, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    if (t <= tile.startTime) return AtStart(tile, x, y);
    const double d = t - tile.startTime;
    *x = Trunc(tile.startX + d * std::sin(d / 75) * scene.width / 1024);
    *y = Trunc(tile.startY + d * std::cos(d / 75) * scene.height / 768);
}

void SpiralOp(const TileScene&, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    const TilePath& p = tile.path;
    const std::int32_t u = p.reverseTime > 0 ? p.reverseTime - t : t;
    if (u <= tile.startTime) return AtStart(tile, x, y);
    const double dt = u - tile.startTime;
    const double r = p.radius + dt / 2;
    const double angle = std::fmod(dt / p.period + p.angle, kTwoPi);
    *x = Trunc(p.centreX + std::cos(angle) * r);
    *y = Trunc(p.centreY + std::sin(angle) * r);
}

void SpiralInOp(const TileScene&, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    const TilePath& p = tile.path;
    if (Waiting(tile, t <= tile.startTime, x, y)) return;
    const double dt = t - tile.startTime;
    const double r = std::max(0.0, p.radius - dt / 2);
    const double angle = std::fmod(dt * p.radius / p.period + p.angle, kTwoPi);
    *x = Trunc(p.centreX + std::cos(angle) * r);
    *y = Trunc(p.centreY + std::sin(angle) * r);
    tile.depth = Trunc(dt * dt / 100 + kTileDepthUnit);
}

void CorkOp(const TileScene&, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    const TilePath& p = tile.path;
    if (Waiting(tile, t <= tile.startTime, x, y)) return;
    const double dt = t - tile.startTime;
    const double r = dt / 2 + p.radius;
    const double angle = std::fmod(dt / p.period + p.angle, kTwoPi);
    tile.depth = std::max(1, Trunc(std::max(r, 0.0) + tile.startDepth));
    const double s = Travel(p, dt) * p.scale;
    if (p.vertical) {
        *x = Trunc(p.centreX + std::cos(angle) * r);
        *y = Trunc(tile.startY + s);
    } else {
        *x = Trunc(tile.startX + s);
        *y = Trunc(p.centreY + std::sin(angle) * r);
    }
}

// Towards the centre as the depth grows (1000 / depth of the way out).
void Perspective(const Tile& tile, std::int32_t* x, std::int32_t* y) {
    const TilePath& p = tile.path;
    *x = Trunc(p.centreX - (p.centreX - tile.startX) * kTileDepthUnit / tile.depth);
    *y = Trunc(p.centreY - (p.centreY - tile.startY) * kTileDepthUnit / tile.depth);
}

void ZoomOutOp(const TileScene&, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    if (Waiting(tile, t < tile.startTime, x, y)) return;
    const double dt = t - tile.startTime;
    tile.depth = Trunc(kTileDepthUnit + dt * dt / 25);
    Perspective(tile, x, y);
}

void ZoomInOp(const TileScene&, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y) {
    if (t < tile.startTime) {
        tile.depth = tile.startDepth;
    } else {
        const double dt = t - tile.startTime;
        tile.depth = std::max(tile.endDepth, Trunc(tile.startDepth - dt * dt / 25));
    }
    Perspective(tile, x, y);
}

void FixedSize(const Tile& tile, std::int32_t, std::int32_t* w, std::int32_t* h) {
    *w = tile.w;
    *h = tile.h;
}

double Linear(double rate, double begin, double end, double elapsed) {
    const double v = elapsed * rate + begin;
    return rate >= 0 ? std::min(v, end) : std::max(v, end);
}

void LinearSize(const Tile& tile, std::int32_t t, std::int32_t* w, std::int32_t* h) {
    if (t < tile.startTime) return FixedSize(tile, t, w, h);
    const TileSizing& s = tile.sizing;
    *w = Trunc(Linear(s.rateW, s.beginW, s.endW, t - s.beginTime));
    *h = Trunc(Linear(s.rateH, s.beginH, s.endH, t - s.beginTime));
}

// The own size seen at the tile's depth; under 3 pixels nothing, unless the
// tile is that small itself (it must still show at its natural depth).
std::int32_t AtDepth(std::int32_t size, std::int32_t depth) {
    const std::int32_t v = static_cast<std::int32_t>(std::int64_t{size} * kTileDepthUnit / std::max(1, depth));
    return v < 3 && v < size ? 0 : v;
}

void DepthSize(const Tile& tile, std::int32_t t, std::int32_t* w, std::int32_t* h) {
    if (t < tile.startTime) return FixedSize(tile, t, w, h);
    *w = std::min(tile.w, AtDepth(tile.w, tile.depth));
    *h = std::min(tile.h, AtDepth(tile.h, tile.depth));
}

// Old-picture tiles keep their size until 5 ms after their start; new ones
// are not there before it.
void DepthInSize(const Tile& tile, std::int32_t t, std::int32_t* w, std::int32_t* h) {
    if (tile.source == 0 && t - tile.startTime < 5) return FixedSize(tile, t, w, h);
    if (t < tile.startTime) {
        *w = *h = 0;
        return;
    }
    *w = AtDepth(tile.w, tile.depth);
    *h = AtDepth(tile.h, tile.depth);
}

// Appends a grid of columns x rows cells; the remainders are spread one
// pixel each over the middle columns and rows.
void AddGrid(TileScene& scene, std::int32_t source, std::int32_t columns, std::int32_t rows) {
    const std::int32_t cw = scene.width / columns, ch = scene.height / rows;
    const std::int32_t wideFrom = (columns - scene.width % columns) / 2, wideCount = scene.width % columns;
    const std::int32_t tallFrom = (rows - scene.height % rows) / 2, tallCount = scene.height % rows;
    std::int32_t y = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t h = ch + (r >= tallFrom && r < tallFrom + tallCount ? 1 : 0);
        std::int32_t x = 0;
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::int32_t w = cw + (c >= wideFrom && c < wideFrom + wideCount ? 1 : 0);
            TileAdd(scene, TileNew(source, x, y, w, h));
            x += w;
        }
        y += h;
    }
}

double CentreDistance(const TileScene& scene, const Tile& tile) {
    const double dx = scene.width / 2 - tile.w / 2 - tile.startX;
    const double dy = static_cast<double>(scene.height / 2 - tile.h / 2 - tile.startY) * scene.width / scene.height;
    return std::sqrt(dx * dx + dy * dy);
}

// Column and row of a tile in units of the first tile's size, and the
// numbers of columns and rows in those units.
struct GridPlace {
    std::int32_t col, row, cols, rows;
};

GridPlace PlaceOf(const TileScene& scene, const Tile& tile) {
    const Tile& first = scene.tiles.front();
    return {tile.x / first.w, tile.y / first.h, scene.width / first.w, scene.height / first.h};
}

void SetCircling(Tile& tile, double centreX, double centreY, double period, TilePositionOp op) {
    TilePath& p = tile.path;
    p.centreX = centreX;
    p.centreY = centreY;
    p.radius = std::hypot(tile.startX - centreX, tile.startY - centreY);
    p.angle = std::atan2(tile.startY - centreY, tile.startX - centreX);
    p.period = period;
    tile.position = op;
}

void SetHeading(Tile& tile, std::int32_t speed, std::int32_t acceleration, double angle, double scale,
                TilePositionOp op) {
    tile.path.speed = speed;
    tile.path.acceleration = acceleration;
    tile.path.cosine = std::cos(angle);
    tile.path.sine = std::sin(angle);
    tile.path.scale = scale;
    tile.position = op;
}

void SetSizing(Tile& tile, const TileSizing& sizing) {
    tile.sizing = sizing;
    tile.size = &LinearSize;
}

}  // namespace

Tile TileNew(std::int32_t source, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    Tile tile;
    tile.source = source;
    tile.x = tile.startX = tile.endX = x;
    tile.y = tile.startY = tile.endY = y;
    tile.w = w;
    tile.h = h;
    return tile;
}

void TileAdd(TileScene& scene, const Tile& tile) {
    scene.tiles.push_back(tile);
    (tile.source ? scene.showsNew : scene.showsOld) = true;
}

double TileScale(double distance, double speed, double acceleration, double time) {
    const double travel = acceleration * time * time / 2 + speed * time;
    return travel != 0 ? distance / travel : 0;
}

void TileAt(const TileScene& scene, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y, std::int32_t* w,
            std::int32_t* h) {
    if (tile.position) {
        tile.position(scene, tile, t, x, y);
    } else {
        AtStart(tile, x, y);
    }
    (tile.size ? tile.size : &FixedSize)(tile, t, w, h);
}

bool TileIsDone(const TileScene& scene, Tile& tile, std::int32_t t) {
    std::int32_t x, y, w, h;
    TileAt(scene, tile, t, &x, &y, &w, &h);
    if (tile.source) return x == tile.endX && y == tile.endY && w == tile.w && h == tile.h;
    return (w == 0 && h == 0) || x + tile.w <= 0 || y + tile.h <= 0 || x >= scene.width || y >= scene.height;
}

namespace {

template <typename Done>
std::int32_t FirstDoneTime(Done done) {
    std::int32_t lo = 0, hi = kTileSceneLimit;
    while (lo + 1 < hi) {
        const std::int32_t mid = (lo + hi) / 2;
        (done(mid) ? hi : lo) = mid;
    }
    return hi;
}

}  // namespace

std::int32_t TileEndTime(TileScene& scene) {
    std::int32_t end = 0;
    for (Tile& tile : scene.tiles)
        end = std::max(end, FirstDoneTime([&](std::int32_t t) { return TileIsDone(scene, tile, t); }));
    return end;
}

std::int32_t TileEndTimeAll(TileScene& scene) {
    return FirstDoneTime([&](std::int32_t t) {
        for (Tile& tile : scene.tiles)
            if (!TileIsDone(scene, tile, t)) return false;
        return true;
    });
}

void TileGridCells(TileScene& scene, std::int32_t n, std::int32_t source, std::int32_t minW, std::int32_t minH,
                   double factor) {
    const std::int32_t W = scene.width, H = scene.height;
    if (W < 1 || H < 1 || n < 1) return;
    const double g = std::sqrt(static_cast<double>(W) * H / n);
    std::int32_t rows = Trunc(H / g), columns = Trunc(W / g);
    if (factor > 0) {
        rows = Trunc(rows * factor);
        columns = Trunc(columns * factor);
    }
    if (rows < 1 || columns < 1 || W / columns < minW || H / rows < minH) {
        // Cells of at least minW x minH that still cover the whole picture.
        columns = std::max(1, W / std::max(1, minW));
        rows = std::max(1, H / std::max(1, minH));
    }
    AddGrid(scene, source, columns, rows);
}

void TileGridBars(TileScene& scene, std::int32_t cellW, std::int32_t cellH, std::int32_t source, bool odd,
                  bool even, std::int32_t minColumns, std::int32_t minRows) {
    if (scene.width < 1 || scene.height < 1 || cellW < 1 || cellH < 1) return;
    std::int32_t columns = scene.width / cellW, rows = scene.height / cellH;
    if (columns < minColumns || rows < minRows) {
        columns = minColumns;
        rows = minRows;
    }
    if (odd) {
        columns |= 1;
        rows |= 1;
    } else if (even) {
        columns += columns & 1;
        rows += rows & 1;
    }
    while (columns > 100 || rows > 80) {
        columns /= 2;
        rows /= 2;
    }
    AddGrid(scene, source, std::clamp(columns, 1, scene.width), std::clamp(rows, 1, scene.height));
}

void TileGridRandom(TileScene& scene, std::int32_t minW, std::int32_t minH, std::int32_t source) {
    const std::int32_t W = scene.width, H = scene.height;
    if (W < 1 || H < 1 || minW < 1 || minH < 1) return;
    struct Piece {
        std::int32_t x, y, w, h;
    };
    const std::size_t wanted = std::size_t(std::max(1, W / minW)) * std::size_t(std::max(1, H / minH));
    std::vector<Piece> pieces{Piece{0, 0, W, H}};
    // A pass that finds no piece left to split ends the splitting: pieces
    // of one pixel cannot be split further.
    for (bool splittable = true; pieces.size() < wanted && splittable;) {
        splittable = false;
        for (std::size_t i = 0, n = pieces.size(); i < n && pieces.size() < wanted; ++i) {
            Piece& p = pieces[i];
            if ((p.w <= minW && p.h <= minH) || std::max(p.w, p.h) < 2) continue;
            splittable = true;
            if (crt::rand() % 2 == 0) continue;
            const std::int32_t size = std::max(p.w, p.h);
            const std::int32_t at = std::clamp(size / 2 - 40 + crt::rand() % 80, 1, size - 1);
            Piece second = p;
            if (p.w >= p.h) {
                p.w = at;
                second.x += at;
                second.w -= at;
            } else {
                p.h = at;
                second.y += at;
                second.h -= at;
            }
            pieces.push_back(second);
        }
    }
    for (const Piece& p : pieces) TileAdd(scene, TileNew(source, p.x, p.y, p.w, p.h));
}

void TileStartAll(TileScene& scene, std::int32_t value) {
    for (Tile& tile : scene.tiles) tile.startTime = value;
}

void TileStartByDistance(TileScene& scene, std::int32_t factor) {
    for (Tile& tile : scene.tiles) tile.startTime = factor * Trunc(0.1 * CentreDistance(scene, tile));
}

void TileStartByCloseness(TileScene& scene, std::int32_t factor) {
    for (Tile& tile : scene.tiles)
        tile.startTime = std::max(0, (100 - Trunc(0.1 * CentreDistance(scene, tile))) * factor);
}

void TileStartReverse(TileScene& scene, std::int32_t factor) {
    const auto count = static_cast<std::int32_t>(scene.tiles.size());
    for (std::int32_t i = 0; i < count; ++i) scene.tiles[i].startTime = (count - i) * factor;
}

void TileStartByColumnsFromRight(TileScene& scene, std::int32_t factor) {
    for (Tile& tile : scene.tiles) {
        const GridPlace g = PlaceOf(scene, tile);
        tile.startTime = factor * (g.row + g.cols * (g.cols - g.col));
    }
}

void TileStartByColumns(TileScene& scene, std::int32_t factor) {
    for (Tile& tile : scene.tiles) {
        const GridPlace g = PlaceOf(scene, tile);
        tile.startTime = factor * (g.row + g.cols * g.col);
    }
}

void TileStartByRowsFromBottom(TileScene& scene, std::int32_t modulus) {
    for (Tile& tile : scene.tiles) {
        const GridPlace g = PlaceOf(scene, tile);
        tile.startTime = g.rows - g.row + crt::rand() % modulus;
    }
}

void TileStartByColumnsRight(TileScene& scene, std::int32_t factor, std::int32_t modulus) {
    for (Tile& tile : scene.tiles) {
        const GridPlace g = PlaceOf(scene, tile);
        tile.startTime = std::max(10, factor * (g.cols - g.col) + crt::rand() % modulus);
    }
}

void TileStartByColumnsLeft(TileScene& scene, std::int32_t factor, std::int32_t modulus) {
    for (Tile& tile : scene.tiles) {
        const GridPlace g = PlaceOf(scene, tile);
        tile.startTime = std::max(10, factor * g.col + crt::rand() % modulus);
    }
}

void TileStartRandom(TileScene& scene, std::int32_t factor) {
    const auto count = static_cast<std::int32_t>(scene.tiles.size());
    for (Tile& tile : scene.tiles) tile.startTime = factor * (crt::rand() % count);
}

void TileStartDiagonal(TileScene& scene, TileDiagonal order) {
    for (Tile& tile : scene.tiles) {
        const GridPlace g = PlaceOf(scene, tile);
        switch (order) {
            case TileDiagonal::FromBottomRight: tile.startTime = g.rows + g.cols - g.row - g.col; break;
            case TileDiagonal::FromBottomLeft: tile.startTime = g.rows + g.col - g.row; break;
            case TileDiagonal::FromTopLeft: tile.startTime = g.row + g.col; break;
            case TileDiagonal::FromTopRight: tile.startTime = g.cols + g.row - g.col; break;
        }
    }
}

void TileStartOffCorner(TileScene& scene, TileCorner corner) {
    const bool left = corner == TileCorner::TopLeft || corner == TileCorner::BottomLeft;
    const bool top = corner == TileCorner::TopLeft || corner == TileCorner::TopRight;
    for (Tile& tile : scene.tiles) {
        tile.startX = left ? -tile.w : scene.width;
        tile.startY = top ? -tile.h : scene.height;
    }
}

void TileStartAboveMirrored(TileScene& scene) {
    for (Tile& tile : scene.tiles) {
        tile.startX = scene.width - tile.x;
        tile.startY = -tile.h;
    }
}

void TileStartAbove(TileScene& scene) {
    for (Tile& tile : scene.tiles) {
        tile.startX = tile.x;
        tile.startY = -tile.h;
    }
}

void TileAwayFromCentre(TileScene& scene) {
    const double cx = scene.width / 2.0, cy = scene.height / 2.0;
    for (Tile& tile : scene.tiles) {
        const double dx = tile.x + tile.w / 2.0 - cx, dy = tile.y + tile.h / 2.0 - cy;
        // The multiple of (dx, dy) that takes the tile past the far edge, per axis.
        const double far = 1e300;
        const double kx = dx > 0 ? (scene.width - tile.x) / dx : dx < 0 ? (tile.x + tile.w) / -dx : far;
        const double ky = dy > 0 ? (scene.height - tile.y) / dy : dy < 0 ? (tile.y + tile.h) / -dy : far;
        const double k = std::min(kx, ky);
        if (k >= far) continue;  // a tile centred on the picture's centre has no way out
        tile.endX = tile.x + Trunc(dx * (1 + k));
        tile.endY = tile.y + Trunc(dy * (1 + k));
    }
}

void TileMoveLine(TileScene& scene, std::int32_t speed, std::int32_t acceleration, double distance, double time) {
    const double scale = TileScale(distance, speed, acceleration, time);
    for (Tile& tile : scene.tiles) {
        const double angle = std::atan2(std::abs(tile.endY - tile.startY), std::abs(tile.endX - tile.startX));
        SetHeading(tile, speed, acceleration, angle, scale, &LineOp);
    }
}

void TileMoveToCentre(TileScene& scene, std::int32_t speed, std::int32_t acceleration) {
    for (Tile& tile : scene.tiles) {
        tile.endX = (scene.width - tile.w) / 2;
        tile.endY = (scene.height - tile.h) / 2;
    }
    TileMoveLine(scene, speed, acceleration, scene.height, 750);
}

void TileMoveAway(TileScene& scene, std::int32_t speed, std::int32_t acceleration, std::int32_t spread) {
    const double scale = TileScale(scene.height, speed, acceleration, 750);
    for (Tile& tile : scene.tiles) {
        double dx = tile.startX + tile.w / 2.0 - scene.width / 2.0;
        double dy = tile.startY + tile.h / 2.0 - scene.height / 2.0;
        if (dx == 0 && dy == 0) dy = -1;  // the tile at the centre goes up
        double angle = std::atan2(dy, dx);
        if (spread > 0) angle += (crt::rand() % spread - spread / 2) * 0.1;
        SetHeading(tile, speed, acceleration, angle, scale, &AwayOp);
    }
}

void TileMoveTwirl(TileScene& scene) {
    for (Tile& tile : scene.tiles) tile.position = &TwirlOp;
}

void TileMoveSpiral(TileScene& scene, std::int32_t reverseTime) {
    const double period = scene.width >= 640 ? scene.width / 8 : 100;
    for (Tile& tile : scene.tiles) {
        SetCircling(tile, scene.width / 2, scene.height / 2, period, &SpiralOp);
        tile.path.reverseTime = reverseTime;
    }
}

void TileMoveSpiralIn(TileScene& scene) {
    const double period = scene.width >= 640 ? scene.width * 50.0 : scene.width * 20.0;
    for (Tile& tile : scene.tiles)
        SetCircling(tile, scene.width / 2 - tile.w / 2, scene.height / 2 - tile.h / 2, period, &SpiralInOp);
}

void TileMoveCork(TileScene& scene, bool vertical, std::int32_t sign) {
    const double period = scene.width >= 640 ? scene.width / 16 : 100;
    const double scale = sign * TileScale(scene.height, 0, 5, 750);
    for (Tile& tile : scene.tiles) {
        SetCircling(tile, scene.width / 2, scene.height / 2, period, &CorkOp);
        tile.path.speed = 0;
        tile.path.acceleration = 10;
        tile.path.scale = scale;
        tile.path.vertical = vertical;
    }
}

void TileMoveZoomOut(TileScene& scene) {
    for (Tile& tile : scene.tiles) {
        tile.path.centreX = (scene.width - tile.w) / 2;
        tile.path.centreY = (scene.height - tile.h) / 2;
        tile.position = &ZoomOutOp;
    }
}

void TileMoveZoomIn(TileScene& scene) {
    TileMoveZoomOut(scene);
    for (Tile& tile : scene.tiles) {
        tile.startDepth = tile.depth = kZoomInDepth;
        tile.endDepth = kTileDepthUnit;
        tile.position = &ZoomInOp;
    }
}

void TileSizeFixed(TileScene& scene) {
    for (Tile& tile : scene.tiles) tile.size = &FixedSize;
}

void TileSizeShrinkBy(TileScene& scene, std::int32_t endTime) {
    for (Tile& tile : scene.tiles) {
        // A tile starting at or after the end time vanishes within 1 ms.
        const double span = std::max(1, endTime - tile.startTime);
        SetSizing(tile, TileSizing{0, 0, -tile.w / span, -tile.h / span, double(tile.w), double(tile.h),
                                   double(tile.startTime)});
    }
}

void TileSizeGrowFrom(TileScene& scene, std::int32_t w0, std::int32_t h0, double rate, TileGrowBegin begin) {
    for (Tile& tile : scene.tiles) {
        const std::int32_t from = begin == TileGrowBegin::AtStart       ? tile.startTime
                                  : begin == TileGrowBegin::AtHalfStart ? tile.startTime / 2
                                                                        : 0;
        SetSizing(tile, TileSizing{double(tile.w), double(tile.h), rate, rate * tile.h / tile.w, double(w0),
                                   double(h0), double(from)});
    }
}

void TileSizeGrowIn(TileScene& scene, std::int32_t endTime) {
    for (Tile& tile : scene.tiles) {
        const double q = std::max(1, Trunc((endTime - tile.startTime) * 0.6));
        SetSizing(tile, TileSizing{double(tile.w), double(tile.h), tile.w / q, tile.h / q, 0, 0,
                                   double(tile.startTime)});
    }
}

void TileSizeDepth(TileScene& scene) {
    for (Tile& tile : scene.tiles) tile.size = &DepthSize;
}

void TileSizeDepthIn(TileScene& scene) {
    for (Tile& tile : scene.tiles) tile.size = &DepthInSize;
}
