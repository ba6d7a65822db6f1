// The supersampled update of a span step: a run that draws into a buffer two
// or four times the display's resolution each way brings the reduced
// picture up to date, after each drawn stream, for exactly the columns the
// stream touched on each of its rows. No display offers such a buffer, so
// no run reaches this; it is exercised on synthetic targets.
#pragma once

#include <cstdint>

#include "host/base.h"

// What a display hands over for the supersampled update.
struct OversampleTarget {
    std::int32_t valid = 0;             // non-zero for a usable target
    std::int32_t factor = 0;            // 2 or 4
    std::int32_t originX = 0, originY = 0;  // the stream's (0, 0) in the oversampled buffer
    std::int32_t sourceBytes = 3;       // bytes per oversampled pixel
    const BYTE* sourcePixels = nullptr;
    LONG sourcePitch = 0;
    std::int32_t targetBytes = 4;       // bytes per reduced pixel
    std::int32_t targetWidth = 0;       // reduced columns
    BYTE* targetPixels = nullptr;
    LONG targetPitch = 0;
};

// Resolves the reduced pixels under every item of the stream; only 3-byte
// oversampled and 4-byte reduced pixels with a factor of 2 or 4 are
// supported (any other target is left alone).
void SpanOversample(const BYTE* stream, const OversampleTarget& target);
void SpanOversample2(const BYTE* stream, const OversampleTarget& target);
void SpanOversample4(const BYTE* stream, const OversampleTarget& target);

// Reduced pixel c of the row, for every listed column c: per colour byte the
// sum over the f x f block of oversampled pixels from column f x c of the
// oversampled row (the block's top row) down, shifted right by 2 (f = 2) or
// 4 (f = 4); the fourth byte 0. The kernels add in 16-bit lanes; the
// averages are their portable forms.
void KrnResolve2(BYTE* reducedRow, const BYTE* oversampledRow, LONG oversampledPitch, const std::int32_t* first,
                 const std::int32_t* end);
void KrnResolve4(BYTE* reducedRow, const BYTE* oversampledRow, LONG oversampledPitch, const std::int32_t* first,
                 const std::int32_t* end);
void SpanOversampleAverage2(BYTE* reducedRow, const BYTE* oversampledRow, LONG oversampledPitch,
                            const std::int32_t* first, const std::int32_t* end);
void SpanOversampleAverage4(BYTE* reducedRow, const BYTE* oversampledRow, LONG oversampledPitch,
                            const std::int32_t* first, const std::int32_t* end);
