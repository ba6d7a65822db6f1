// The scene of a tile transition: the old or the new picture cut into
// rectangles (tiles), each with a start time, a path and a size that depend
// on the scene time (scene ms), and the builders the scene scripts compose:
// grids, start times, start places, motions and sizes, and the search for
// the moment the scene is over. Everything here is plain geometry; drawing
// is the tile engine's (tile_engine.h).
//
// Positions and sizes are computed in double precision and truncated
// towards zero to whole pixels.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::int32_t kTileDepthUnit = 1000;   // natural size
inline constexpr std::int32_t kTileSceneLimit = 15000;  // no scene lasts longer (scene ms)

struct TileScene;
struct Tile;

// (tile, t) -> the top-left corner of the tile's box in picture coordinates;
// may set the tile's current depth.
using TilePositionOp = void (*)(const TileScene& scene, Tile& tile, std::int32_t t, std::int32_t* x,
                                std::int32_t* y);
// (tile, t) -> the visible size; reads the depth the position set.
using TileSizeOp = void (*)(const Tile& tile, std::int32_t t, std::int32_t* w, std::int32_t* h);

// Parameters of a path. Line and away: speed, acceleration, direction and
// scale; spirals and corks: the centre, the corner's radius and angle
// around it, the period, and for the corks the scale of the straight part;
// zooms: the centre they recede to.
struct TilePath {
    std::int32_t speed = 0, acceleration = 0;
    double cosine = 0, sine = 0, scale = 0;
    double centreX = 0, centreY = 0, radius = 0, angle = 0, period = 1;
    std::int32_t reverseTime = 0;      // spiral: run backwards from this time (0: forwards)
    bool vertical = false;             // cork: moves along y
};

// Linear size: from the begin size at the begin time with the rates (px per
// ms) until the end size.
struct TileSizing {
    double endW = 0, endH = 0, rateW = 0, rateH = 0, beginW = 0, beginH = 0, beginTime = 0;
};

struct Tile {
    std::int32_t source = 0;           // 0 the old picture, 1 the new one
    std::int32_t x = 0, y = 0, w = 0, h = 0;  // the tile's rectangle in its picture
    std::int32_t startTime = 0;
    std::int32_t startX = 0, startY = 0, startDepth = kTileDepthUnit;
    std::int32_t endX = 0, endY = 0, endDepth = kTileDepthUnit;
    std::int32_t depth = kTileDepthUnit;
    TilePositionOp position = nullptr;  // none: the start position
    TilePath path;
    TileSizeOp size = nullptr;          // none: the tile's own size
    TileSizing sizing;
};

struct TileScene {
    std::int32_t width = 0, height = 0;  // the picture
    std::vector<Tile> tiles;
    bool showsOld = false, showsNew = false;
};

// A tile of the picture at its own place, at natural depth, with no operations.
Tile TileNew(std::int32_t source, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
void TileAdd(TileScene& scene, const Tile& tile);

// The factor that makes s(t) = speed t + acceleration t^2 / 2 cover the
// distance in the given time.
double TileScale(double distance, double speed, double acceleration, double time);

// The box and size of a tile at scene time t.
void TileAt(const TileScene& scene, Tile& tile, std::int32_t t, std::int32_t* x, std::int32_t* y, std::int32_t* w,
            std::int32_t* h);
// A new-picture tile has arrived (end position, own size); an old-picture
// tile is gone (no size left, or wholly outside the picture).
bool TileIsDone(const TileScene& scene, Tile& tile, std::int32_t t);
// The latest of the tiles' first done times, and the first time every tile
// is done; both searched by bisection over 0 to 15000 scene ms.
std::int32_t TileEndTime(TileScene& scene);
std::int32_t TileEndTimeAll(TileScene& scene);

// Grids, appended row by row, left to right. Cells: about n cells of at
// least minW x minH pixels (factor > 0 multiplies the counts).
void TileGridCells(TileScene& scene, std::int32_t n, std::int32_t source, std::int32_t minW, std::int32_t minH,
                   double factor);
// Bars of cellW x cellH at least minColumns x minRows, made odd or even,
// then halved until at most 100 x 80.
void TileGridBars(TileScene& scene, std::int32_t cellW, std::int32_t cellH, std::int32_t source, bool odd,
                  bool even, std::int32_t minColumns, std::int32_t minRows);

// Pieces of at least about minW x minH: the whole picture split in passes,
// each piece in turn with odds of one half, across its longer side near
// its middle, until (W / minW) x (H / minH) pieces exist.
void TileGridRandom(TileScene& scene, std::int32_t minW, std::int32_t minH, std::int32_t source);

// Start times.
void TileStartAll(TileScene& scene, std::int32_t value);
void TileStartByDistance(TileScene& scene, std::int32_t factor);
void TileStartByCloseness(TileScene& scene, std::int32_t factor);
void TileStartReverse(TileScene& scene, std::int32_t factor);
void TileStartByColumnsFromRight(TileScene& scene, std::int32_t factor);
void TileStartByColumns(TileScene& scene, std::int32_t factor);
void TileStartByRowsFromBottom(TileScene& scene, std::int32_t modulus);
void TileStartByColumnsRight(TileScene& scene, std::int32_t factor, std::int32_t modulus);
void TileStartByColumnsLeft(TileScene& scene, std::int32_t factor, std::int32_t modulus);
void TileStartRandom(TileScene& scene, std::int32_t factor);
enum class TileDiagonal { FromBottomRight, FromBottomLeft, FromTopLeft, FromTopRight };
// FromBottomRight: rows + cols - row - col; FromBottomLeft: rows + col - row;
// FromTopLeft: row + col; FromTopRight: cols + row - col.
void TileStartDiagonal(TileScene& scene, TileDiagonal order);

// Start places.
enum class TileCorner { TopLeft, BottomLeft, TopRight, BottomRight };
void TileStartOffCorner(TileScene& scene, TileCorner corner);
void TileStartAboveMirrored(TileScene& scene);
void TileStartAbove(TileScene& scene);
// Each tile's end position pushed out along the line from the picture's
// centre through the tile until the tile lies outside the picture.
void TileAwayFromCentre(TileScene& scene);

// Motions.
// Along the line from the start to the end position; s x scale reaches
// `distance` after `time` ms.
void TileMoveLine(TileScene& scene, std::int32_t speed, std::int32_t acceleration, double distance, double time);
void TileMoveToCentre(TileScene& scene, std::int32_t speed, std::int32_t acceleration);
// Out from the picture centre, the angle turned by up to spread / 20 radians
// at random (spread 0: none).
void TileMoveAway(TileScene& scene, std::int32_t speed, std::int32_t acceleration, std::int32_t spread);
void TileMoveTwirl(TileScene& scene);
// Around the picture centre, widening; reverseTime > 0 runs it backwards
// from that time, so the tiles come to rest at their start.
void TileMoveSpiral(TileScene& scene, std::int32_t reverseTime);
void TileMoveSpiralIn(TileScene& scene);
// Turning around the centre while moving along x (or y when vertical); the
// sign gives the direction.
void TileMoveCork(TileScene& scene, bool vertical, std::int32_t sign);
void TileMoveZoomOut(TileScene& scene);
void TileMoveZoomIn(TileScene& scene);

// Sizes.
void TileSizeFixed(TileScene& scene);
void TileSizeShrinkBy(TileScene& scene, std::int32_t endTime);
enum class TileGrowBegin { AtStart, AtHalfStart, AtZero };
void TileSizeGrowFrom(TileScene& scene, std::int32_t w0, std::int32_t h0, double rate, TileGrowBegin begin);
void TileSizeGrowIn(TileScene& scene, std::int32_t endTime);
void TileSizeDepth(TileScene& scene);
void TileSizeDepthIn(TileScene& scene);
