// Kernels that move pixel memory fast: the block copy behind the row copy
// routine of BitDraw, and the packing of 32-bit pixels into 24-bit pixels for
// 24-bit screens. Every member computes exactly what a plain byte copy or a
// plain packing loop computes; they differ only in how they touch memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/base.h"

// Copies `count` bytes between non-overlapping areas.
using RowCopyFn = void (*)(void* dest, const void* src, std::size_t count);

// Packs `count` 32-bit pixels into 24-bit pixels (bytes 0, 1, 2 kept in their
// order, byte 3 dropped). `prefetch` is the same position in the next source
// row; members that prefetch read ahead from it, nothing is read through it.
using PackFn = void (*)(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count);

// Block copies: align the destination to 8 bytes, then copy in blocks of up to
// 4096 bytes that are first read through (pulling the block into the cache)
// and then copied with 8-byte moves; a tail of 8-, 4-, 2- and 1-byte moves.
void KrnCopyBlockAmd(void* dest, const void* src, std::size_t count);     // prefetching
void KrnCopyBlockAmdExt(void* dest, const void* src, std::size_t count);  // stores bypass the cache
void KrnCopyBlockSse(void* dest, const void* src, std::size_t count);     // stores bypass the cache

// The plain memory copy, as a RowCopyFn.
void UtilPlainCopy(void* dest, const void* src, std::size_t count);

// The row copy for this processor: without MMX the plain copy; with 3DNow
// KrnCopyBlockAmdExt on family 6 or later, else KrnCopyBlockAmd; with SSE and
// no 3DNow KrnCopyBlockSse; otherwise the plain copy.
RowCopyFn UtilPickRowCopy();

// Packers: align the destination to 8 bytes by 1, 2 and 4 pixels, then 8
// pixels a round into three 8-byte stores, then tails of 4, 2 and 1 pixels.
// Exactly 3 x count bytes are written.
void KrnPack32To24(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count);  // portable
void KrnPack32To24Mmx(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count);
void KrnPack32To24Amd(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count);
void KrnPack32To24AmdExt(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count);
void KrnPack32To24Sse(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count);

// Row packers without a prefetch pointer; the Nt member's stores bypass the
// cache. Nothing calls them.
void KrnPackRow32To24Mmx(BYTE* dest, const BYTE* src, std::int32_t count);
void KrnPackRow32To24MmxNt(BYTE* dest, const BYTE* src, std::int32_t count);

// Expansion: count 24-bit pixels to 32-bit pixels, the three bytes in their
// order and 0 as the fourth; the last pixel is read as exactly three bytes.
// The members differ in read-ahead (Amd, Sse) only. Nothing calls them.
void KrnExpand24To32Amd(BYTE* dest, const BYTE* src, std::int32_t count);
void KrnExpand24To32Sse(BYTE* dest, const BYTE* src, std::int32_t count);
void KrnExpand24To32Mmx(BYTE* dest, const BYTE* src, std::int32_t count);

// The packer for this processor: with MMX and 3DNow KrnPack32To24AmdExt on
// family 6 or later, else KrnPack32To24Amd; with MMX and SSE KrnPack32To24Sse;
// with MMX only KrnPack32To24Mmx; without MMX the portable KrnPack32To24.
PackFn KrnPickPack32To24();
