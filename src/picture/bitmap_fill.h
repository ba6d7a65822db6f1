// The compositor: paints a rectangle, or the ellipse inscribed in it, into a
// Bitmap in place. Every pixel gets an edge factor from 0 (inside the shape)
// to 127 (outside it) with a soft band of the given thickness between, and is
// painted from the inner and the outer style blended by that factor.
#pragma once

#include <cstdint>

#include "host/base.h"
#include "picture/bitmap.h"

// One style of a fill: a colour or a tiled picture of the destination's bits,
// an opacity 0..255, and an optional tiled transparency mask. The value for
// destination pixel (x, y) comes from pixel ((x - bitX) mod width,
// (y - bitY) mod height) of the picture, and likewise for the mask, which is
// read one byte per pixel whatever its depth. An empty picture or mask counts
// as absent, and so does a picture of another depth than the destination.
struct BitFillStyle {
    COLORREF color = 0;          // 0x00BBGGRR; an 8-bit destination takes the red byte
    std::int32_t opacity = 255;
    const Bitmap* bit = nullptr;
    std::int32_t bitX = 0;
    std::int32_t bitY = 0;
    const Bitmap* xpar = nullptr;
    std::int32_t xparX = 0;
    std::int32_t xparY = 0;
};

// Paints the rectangle (right and bottom exclusive, may extend beyond the
// picture) with a band of `thickness` pixels inside its edge, rounded at the
// corners.
void BitFillRect(Bitmap* dest, const RECT& rect, std::int32_t thickness, const BitFillStyle& inner,
                 const BitFillStyle& outer);

// Paints the ellipse inscribed in the rectangle, with a band of `thickness`;
// nothing beyond the rectangle's edges is inside the ellipse.
void BitFillOval(Bitmap* dest, const RECT& rect, std::int32_t thickness, const BitFillStyle& inner,
                 const BitFillStyle& outer);
