// Helpers for the composer tests: owned Bitmaps, pictures of flat coloured
// cells saved by our JPEG encoder, and reading a cell back from a colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/base.h"
#include "picture/bitmap.h"

namespace compose_testing {

using BitmapPtr = BitmapHandle;

inline constexpr int kCell = 50;  // cell size in source pixels

// The colour of cell (i, j): red and green count the column and row.
COLORREF CellColour(int i, int j);
// A width x height picture of kCell-sized cells, saved at quality 100 as a
// JPEG file at `path`.
void SaveCells(const std::string& path, int width, int height);

// The pixel (x, y) of a 24-bit Bitmap as 0x00BBGGRR.
COLORREF PixelAt(const Bitmap* bmp, int x, int y);
// Channel distance (largest of the three).
int Distance(COLORREF a, COLORREF b);

}  // namespace compose_testing
