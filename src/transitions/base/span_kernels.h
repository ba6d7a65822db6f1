// Compiling a span step (a list of elements) into one SpanStream, the row by
// row form the renderers consume, and rendering a stream or a whole frame
// into the locked memory of one monitor at 32, 24 or 16 bits, optionally
// limited by the window's clip segments.
//
// SpanStream, little-endian and packed: u32 first row (0), u32 row count R;
// then R rows of {u16 group count G, u16 row y, G groups}; a group is
// {u32 item count, u32 state, for states 1 and 2 a u32 alpha or colour,
// items}; an item is u16 x then, by state, u32 new pixel (0), u32 new and u32
// old pixel (1), nothing (2). Every row carries the same groups in the same
// order.
#pragma once

#include <cstdint>
#include <cstring>

#include "display/devices/ddraw_surface.h"
#include "host/base.h"
#include "transitions/base/blend_tables.h"
#include "transitions/base/buffer_pool.h"
#include "transitions/base/run_list.h"

struct ClipSegments;

// Reads a stream's next 16- or 32-bit field and moves past it.
inline WORD SpanRead16(const BYTE*& p) {
    WORD v;
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
}
inline DWORD SpanRead32(const BYTE*& p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
}

inline constexpr std::size_t kSpanStreamStart = 32776;

// The stream of the listed elements in pool buffer 3, valid until the next
// compile into that buffer; null when memory runs out.
const BYTE* SpanCompile(StepRunList* const* list, std::int32_t count, BufferPool* pool);

// Draws a stream; pointer addresses the viewport's top-left pixel, pitch in
// bytes (negative for a bottom-up buffer). The wide form (mmx non-zero) mixes
// in 256 levels on 8-bit channels and reduces channels for 16 bits; the
// plain form mixes in 17 levels through the tables on channels the frame
// already holds reduced.
void SpanRender(const BYTE* stream, const ClipSegments* clip, PixelRef pointer, LONG pitch, std::int32_t mmx,
                std::int32_t bitsPerPixel, const std::int32_t shifts[3], const std::int32_t widths[3],
                const SpanBlendTables* tables);

// Writes a whole block of 32-bit frame pixels; table is 768 words, the
// blue, green and red channel values placed in a 16-bit pixel.
void SpanCopyFrame(const DWORD* pixels, std::int32_t sourcePitch, std::int32_t width, std::int32_t height,
                   const ClipSegments* clip, PixelRef target, LONG targetPitch, std::int32_t bitsPerPixel,
                   const std::int32_t shifts[3], const std::int32_t widths[3], const DWORD* table);

// The 16-bit pixel of an 8-bit channel triple (bytes 0, 1, 2 of the word)
// reduced to the channel widths, as the wide renderers pack it.
DWORD SpanPackWide(DWORD pixel, const std::int32_t shifts[3], const std::int32_t widths[3]);
