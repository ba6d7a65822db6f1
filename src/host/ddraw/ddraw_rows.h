// Row operations of the DirectDraw blits: converting a row of pixels from
// one layout into another, and gathering the pixels of a stretched row.
#pragma once

#include <array>
#include <cstdint>

#include "host/base.h"
#include "host/desktop/desktop.h"

namespace host::dd {

using Palette = std::array<COLORREF, 256>;

// Converts `count` pixels of layout `from` at `in` into layout `to` at
// `out`, each exactly as EncodePixel(to, DecodePixel(from)) would; the two
// rows must not overlap.
void ConvertRow(PixelLayout from, const Palette& fromPalette, const BYTE* in, PixelLayout to,
                const Palette& toPalette, BYTE* out, LONG count);

// Writes `count` pixels of `bytes` bytes each: pixel i is the source pixel
// at index columns[i] of the row at `in`.
void GatherRow(const BYTE* in, const LONG* columns, int bytes, BYTE* out, LONG count);

}  // namespace host::dd
