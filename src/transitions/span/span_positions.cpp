#include "transitions/span/span_positions.h"

#include <algorithm>

#include "platform/alloc.h"
#include "transitions/span/span_build.h"

namespace {

// The positions of an element, row by row; the element is freed.
PixelList* ListOf(StepRunList* e) {
    if (!e) return nullptr;
    PixelList* list = SpanNewPixelList(e->count);
    if (list) {
        std::int32_t k = 0;
        for (std::int32_t y = 0; y < e->rows; ++y)
            for (WORD i = 0; i < e->rowCounts[y]; ++i, ++k) list->entries[k] = {e->entries[k].x, WORD(y)};
    }
    SpanFreeRunList(e);
    return list;
}

}  // namespace

PixelList* SpanNewPixelList(std::int32_t count) {
    auto* list = static_cast<PixelList*>(PlatAlloc(sizeof(PixelList)));
    if (!list) return nullptr;
    *list = PixelList{};
    if (count > 0) {
        list->entries = static_cast<PixelPosition*>(PlatAlloc(sizeof(PixelPosition) * std::size_t(count)));
        if (!list->entries) {
            PlatFree(list);
            return nullptr;
        }
        list->count = count;
    }
    return list;
}

void SpanFreePixelList(PixelList* list) {
    if (!list) return;
    PlatFree(list->entries);
    PlatFree(list);
}

// Each builder walks its element counterpart's geometry (without pixel
// words) and keeps the positions, so the two forms cannot differ.
PixelList* PosBuildColumn(std::int32_t x, std::int32_t firstRow, std::int32_t length, const Frame* from,
                          const Frame* to, std::int32_t rows) {
    return ListOf(SpanBuildColumn(x, firstRow, length, from, to, rows, 0));
}
PixelList* PosBuildRow(std::int32_t firstX, std::int32_t row, std::int32_t length, const Frame* from,
                       const Frame* to, std::int32_t rows) {
    return ListOf(SpanBuildRow(firstX, row, length, from, to, rows, 0));
}
PixelList* PosBuildRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                        const Frame* from, const Frame* to, std::int32_t rows) {
    return ListOf(SpanBuildRect(left, top, width, height, from, to, rows, 0));
}
PixelList* PosBuildLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const Frame* from,
                        const Frame* to, DrawnMap* map, std::int32_t rows) {
    return ListOf(SpanBuildLine(x0, y0, x1, y1, from, to, map, rows, 0));
}
PixelList* PosBuildRing(std::int32_t cx, std::int32_t cy, std::int32_t radius, const Frame* from, const Frame* to,
                        DrawnMap* map, std::int32_t rows) {
    return ListOf(SpanBuildRing(cx, cy, radius, from, to, map, rows, 0));
}
PixelList* PosBuildEllipse(std::int32_t cx, std::int32_t cy, std::int32_t radiusX, std::int32_t radiusY,
                           const Frame* from, const Frame* to, DrawnMap* map, std::int32_t rows) {
    return ListOf(SpanBuildEllipse(cx, cy, radiusX, radiusY, from, to, map, rows, 0));
}

bool SpanConvertPixelLists(PixelList* const* lists, std::int32_t count, std::int32_t rows, StepRunList** out) {
    for (std::int32_t i = 0; i < count; ++i) {
        const PixelList* list = lists[i];
        const std::int32_t n = list ? list->count : 0;
        StepRunList* e = SpanNewRunList(n, rows);
        if (!e) {
            for (std::int32_t k = 0; k < i; ++k) SpanFreeRunList(out[k]);
            return false;
        }
        std::fill(e->rowCounts, e->rowCounts + std::max(rows, 1), WORD{0});
        for (std::int32_t k = 0; k < n; ++k) {
            const PixelPosition& p = list->entries[k];
            e->entries[k].x = p.x;
            if (p.y < rows) ++e->rowCounts[p.y];
        }
        out[i] = e;
    }
    return true;
}

IndexMap* SpanBuildIndexMap(PixelList* const* lists, std::int32_t count, std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    auto* map = static_cast<IndexMap*>(PlatAlloc(sizeof(IndexMap)));
    if (!map) return nullptr;
    *map = IndexMap{};
    map->stride = (width + 3) & ~3;
    map->rows = height;
    const std::size_t cells = std::size_t(map->stride) * std::size_t(height);
    map->cells = static_cast<WORD*>(PlatAlloc(sizeof(WORD) * std::max<std::size_t>(cells, 1)));
    if (!map->cells) {
        PlatFree(map);
        return nullptr;
    }
    std::fill(map->cells, map->cells + cells, kNoIndex);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!lists[i]) continue;
        for (std::int32_t k = 0; k < lists[i]->count; ++k) {
            const PixelPosition& p = lists[i]->entries[k];
            if (p.x < width && p.y < height) map->cells[std::size_t(p.y) * std::size_t(map->stride) + p.x] = WORD(i);
        }
    }
    return map;
}

void SpanFreeIndexMap(IndexMap* map) {
    if (!map) return;
    PlatFree(map->cells);
    PlatFree(map);
}
