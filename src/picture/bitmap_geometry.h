// Mirroring and quarter turns of Bitmaps. Each returns a new Bitmap owned by
// the caller, carrying the source's name, or null; the source is not changed.
#pragma once

#include <cstdint>

#include "picture/bitmap.h"

// Mirrored left-right and/or top-bottom; an 8-bit result has the grey ramp.
// Null for a null source or no memory.
Bitmap* BitFlip(const Bitmap* bmp, std::int32_t mirrorLeftRight, std::int32_t mirrorTopBottom);

// Turned clockwise by angle degrees (negative angles turn counter-clockwise).
// Null for a null source, an angle that is not a multiple of 90, or no memory.
Bitmap* BitRotate(const Bitmap* bmp, std::int32_t angle);
