// Position lists: the pixels of an element as {x, y} pairs without pixel
// words, an alternative form of the span elements that no run uses. The
// builders give the same point sets in the same order as their element
// counterparts (span_build.h); the conversion turns lists back into
// elements, and the index map records which list owns each pixel.
#pragma once

#include <cstdint>

#include "transitions/base/blend_tables.h"
#include "transitions/base/run_list.h"

struct PixelPosition {
    WORD x = 0, y = 0;
};

struct PixelList {
    PixelPosition* entries = nullptr;
    std::int32_t count = 0;
};

// Room for count entries (none when 0 or less); null when memory runs out.
PixelList* SpanNewPixelList(std::int32_t count);
void SpanFreePixelList(PixelList* list);

// The counterparts of SpanBuildColumn, SpanBuildRow, SpanBuildRect,
// SpanBuildLine, SpanBuildRing and SpanBuildEllipse: the same frames check,
// clipping and drawn-map use. Null when the frames do not match or memory
// runs out.
PixelList* PosBuildColumn(std::int32_t x, std::int32_t firstRow, std::int32_t length, const Frame* from,
                          const Frame* to, std::int32_t rows);
PixelList* PosBuildRow(std::int32_t firstX, std::int32_t row, std::int32_t length, const Frame* from,
                       const Frame* to, std::int32_t rows);
PixelList* PosBuildRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                        const Frame* from, const Frame* to, std::int32_t rows);
PixelList* PosBuildLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const Frame* from,
                        const Frame* to, DrawnMap* map, std::int32_t rows);
PixelList* PosBuildRing(std::int32_t cx, std::int32_t cy, std::int32_t radius, const Frame* from, const Frame* to,
                        DrawnMap* map, std::int32_t rows);
PixelList* PosBuildEllipse(std::int32_t cx, std::int32_t cy, std::int32_t radiusX, std::int32_t radiusY,
                           const Frame* from, const Frame* to, DrawnMap* map, std::int32_t rows);

// An element (x only, no pixel words) for each list, which holds its
// positions in ascending rows; the per-row counts come from runs of equal
// y. Fills `out` (count entries); false, with nothing kept, when memory runs
// out.
bool SpanConvertPixelLists(PixelList* const* lists, std::int32_t count, std::int32_t rows, StepRunList** out);

// One 16-bit cell per pixel, rows padded to a multiple of four cells:
// cell (x, y) holds the index of the list that owns the pixel, the last
// such list where several do, kNoIndex where none does.
struct IndexMap {
    WORD* cells = nullptr;
    std::int32_t stride = 0;  // cells per row
    std::int32_t rows = 0;
};
inline constexpr WORD kNoIndex = 0xFFFF;
// Null when memory runs out; free with SpanFreeIndexMap.
IndexMap* SpanBuildIndexMap(PixelList* const* lists, std::int32_t count, std::int32_t width, std::int32_t height);
void SpanFreeIndexMap(IndexMap* map);
