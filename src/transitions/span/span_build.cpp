#include "transitions/span/span_build.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "display/devices/frame.h"

namespace {

struct Point {
    std::int32_t x, y;
};

bool FramesUsable(const Frame* from, const Frame* to) {
    return SpanFramesMatch(from, to) && from->bytesPerPixel == 4;
}

// An element of the given points, which come in ascending rows.
StepRunList* FromPoints(const std::vector<Point>& points, const Frame* from, const Frame* to, std::int32_t rows,
                        std::int32_t fill) {
    StepRunList* e = SpanNewRunList(static_cast<std::int32_t>(points.size()), rows);
    if (!e) return nullptr;
    std::fill(e->rowCounts, e->rowCounts + rows, WORD{0});
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        SpanEntry& entry = e->entries[i];
        entry.x = static_cast<WORD>(p.x);
        entry.newPixel = fill ? SpanFramePixel(to, p.x, p.y) : 0;
        entry.oldPixel = fill ? SpanFramePixel(from, p.x, p.y) : 0;
        e->rowCounts[p.y] += 1;
    }
    return e;
}

// Takes (x, y) when it lies in the picture and no element owns it yet.
void Claim(std::vector<Point>& points, DrawnMap* map, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= map->width || y >= map->height) return;
    BYTE& owned = map->bytes[static_cast<std::size_t>(y) * map->width + x];
    if (owned) return;
    owned = 1;
    points.push_back({x, y});
}

}  // namespace

StepRunList* SpanBuildColumn(std::int32_t x, std::int32_t firstRow, std::int32_t length, const Frame* from,
                             const Frame* to, std::int32_t rows, std::int32_t fill) {
    if (!FramesUsable(from, to)) return nullptr;
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(std::max(length, 0)));
    for (std::int32_t y = firstRow; y < firstRow + length; ++y) points.push_back({x, y});
    return FromPoints(points, from, to, rows, fill);
}

StepRunList* SpanBuildRow(std::int32_t firstX, std::int32_t row, std::int32_t length, const Frame* from,
                          const Frame* to, std::int32_t rows, std::int32_t fill) {
    if (!FramesUsable(from, to)) return nullptr;
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(std::max(length, 0)));
    for (std::int32_t x = firstX; x < firstX + length; ++x) points.push_back({x, row});
    return FromPoints(points, from, to, rows, fill);
}

StepRunList* SpanBuildRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                           const Frame* from, const Frame* to, std::int32_t rows, std::int32_t fill) {
    if (!FramesUsable(from, to)) return nullptr;
    const std::int32_t x0 = std::max(left, 0), x1 = std::min(left + width, from->width);
    const std::int32_t y0 = std::max(top, 0), y1 = std::min(top + height, from->height);
    std::vector<Point> points;
    if (x1 > x0 && y1 > y0) points.reserve(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0));
    for (std::int32_t y = y0; y < y1; ++y) {
        for (std::int32_t x = x0; x < x1; ++x) points.push_back({x, y});
    }
    return FromPoints(points, from, to, rows, fill);
}

StepRunList* SpanBuildLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const Frame* from,
                           const Frame* to, DrawnMap* map, std::int32_t rows, std::int32_t fill) {
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (!FramesUsable(from, to)) return nullptr;
    // Straight lines are row and column runs, clipped to the picture like
    // every other line (the runs themselves take in-picture ranges only).
    if (y0 == y1 || x0 == x1) {
        const std::int32_t left = std::max(std::min(x0, x1), 0), right = std::min(std::max(x0, x1), from->width - 1);
        const std::int32_t top = std::max(y0, 0), bottom = std::min(y1, from->height - 1);
        if (left > right || top > bottom) return SpanBuildRow(0, 0, 0, from, to, rows, fill);
        if (y0 == y1) return SpanBuildRow(left, y0, right - left + 1, from, to, rows, fill);
        return SpanBuildColumn(x0, top, bottom - top + 1, from, to, rows, fill);
    }
    const std::int32_t dx = std::abs(x1 - x0), dy = y1 - y0, sx = x1 > x0 ? 1 : -1;
    std::int32_t sum = 0, x = x0, y = y0;
    std::vector<Point> points;
    if (dx > dy) {
        for (;;) {
            Claim(points, map, x, y);
            if (x == x1) break;
            sum += dy;
            x += sx;
            if (sum >= dx) {
                y += 1;
                sum -= dx;
            }
        }
    } else {
        for (;;) {
            Claim(points, map, x, y);
            if (y == y1) break;
            y += 1;
            sum += dx;
            if (sum >= dy) {
                x += sx;
                sum -= dy;
            }
        }
    }
    return FromPoints(points, from, to, rows, fill);
}

namespace {

// The horizontal offsets a of a ring's pixels (cx - a, cx + a), row by row
// for the row offsets -r to r: the offsets of row k are at[start[k]] to
// at[start[k + 1] - 1], in the order the octant points give them.
struct RingRows {
    std::vector<std::int32_t> start, at;
};

// Claims the mirror images of a ring row by row from the top.
StepRunList* ClaimRows(const RingRows& offsets, std::int32_t cx, std::int32_t cy, std::int32_t r, const Frame* from,
                       const Frame* to, DrawnMap* map, std::int32_t rows, std::int32_t fill) {
    std::vector<Point> points;
    points.reserve(2 * offsets.at.size());
    for (std::int32_t dy = -r; dy <= r; ++dy) {
        const std::int32_t y = cy + dy;
        if (y < 0 || y >= map->height) continue;
        const std::size_t k = static_cast<std::size_t>(dy + r);
        for (std::int32_t i = offsets.start[k]; i < offsets.start[k + 1]; ++i) {
            const std::int32_t a = offsets.at[static_cast<std::size_t>(i)];
            Claim(points, map, cx - a, y);
            Claim(points, map, cx + a, y);
        }
    }
    return FromPoints(points, from, to, rows, fill);
}

}  // namespace

StepRunList* SpanBuildRing(std::int32_t cx, std::int32_t cy, std::int32_t radius, const Frame* from,
                           const Frame* to, DrawnMap* map, std::int32_t rows, std::int32_t fill) {
    if (!FramesUsable(from, to) || radius < 0) return nullptr;
    std::vector<Point> octant;
    std::int32_t i = 0, j = radius, d = 3 - 2 * radius;
    while (i < j) {
        octant.push_back({i, j});
        if (d < 0) {
            d += 4 * i + 6;
        } else {
            octant.push_back({i, j - 1});
            d += 4 * (i - j) + 10;
            j -= 1;
        }
        i += 1;
    }
    if (i == j) octant.push_back({i, j});
    // Each octant point (i, j) gives the rows +-j at offset i and +-i at
    // offset j: counted per row first, then placed in the same order.
    RingRows offsets;
    offsets.start.assign(static_cast<std::size_t>(2 * radius + 2), 0);
    auto each = [&](auto take) {
        for (const Point& p : octant) {
            for (std::int32_t dy : {-p.y, p.y}) take(dy + radius, p.x);
            for (std::int32_t dy : {-p.x, p.x}) take(dy + radius, p.y);
        }
    };
    each([&](std::int32_t k, std::int32_t) { ++offsets.start[static_cast<std::size_t>(k) + 1]; });
    for (std::size_t k = 1; k < offsets.start.size(); ++k) offsets.start[k] += offsets.start[k - 1];
    offsets.at.resize(static_cast<std::size_t>(offsets.start.back()));
    std::vector<std::int32_t> next(offsets.start.begin(), offsets.start.end() - 1);
    each([&](std::int32_t k, std::int32_t a) { offsets.at[static_cast<std::size_t>(next[static_cast<std::size_t>(k)]++)] = a; });
    return ClaimRows(offsets, cx, cy, radius, from, to, map, rows, fill);
}

StepRunList* SpanBuildEllipse(std::int32_t cx, std::int32_t cy, std::int32_t radiusX, std::int32_t radiusY,
                              const Frame* from, const Frame* to, DrawnMap* map, std::int32_t rows,
                              std::int32_t fill) {
    if (!FramesUsable(from, to)) return nullptr;
    if (radiusX <= 0 || radiusY <= 0) {
        // The centre alone, and nothing when it lies outside the picture.
        std::vector<Point> centre;
        if (cx >= 0 && cy >= 0 && cx < from->width && cy < rows) centre.push_back({cx, cy});
        return FromPoints(centre, from, to, rows, fill);
    }
    const std::int64_t a = radiusX, b = radiusY, a2 = a * a, b2 = b * b;
    auto F = [&](std::int64_t x, std::int64_t y) { return b2 * x * x + a2 * y * y - a2 * b2; };
    std::vector<Point> region1, region2;
    for (std::int64_t x = a, y = 0;;) {
        region1.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (F(x, y + 1) + F(x - 1, y + 1) > 0) {
            region1.push_back({static_cast<std::int32_t>(x - 1), static_cast<std::int32_t>(y)});
            x -= 1;
        }
        y += 1;
        if (2 * a2 * y > 2 * b2 * x) break;
    }
    for (std::int64_t x = 0, y = b;;) {
        region2.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (F(x + 1, y) + F(x + 1, y - 1) > 0) {
            region2.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y - 1)});
            y -= 1;
        }
        x += 1;
        if (2 * b2 * x > 2 * a2 * y) break;
    }
    // Rows from the top: region 2 upper, region 1 upper in reverse, region 1
    // lower, region 2 lower in reverse; left image before right on a row.
    std::vector<Point> points;
    auto visit = [&](const Point& p, std::int32_t sign) {
        const std::int32_t y = cy + sign * p.y;
        if (y < 0 || y >= map->height) return;
        Claim(points, map, cx - p.x, y);
        Claim(points, map, cx + p.x, y);
    };
    for (const Point& p : region2) visit(p, -1);
    for (auto it = region1.rbegin(); it != region1.rend(); ++it) visit(*it, -1);
    for (const Point& p : region1) visit(p, 1);
    for (auto it = region2.rbegin(); it != region2.rend(); ++it) visit(*it, 1);
    // The visiting order keeps rows ascending except where the two regions
    // meet; sort stably by row so each element is stored row by row.
    std::stable_sort(points.begin(), points.end(), [](const Point& p, const Point& q) { return p.y < q.y; });
    return FromPoints(points, from, to, rows, fill);
}
