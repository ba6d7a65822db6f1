// Kernels that move pixel memory fast: the block copy behind the row copy
// routine of BitDraw. Every member computes exactly what a plain byte copy
// computes; they differ only in how they touch memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/base.h"

// Copies `count` bytes between non-overlapping areas.
using RowCopyFn = void (*)(void* dest, const void* src, std::size_t count);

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
