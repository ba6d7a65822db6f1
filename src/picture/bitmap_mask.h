// 8-bit masks: painting a colour through one into a picture, and combining
// one mask into another (the rims, shadows and glows of drawn text).
#pragma once

#include <cstdint>

#include "host/base.h"
#include "picture/bitmap.h"

// Paints the colour at the opacity through the mask, its top-left pixel at
// (x, y); pixels outside the mask's box are untouched. Nothing for a null
// mask.
void BitMaskPaint(Bitmap* dest, const Bitmap* mask, std::int32_t x, std::int32_t y, COLORREF colour,
                  std::int32_t opacity);
// The same over a box of the given size at (x, y) (the mask tiles it), the
// colour taken from `tile` at (tileX, tileY) where one is given.
void BitMaskPaintBox(Bitmap* dest, const Bitmap* mask, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, COLORREF colour, std::int32_t opacity, const Bitmap* tile = nullptr,
                     std::int32_t tileX = 0, std::int32_t tileY = 0);

// How a mask is combined into another: the larger coverage of the two
// (Max), the pixels its ink covers cleared (Clear), or its coverage taken
// away, down to 0 (Subtract).
enum class BitMaskOp { Max, Clear, Subtract };
// Combines `from`, its top-left pixel at (x, y) of `into`, into `into`;
// what falls outside `into` is left out. Nothing when `into` is null.
void BitMaskCombine(Bitmap* into, const Bitmap* from, std::int32_t x, std::int32_t y, BitMaskOp op);

// A new 8-bit mask of the size, cleared to 0; null when it cannot be made.
Bitmap* BitMaskCreate(const char* name, std::int32_t width, std::int32_t height);
// The rim of an outline: the text's mask placed at the eight offsets around
// (1, 1) by maximum coverage, in a mask two pixels larger than the text; null
// when it cannot be made.
Bitmap* BitMaskOutline(const Bitmap* text);
