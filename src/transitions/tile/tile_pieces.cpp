#include "transitions/tile/tile_pieces.h"

#include <algorithm>

namespace {

bool Overlap(const TilePiece& a, const TilePiece& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool SamePlace(const TilePiece& a, const TilePiece& b) {
    return a.tile == b.tile && a.x - a.sx == b.x - b.sx && a.y - a.sy == b.y - b.sy;
}

// The part of q in the rectangle (x, y, w, h), which lies inside q.
TilePiece Part(const TilePiece& q, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    TilePiece part = q;
    part.sx += x - q.x;
    part.sy += y - q.y;
    part.x = x;
    part.y = y;
    part.w = w;
    part.h = h;
    return part;
}

// Appends the parts of q outside p (which overlaps it): above and below at
// q's full width, left and right within the rows they share.
void AddOutside(TileList& out, const TilePiece& q, const TilePiece& p) {
    const std::int32_t qRight = q.x + q.w, qBottom = q.y + q.h;
    const std::int32_t pRight = p.x + p.w, pBottom = p.y + p.h;
    const std::int32_t top = std::max(q.y, p.y), bottom = std::min(qBottom, pBottom);
    if (p.y > q.y) out.push_back(Part(q, q.x, q.y, q.w, p.y - q.y));
    if (p.x > q.x) out.push_back(Part(q, q.x, top, p.x - q.x, bottom - top));
    if (qRight > pRight) out.push_back(Part(q, pRight, top, qRight - pRight, bottom - top));
    if (qBottom > pBottom) out.push_back(Part(q, q.x, pBottom, q.w, qBottom - pBottom));
}

}  // namespace

bool TilePieceAt(TileScene& scene, std::int32_t index, std::int32_t t, TilePiece* piece) {
    Tile& tile = scene.tiles[index];
    std::int32_t x, y, w, h;
    if (t >= kTileSceneLimit) {
        // A scene cut at its limit ends as if every tile had finished: a
        // new-picture tile arrived, an old-picture one gone.
        if (tile.source == 0) return false;
        x = tile.endX;
        y = tile.endY;
        w = tile.w;
        h = tile.h;
    } else {
        TileAt(scene, tile, t, &x, &y, &w, &h);
    }
    TilePiece p;
    p.tile = index;
    p.sx = (tile.w - w) >> 1;
    p.sy = (tile.h - h) >> 1;
    p.x = x + p.sx;
    p.y = y + p.sy;
    p.w = w;
    p.h = h;
    if (p.x < 0) {
        p.sx -= p.x;
        p.w += p.x;
        p.x = 0;
    }
    if (p.y < 0) {
        p.sy -= p.y;
        p.h += p.y;
        p.y = 0;
    }
    p.w = std::min(p.w, scene.width - p.x);
    p.h = std::min(p.h, scene.height - p.y);
    if (p.w < 1 || p.h < 1) return false;
    *piece = p;
    return true;
}

void TileListInsert(TileList& list, const TilePiece& piece) {
    TileList kept;
    kept.reserve(list.size() + 4);
    TileList shown;  // listed pieces of the same tile at the same place
    for (const TilePiece& q : list) {
        if (!Overlap(piece, q)) {
            kept.push_back(q);
            continue;
        }
        AddOutside(kept, q, piece);
        if (SamePlace(piece, q)) shown.push_back(q);
    }
    TileList parts{piece};
    for (const TilePiece& s : shown) {
        TileList rest;
        for (const TilePiece& part : parts) {
            if (Overlap(part, s)) {
                AddOutside(rest, part, s);
            } else {
                rest.push_back(part);
            }
        }
        parts.swap(rest);
    }
    kept.insert(kept.end(), parts.begin(), parts.end());
    list.swap(kept);
}
