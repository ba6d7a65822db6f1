// Filters for captions and masks: padding, a cone-weighted blur, growing an
// 8-bit mask or drawing a lit or shaded rim around it, and embossing a mask
// into a picture. Each filter except BitEmboss returns a new Bitmap owned by
// the caller (carrying the source's name), or null.
#pragma once

#include <cstdint>

#include "host/base.h"
#include "picture/bitmap.h"

// A copy of the picture with black margins of the given widths.
Bitmap* BitPad(const Bitmap* bmp, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

// The picture (8 or 24 bits) blurred with a cone of the given radius; radii
// above 4 are reached by passes of at most 4. Null for a radius below 1 or
// no memory.
Bitmap* BitBlur(const Bitmap* bmp, std::int32_t radius);
// BitBlur of the picture padded by the radius on every side.
Bitmap* BitBlurPadded(const Bitmap* bmp, std::int32_t radius);

// An 8-bit mask grown by the radius (negative angle), or a rim of the mask
// lit from the angle in degrees with the strength (0..100). Null when the
// source is not 8 bits, the radius is below 1, or a rim has a radius above 18.
Bitmap* BitSpread(const Bitmap* bmp, std::int32_t radius, std::int32_t angle, std::int32_t strength);
// BitSpread of the mask padded by the radius on every side.
Bitmap* BitSpreadPadded(const Bitmap* bmp, std::int32_t radius, std::int32_t angle, std::int32_t strength);

// Raises the 8-bit mask out of the destination with its pixel (0, 0) at
// (x, y): a highlight toward the angle and a shadow opposite it. Returns 0.
int BitEmboss(Bitmap* dest, const Bitmap* mask, std::int32_t x, std::int32_t y, COLORREF highlight,
              std::int32_t highlightOpacity, COLORREF shadow, std::int32_t shadowOpacity, std::int32_t angle,
              std::int32_t depth, std::int32_t strength);
