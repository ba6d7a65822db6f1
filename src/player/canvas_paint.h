// Painting on a 24-bit canvas, shared by the slide composer and the menu:
// colour fills and text measuring (masks are picture/bitmap_mask.h's).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "host/gdi/gdi.h"
#include "picture/bitmap.h"
#include "picture/bitmap_fill.h"

inline std::int32_t Clamp32(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// The outer style of fills that leave everything outside the shape.
inline constexpr BitFillStyle kUntouched{0, 0};

// Paints the rectangle in a colour at an opacity, with a soft band.
void FillColour(Bitmap* canvas, const RECT& rect, COLORREF colour, std::int32_t opacity, std::int32_t band = 0);

// The text's extent in a font four times as high, on a memory context.
bool MeasureText(const LOGFONTA& font, const char* text, SIZE& extent);
