// Row converters: one run of 24-bit, 32-bit or palette-index pixels into the
// pixels of a screen's PixelFormat, with a 2x2 ordered dither for 15/16-bit
// screens. ConvChoose picks the routine and fills the tables it needs.
#pragma once

#include <cstdint>

#include "display/low/pixel_format.h"
#include "host/base.h"

// Source kinds of ConvChoose.
inline constexpr int kConvSrc24 = 0;    // bytes blue, green, red
inline constexpr int kConvSrc32 = 2;    // bytes blue, green, red, unused
inline constexpr int kConvSrcBits = 7;  // 1-bit indexes, expanded by the caller (ConvExpandBits)
inline constexpr int kConvSrcIndex = 8; // 8-bit indexes into a 256-entry palette

// Caller-owned state of one draw. Channel order everywhere is blue, green, red
// (bytes 0, 1, 2 of a source pixel); the four dither positions are
// 2 * (row parity) + (column parity).
struct ConvState {
    std::uint16_t quantMul[4] = {};      // 256 << width per channel; the fourth stays 0
    std::uint16_t shiftMul[4] = {};      // 1 << shift per channel; the fourth stays 0
    BYTE ditherAdd[4][4] = {};           // per position: dither add per channel, then 0
    DWORD chanTable[4][3][256] = {};     // per position and channel: contribution to the pixel
    DWORD palPixel[256] = {};            // palette entries as pixels of formats 0 to 5
    DWORD palIndexTable[4][256] = {};    // palette entries as dithered 16-bit pixels
    BYTE* bitRow = nullptr;              // owned: one byte per source pixel of a 1-bit row
    std::int32_t bitSource = 0;          // 1 when prepared for a 1-bit source
};

using RowConverter = void (*)(BYTE* dest, const BYTE* src, std::int32_t count,
                              const ConvState* state, std::int32_t x, std::int32_t y);

// 1 when three channels (blue, green, red) of the given shifts and widths make
// a 16-bit layout the 16-bit tables can express: every width 4 to 6 and every
// field inside the 16 bits; else 0.
int ConvValid16Layout(const std::int32_t shifts[3], const std::int32_t widths[3]);

// Sets the bit-row buffer to null; run on every new state before ConvChoose.
void ConvClear(ConvState* state);

// The converter for a destination format and source kind, with the state's
// tables filled; null when the pair is not supported, when a Pix16 layout is
// not valid (ConvValid16Layout), or when the bit-row buffer cannot be made.
// Shifts and widths are read only for Pix16, the palette (256 entries blue,
// green, red, unused) only for index kinds; of the sizes only the source width
// is used (the bit-row buffer's size).
RowConverter ConvChoose(std::int32_t format, const std::int32_t shifts[3], const std::int32_t widths[3],
                        int sourceKind, const BYTE* palette, ConvState* state,
                        std::int32_t destWidth, std::int32_t destHeight,
                        std::int32_t sourceWidth, std::int32_t sourceHeight);

// Frees the bit-row buffer and sets it to null.
void ConvFree(ConvState* state);

// Multipliers, dither-add records and channel tables for a 16-bit layout. A
// channel whose width is outside 4 to 6 gets no table entries.
void ConvBuild16Tables(ConvState* state, const std::int32_t shifts[3], const std::int32_t widths[3]);
// The four palette-index tables for a 16-bit layout.
void ConvBuildPal16Tables(ConvState* state, const std::int32_t shifts[3], const std::int32_t widths[3],
                          const BYTE* palette);
// The palette pixels for formats 0 to 5; other formats leave them as they are.
void ConvBuildPalTable(ConvState* state, const BYTE* palette, std::int32_t format);

// Expands count 1-bit pixels, most significant bit first, into bytes 0 or 1.
void ConvExpandBits(BYTE* dest, const BYTE* src, std::int32_t count);

// 24-bit pixels to undithered 5-6-5 words with red high.
void ConvBgr24To565(WORD* dest, const BYTE* src, std::int32_t count);
