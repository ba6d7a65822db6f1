// The SIMD members behind the row converters: each computes exactly what the
// portable converter of its cell computes, eight pixels a round. The members
// of a family differ only in how they read ahead: the Amd members with the
// first-level hint, the Sse members into every cache level, the Mmx members
// not at all. All take the RowConverter arguments (x, y: the dither position
// of the first pixel, for the 16-bit families).
#pragma once

#include "display/low/row_conv.h"

#define KRN_CONV_FAMILY(name)                                                                          \
    void name##Amd(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* state,          \
                   std::int32_t x, std::int32_t y);                                                  \
    void name##Sse(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* state,          \
                   std::int32_t x, std::int32_t y);                                                  \
    void name##Mmx(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* state,          \
                   std::int32_t x, std::int32_t y)

// 24-bit to blue, green, red, 0; source rows are read four bytes a pixel only
// where the bytes lie inside the run.
KRN_CONV_FAMILY(KrnConv24To32);
// A copy of 3 x count bytes (24-bit to the same 24-bit layout).
KRN_CONV_FAMILY(KrnCopyBytes);
// 24-bit to dithered 16-bit pixels of the state's layout.
KRN_CONV_FAMILY(KrnConv24To16);
// Palette indexes to the state's palette pixels: 32-bit, their low three
// bytes, and the dithered 16-bit palette-index tables.
KRN_CONV_FAMILY(KrnConv8To32);
KRN_CONV_FAMILY(KrnConv8To24);
KRN_CONV_FAMILY(KrnConv8To16);

#undef KRN_CONV_FAMILY

// 32-bit (blue, green, red, unused) to dithered 16-bit pixels.
void KrnConv32To16Mmx(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* state, std::int32_t x,
                      std::int32_t y);
