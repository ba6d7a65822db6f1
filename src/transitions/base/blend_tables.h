// The blend tables of the plain span kernels (17 weights of the new pixel,
// 0 to 16 sixteenths, for 8-bit channels and for the reduced channels of
// 16-bit monitors) and the drawn map through which element builders give
// every pixel to one element. Each run keeps its own tables.
#pragma once

#include <cstdint>

#include "host/base.h"

inline constexpr int kBlendLevels = 17;

struct SpanBlendTables {
    BYTE t8[kBlendLevels][256];         // (v x l) >> 4
    DWORD t16[kBlendLevels][3][64];     // ((c x l) >> 4) << shift, blue, green, red
};

// 24 or 32 bits fill t8, 16 bits fill t16 with the shifts; other depths
// fill nothing. The widths are not used.
void SpanBuildBlendTables(SpanBlendTables* tables, std::int32_t bitsPerPixel, const std::int32_t shifts[3],
                          const std::int32_t widths[3]);

struct DrawnMap {
    BYTE* bytes = nullptr;              // width x height, 1 once an element owns the pixel
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Null when memory runs out.
DrawnMap* SpanNewDrawnMap(std::int32_t width, std::int32_t height);
void SpanFreeDrawnMap(DrawnMap* map);
