// The visible parts of tiles at one moment: a tile's piece (its box at that
// time, centred on its own box when it is smaller, cut to the picture) and
// lists of pieces that never overlap, where a piece inserted later covers
// what it overlaps. The tile engine keeps the pieces on the screen in such a
// list and turns the difference to the next moment into rectangle copies.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/tile/tile_scene.h"

struct TilePiece {
    std::int32_t tile = 0;             // index into the scene's tiles
    std::int32_t x = 0, y = 0, w = 0, h = 0;  // picture coordinates
    std::int32_t sx = 0, sy = 0;       // offset of the rectangle inside the tile
    bool isStatic = false;             // on the screen already
};

using TileList = std::vector<TilePiece>;

// The piece of tile `index` at scene time t; false when nothing of it shows.
// From the scene's limit (15000 ms) on, every tile shows as finished.
bool TilePieceAt(TileScene& scene, std::int32_t index, std::int32_t t, TilePiece* piece);
// Inserts the piece over the list: what it overlaps is cut away around it;
// where a listed piece shows the same tile at the same place, the shared
// area is left out of both (the screen shows it already).
void TileListInsert(TileList& list, const TilePiece& piece);
