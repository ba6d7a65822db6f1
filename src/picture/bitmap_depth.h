// Depth conversion and scaling of Bitmaps. Each returns a new Bitmap owned by
// the caller, carrying the source's name, or null; the source is not changed.
#pragma once

#include <cstdint>

#include "picture/bitmap.h"

// 8 to 24 bits through the palette, or 24 to 8 bits onto the program palette
// by error diffusion (the palette tables of PalInit must exist). Null for a
// null source, any other pair of depths, or no memory.
Bitmap* BitConvert(const Bitmap* bmp, std::int32_t bits);

// A copy scaled to width x height: shrinking axes are filtered (Hermite),
// growing ones interpolated (linear below 2.5 times, cubic from 2.5 times on).
// An 8-bit picture whose palette is not the grey ramp comes back as 24 bits.
// Null for a null source, a size below 1, or no memory.
Bitmap* BitScale(const Bitmap* bmp, std::int32_t width, std::int32_t height);
