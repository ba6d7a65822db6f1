// The inner loops of the page roll: kernels that write one row of pixels into
// a locked slot at 32, 24 or 16 bits. Row kernels copy a source row with one
// darkening for the whole row (the vertical rolls); column kernels gather
// every pixel from its own place in the source row with its own darkening
// (the horizontal rolls). The wide kernels darken; the three members of each
// wide kind compute the same pixels and differ only in how they prefetch.
// The plain kernels copy without darkening.
#pragma once

#include <cstdint>

#include "host/base.h"
#include "transitions/base/blend_tables.h"

// One entry of the pair table of the shaded column kernels.
struct RollPair {
    std::int32_t offset;     // source byte offset of the pixel
    std::int32_t shadePair;  // the shade s (0 to 256, others clamped) in both 16-bit halves
};

struct RollKernelParams {
    std::int32_t bitCounts[3] = {};  // blue, green, red channel widths (16-bit output)
    std::int32_t shifts[3] = {};     // blue, green, red channel shifts (16-bit output)
    std::int32_t count = 0;          // pixels to write; 0 or less writes nothing
    std::int32_t shade = 256;        // row kernels: 0 to 256 (256 full brightness); others are clamped
    DWORD colour = 0;                // the colour darkened toward, bytes in pixel order
    std::int32_t bitsPerPixel = 0;   // 32, 24 or 16; any other value writes nothing
    std::int32_t firstColumn = 0;    // column kernels: first target column
    const RollPair* pairs = nullptr;         // shaded column kernels: one per pixel
    std::int32_t sourcePitch = 0;            // bytes to the next source row (prefetching)
    const std::int32_t* offsets = nullptr;   // plain column kernel: source byte offset per pixel
    const SpanBlendTables* tables = nullptr; // plain kernels, 16-bit output: full-level packing tables
};

// (target row, source row, parameters).
using RollKernelFn = void (*)(BYTE* target, const BYTE* source, const RollKernelParams* params);

// Row kernels: target pixel k from the 4-byte source pixel k.
void KrnRollRowMmx(BYTE* target, const BYTE* source, const RollKernelParams* params);
void KrnRollRowAmd(BYTE* target, const BYTE* source, const RollKernelParams* params);  // prefetches 512 bytes ahead
void KrnRollRowSse(BYTE* target, const BYTE* source, const RollKernelParams* params);  // prefetches 512 bytes ahead
void KrnRollRow(BYTE* target, const BYTE* source, const RollKernelParams* params);

// Column kernels: target pixel firstColumn + k from source + the k-th offset.
void KrnRollGatherMmx(BYTE* target, const BYTE* source, const RollKernelParams* params);
void KrnRollGatherAmd(BYTE* target, const BYTE* source, const RollKernelParams* params);  // prefetches the next row
void KrnRollGatherSse(BYTE* target, const BYTE* source, const RollKernelParams* params);  // prefetches the next row
void KrnRollGather(BYTE* target, const BYTE* source, const RollKernelParams* params);

// The kernels of each kind for the capability words MMX, AMD with 3DNow and
// Intel with SSE: with MMX the 3DNow member first, then the SSE member, else
// the MMX member; without MMX the plain kernel.
RollKernelFn KrnPickRollRow(std::uint32_t mmx, std::uint32_t amd3dNow, std::uint32_t intelSse);
RollKernelFn KrnPickRollGather(std::uint32_t mmx, std::uint32_t amd3dNow, std::uint32_t intelSse);

// Routines of the module that nothing calls. KrnAverage16: the per-byte
// average (sum >> 4) of the sixteen 4-byte pixels from byte 8 of the
// record. KrnListPush: each non-null entry of the array is pushed onto the
// list at *head (its first word gets the old head), counted in *number and
// cleared; a count of 0 or less pushes nothing.
DWORD KrnAverage16(const BYTE* record);
void KrnListPush(void** array, std::int32_t count, void** head, std::int32_t* number);
