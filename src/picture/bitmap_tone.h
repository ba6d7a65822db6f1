// Tone operations: change the pixel bytes of a Bitmap in place through a
// 256-entry table. The palette of an 8-bit Bitmap is never changed.
#pragma once

#include <cstdint>

#include "host/base.h"
#include "picture/bitmap.h"

// Maps every pixel's luminance (2 red + 4 green + blue) onto the gradient
// dark - mid - light. An 8-bit pixel v becomes the red component of the
// gradient taken from its palette entry v.
void BitColorize(Bitmap* bmp, COLORREF dark, COLORREF mid, COLORREF light);

// Applies brightness, contrast and black and white levels to every byte;
// returns 0. All four 0 change nothing.
int BitLevels(Bitmap* bmp, std::int32_t brightness, std::int32_t contrast, std::int32_t black,
              std::int32_t white);
