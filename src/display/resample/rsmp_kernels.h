// SIMD row routines of the resampler's stages. Each computes exactly what the
// stage's portable routine computes for channels 0 to 2 and writes 0 as the
// fourth byte of every pixel. The members of a family differ only in read-ahead
// hints (Amd, Sse) and in y-stage stores that bypass the cache (Ext).
#pragma once

#include <cstdint>

#include "host/base.h"

// x routines: `count` outputs into a line of 4-byte pixels. Output i reads the
// source pixels from byte offset[i] on (source bytes 1: indexes through pal,
// 3 or 4); the filtered and cubic ones weigh `window` pixels (even; cubic 4)
// by weight[i * window ...] in 1/4096, the linear ones two pixels by weight[i]
// and 128 - weight[i] in 1/128. A 24-bit source is read as eight bytes a pair
// of taps, so the caller leaves outputs whose last tap lies within two bytes
// of the row's end to the portable routine.
using RsmpWindowRowFn = void (*)(BYTE* line, const BYTE* src, std::int32_t count, const std::int32_t* offset,
                                 const std::int16_t* weight, std::int32_t window, std::int32_t srcBytes,
                                 const BYTE (*pal)[4]);
using RsmpLerpRowFn = void (*)(BYTE* line, const BYTE* src, std::int32_t count, const std::int32_t* offset,
                               const std::int32_t* weight, std::int32_t srcBytes, const BYTE (*pal)[4]);

void KrnFilterRowAmd(BYTE*, const BYTE*, std::int32_t, const std::int32_t*, const std::int16_t*, std::int32_t,
                     std::int32_t, const BYTE (*)[4]);
void KrnFilterRowSse(BYTE*, const BYTE*, std::int32_t, const std::int32_t*, const std::int16_t*, std::int32_t,
                     std::int32_t, const BYTE (*)[4]);
void KrnFilterRowMmx(BYTE*, const BYTE*, std::int32_t, const std::int32_t*, const std::int16_t*, std::int32_t,
                     std::int32_t, const BYTE (*)[4]);
void KrnLerpRowAmd(BYTE*, const BYTE*, std::int32_t, const std::int32_t*, const std::int32_t*, std::int32_t,
                   const BYTE (*)[4]);
void KrnLerpRowAmdExt(BYTE*, const BYTE*, std::int32_t, const std::int32_t*, const std::int32_t*, std::int32_t,
                      const BYTE (*)[4]);
void KrnLerpRowSse(BYTE*, const BYTE*, std::int32_t, const std::int32_t*, const std::int32_t*, std::int32_t,
                   const BYTE (*)[4]);
void KrnLerpRowMmx(BYTE*, const BYTE*, std::int32_t, const std::int32_t*, const std::int32_t*, std::int32_t,
                   const BYTE (*)[4]);

// y routines: `count` 32-bit pixels {c0, c1, c2, 0} into dest from the lines
// of the window: the filtered ones weigh `window` lines (even) by weight[0 ...],
// clamping to 0 to 255; the linear ones two lines by weight and 128 - weight.
using RsmpWindowColFn = void (*)(BYTE* dest, BYTE* const* lines, std::int32_t window, const std::int16_t* weight,
                                 std::int32_t count);
using RsmpLerpColFn = void (*)(BYTE* dest, const BYTE* line0, const BYTE* line1, std::int32_t weight,
                               std::int32_t count);

void KrnFilterColExt(BYTE*, BYTE* const*, std::int32_t, const std::int16_t*, std::int32_t);
void KrnFilterColMmx(BYTE*, BYTE* const*, std::int32_t, const std::int16_t*, std::int32_t);
void KrnLerpColExt(BYTE*, const BYTE*, const BYTE*, std::int32_t, std::int32_t);
void KrnLerpColMmx(BYTE*, const BYTE*, const BYTE*, std::int32_t, std::int32_t);

// Nearest y: `count` 32-bit pixels {c0, c1, c2, 0} of the single line's
// source pixels index[i] (source bytes 1 through pal, 3 or 4). A 24-bit pixel
// is read as four bytes for the first tailCount outputs only; the rest, which
// pick the row's last pixel, as three. The Amd members read ahead, the AmdExt
// and Sse members also store around the cache. The stage turns the row into
// 24-bit or 16-bit output like the other y routines.
using RsmpNearestFn = void (*)(BYTE* dest, const BYTE* line, std::int32_t count, std::int32_t tailCount,
                               const std::int32_t* index, std::int32_t srcBytes, const BYTE (*pal)[4]);
void KrnNearestMmx(BYTE*, const BYTE*, std::int32_t, std::int32_t, const std::int32_t*, std::int32_t, const BYTE (*)[4]);
void KrnNearestAmd(BYTE*, const BYTE*, std::int32_t, std::int32_t, const std::int32_t*, std::int32_t, const BYTE (*)[4]);
void KrnNearestAmdExt(BYTE*, const BYTE*, std::int32_t, std::int32_t, const std::int32_t*, std::int32_t,
                      const BYTE (*)[4]);
void KrnNearestSse(BYTE*, const BYTE*, std::int32_t, std::int32_t, const std::int32_t*, std::int32_t, const BYTE (*)[4]);

// The cubic routines are the window routines over four taps.
inline constexpr RsmpWindowRowFn KrnCubicRowAmd = KrnFilterRowAmd;
inline constexpr RsmpWindowRowFn KrnCubicRowSse = KrnFilterRowSse;
inline constexpr RsmpWindowRowFn KrnCubicRowMmx = KrnFilterRowMmx;
inline constexpr RsmpWindowColFn KrnCubicColExt = KrnFilterColExt;
inline constexpr RsmpWindowColFn KrnCubicColMmx = KrnFilterColMmx;

// The resampler's copies of the capability words.
struct RsmpCaps {
    std::uint32_t mmx, amd3dNow, amd3dNowFamily6, sse;
};
// The members of the stage for the capabilities; null without MMX (the
// portable routine then runs).
RsmpWindowRowFn RsmpPickFilterRow(const RsmpCaps& caps);
RsmpWindowRowFn RsmpPickCubicRow(const RsmpCaps& caps);
RsmpLerpRowFn RsmpPickLerpRow(const RsmpCaps& caps);
// Filtered and cubic y alike: Ext with SSE or 3DNow on family 6, else Mmx.
RsmpWindowColFn RsmpPickWindowCol(const RsmpCaps& caps);
RsmpLerpColFn RsmpPickLerpCol(const RsmpCaps& caps);
RsmpNearestFn RsmpPickNearest(const RsmpCaps& caps);
