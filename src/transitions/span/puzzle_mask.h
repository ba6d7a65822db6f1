// The jigsaw mask: a 960 x 800 grey picture cut into 16 x 16 pieces of
// 60 x 50 pixels with rounded knobs, every piece (knobs included) in a grey
// level of its own, so that bucketing it by grey reveals the picture piece
// by piece in a fixed shuffled order.
#pragma once

#include <cstdint>

#include "picture/bitmap.h"

inline constexpr std::int32_t kPuzzleWidth = 960, kPuzzleHeight = 800;
inline constexpr std::int32_t kPuzzlePieces = 16;  // per row and per column
inline constexpr std::int32_t kPieceWidth = 60, kPieceHeight = 50;

// The grey of piece (i, j) at 16 i + j; every value 0 to 255 once.
extern const std::uint8_t PuzzleGreys[256];

// The new mask ("bitmap8", 8 bits), owned by the caller; null when it
// cannot be created.
Bitmap* TransBuildPuzzleMask();
