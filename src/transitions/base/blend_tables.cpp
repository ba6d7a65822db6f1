#include "transitions/base/blend_tables.h"

#include <cstring>

#include "platform/alloc.h"

void SpanBuildBlendTables(SpanBlendTables* tables, std::int32_t bitsPerPixel, const std::int32_t shifts[3],
                          const std::int32_t*) {
    if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        for (int l = 0; l < kBlendLevels; ++l) {
            for (int v = 0; v < 256; ++v) tables->t8[l][v] = static_cast<BYTE>((v * l) >> 4);
        }
    } else if (bitsPerPixel == 16) {
        for (int l = 0; l < kBlendLevels; ++l) {
            for (int c = 0; c < 3; ++c) {
                for (DWORD v = 0; v < 64; ++v) tables->t16[l][c][v] = ((v * l) >> 4) << shifts[c];
            }
        }
    }
}

DrawnMap* SpanNewDrawnMap(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    auto* map = static_cast<DrawnMap*>(PlatAlloc(sizeof(DrawnMap)));
    if (!map) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    map->bytes = static_cast<BYTE*>(PlatAlloc(bytes));
    if (!map->bytes) {
        PlatFree(map);
        return nullptr;
    }
    std::memset(map->bytes, 0, bytes);
    map->width = width;
    map->height = height;
    return map;
}

void SpanFreeDrawnMap(DrawnMap* map) {
    if (!map) return;
    PlatFree(map->bytes);
    PlatFree(map);
}
