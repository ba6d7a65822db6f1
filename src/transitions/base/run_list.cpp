#include "transitions/base/run_list.h"

#include <algorithm>

#include "display/devices/frame.h"
#include "platform/alloc.h"

StepRunList* SpanNewRunList(std::int32_t count, std::int32_t rows) {
    auto* element = static_cast<StepRunList*>(PlatAlloc(sizeof(StepRunList)));
    if (!element) return nullptr;
    *element = StepRunList{};
    element->rows = rows;
    if (count > 0) {
        element->entries = static_cast<SpanEntry*>(PlatAlloc(sizeof(SpanEntry) * static_cast<std::size_t>(count)));
        element->count = count;
    }
    element->rowCounts = static_cast<WORD*>(PlatAlloc(sizeof(WORD) * static_cast<std::size_t>(std::max(rows, 1))));
    if ((count > 0 && !element->entries) || !element->rowCounts) {
        SpanFreeRunList(element);
        return nullptr;
    }
    return element;
}

void SpanFreeRunList(StepRunList* element) {
    if (!element) return;
    PlatFree(element->entries);
    PlatFree(element->rowCounts);
    PlatFree(element);
}

std::int32_t SpanFramesMatch(const Frame* from, const Frame* to) {
    return from->bytesPerPixel == to->bytesPerPixel && from->width == to->width &&
                   from->height == to->height && from->pitch == to->pitch
               ? 1
               : 0;
}

DWORD SpanFramePixel(const Frame* frame, std::int32_t x, std::int32_t y) {
    const auto* row = reinterpret_cast<const BYTE*>(frame->pixels) + static_cast<std::ptrdiff_t>(y) * frame->pitch;
    return reinterpret_cast<const DWORD*>(row)[x];
}

void SpanFillPixels(StepRunList* const* elements, std::int32_t count, const Frame* from, const Frame* to,
                    std::int32_t rows) {
    constexpr std::int32_t kGroup = 32;
    std::int32_t cursors[kGroup];
    // Each element's rows with entries lie in [firstRow, endRow): elements
    // of one row or a short column skip the rest of the picture.
    std::int32_t firstRow[kGroup], endRow[kGroup];
    for (std::int32_t first = 0; first < count; first += kGroup) {
        const std::int32_t n = std::min(kGroup, count - first);
        std::fill(cursors, cursors + n, 0);
        std::int32_t lo = rows, hi = 0;
        for (std::int32_t g = 0; g < n; ++g) {
            const StepRunList* e = elements[first + g];
            std::int32_t a = 0, b = 0;
            if (e && e->count > 0) {
                const WORD* counts = e->rowCounts;
                b = rows;
                while (a < b && counts[a] == 0) ++a;
                while (b > a && counts[b - 1] == 0) --b;
            }
            firstRow[g] = a, endRow[g] = b;
            if (a < b) lo = std::min(lo, a), hi = std::max(hi, b);
        }
        for (std::int32_t row = lo; row < hi; ++row) {
            const auto* toRow = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(to->pixels) +
                                                               static_cast<std::ptrdiff_t>(row) * from->pitch);
            const auto* fromRow = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(from->pixels) +
                                                                 static_cast<std::ptrdiff_t>(row) * from->pitch);
            for (std::int32_t g = 0; g < n; ++g) {
                if (row < firstRow[g] || row >= endRow[g]) continue;
                StepRunList* e = elements[first + g];
                for (WORD k = 0; k < e->rowCounts[row]; ++k) {
                    SpanEntry& entry = e->entries[cursors[g]++];
                    entry.newPixel = toRow[entry.x];
                    entry.oldPixel = fromRow[entry.x];
                }
            }
        }
    }
}
