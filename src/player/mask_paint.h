// Painting with 8-bit masks on a 24-bit canvas, shared by the slide
// composer's captions and the menu's labels: colour fills, fills through a
// mask, the masks of outlines and shadows, and text measuring.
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

// Paints a colour through an 8-bit mask whose top-left pixel lies at (x, y).
void FillThroughMask(Bitmap* canvas, const Bitmap* mask, std::int32_t x, std::int32_t y, COLORREF colour,
                     std::int32_t opacity);

// The text's extent in a font four times as high, on a memory context.
bool MeasureText(const LOGFONTA& font, const char* text, SIZE& extent);

// Places `from` into `into` at (x, y) by maximum coverage, or, with
// `clear`, clears the pixels of `into` that its ink covers.
void Combine(Bitmap* into, const Bitmap* from, std::int32_t x, std::int32_t y, bool clear);

// A new 8-bit mask of the size, cleared to 0.
Bitmap* EmptyMask(const char* name, std::int32_t width, std::int32_t height);

// The text's mask grown by the outline's offsets; two pixels larger than
// the text so every offset fits.
Bitmap* OutlineMask(const Bitmap* text);
