// Row writers of the DIB transfers: DIB pixels of depth 8, 24 or 32 into a
// canvas row of a 15/16, 24 or 32-bit layout, chosen once per transfer. A
// straight run converts consecutive source columns (SIMD for the common
// 24-bit to 32-bit and 5-6-5 cases); a stretched run takes the source column
// of every destination pixel from a precomputed table.
#pragma once

#include <array>
#include <cstdint>

#include "host/desktop/desktop.h"

namespace host::gdi {

// The colour table of a DIB of up to 8 bits as canvas pixels (filled by
// DibRowsFor for palette sources), and the DIB's width: a stretched run reads
// a 24-bit pixel before the last column as four bytes.
struct DibRowTables {
    std::array<std::uint32_t, 256> pixel{};
    LONG width = 0;
};

// Which instructions the writers may use: SSE2 only, or the best the
// processor has.
enum class DibSimd { Sse2, Best };

using DibRunFn = void (*)(BYTE* out, const BYTE* row, LONG first, LONG count, const DibRowTables& tables);
using DibStretchFn = void (*)(BYTE* out, const BYTE* row, const std::int32_t* columns, LONG count,
                              const DibRowTables& tables);

struct DibRows {
    DibRunFn run = nullptr;
    DibStretchFn stretch = nullptr;
};

// The writers of a DIB depth and a canvas layout, with `tables` filled from
// the colour table for 8-bit DIBs; both null for the pairs the generic path
// keeps (depths 1, 4 and 16, palette and monochrome canvases).
DibRows DibRowsFor(int bitCount, PixelLayout layout, const std::array<COLORREF, 256>& colours,
                   DibRowTables* tables, DibSimd simd = DibSimd::Best);

}  // namespace host::gdi
