// Pixel routines the transition engine carries but nothing calls: a
// cross-fade of rows of 32-bit pixels, a cross-shaped filter of one row, and
// two block differences of 8-bit samples for motion search. Each SIMD
// routine has a scalar form beside it that computes exactly the same.
#pragma once

#include <cstdint>

#include "host/base.h"

// Every byte of `rows` rows of `width` 32-bit pixels: A + ((B - A) x weight
// >> 7) in signed 16-bit arithmetic, saturated to 0..255 (weight 0 gives A,
// 128 gives B). The rows of all three images lie `stride` bytes apart.
// The SIMD form writes aligned destinations past the caches and fences its
// stores before it returns.
void KrnCrossFadeRows(BYTE* dest, const BYTE* a, const BYTE* b, std::int32_t width, std::int32_t rows,
                      std::int32_t stride, std::int32_t weight);
void KrnCrossFadeRowsScalar(BYTE* dest, const BYTE* a, const BYTE* b, std::int32_t width, std::int32_t rows,
                            std::int32_t stride, std::int32_t weight);

// Weights of the cross filter; `spare` is kept but not used.
struct CrossFilterWeights {
    std::int32_t upDown = 0, left = 0, centre = 0, right = 0, spare = 0, shift = 0;
};

// Every byte of pixels 1 to width - 2 of a row of 32-bit pixels: (left x wl
// + centre x wc + right x wr + (above + below) x wud) shifted right
// arithmetically by `shift`, in 16-bit arithmetic, saturated to 0..255; the
// first and the last pixel are copied unfiltered.
void KrnCrossFilterRow(BYTE* dest, const BYTE* above, const BYTE* row, const BYTE* below, std::int32_t width,
                       const CrossFilterWeights& w);
void KrnCrossFilterRowScalar(BYTE* dest, const BYTE* above, const BYTE* row, const BYTE* below, std::int32_t width,
                             const CrossFilterWeights& w);

// The sum of absolute differences of the 8 x 8 block against the search area
// at every offset (x, y), x below width and y below height, row by row; the
// first offset whose sum is smaller than every earlier one (and than 0xFFFF)
// and its sum. Block and area rows lie `pitch` bytes apart; only pitches
// 784, 392 and 196 are supported: any other returns false and sets nothing.
bool KrnBlockMatch(std::int32_t pitch, const BYTE* block, const BYTE* area, std::int32_t width, std::int32_t height,
                   std::int32_t* outX, std::int32_t* outY, std::int32_t* outSum);
bool KrnBlockMatchScalar(std::int32_t pitch, const BYTE* block, const BYTE* area, std::int32_t width,
                         std::int32_t height, std::int32_t* outX, std::int32_t* outY, std::int32_t* outSum);

// The sum of absolute differences of the 8 x 8 block against the reference
// at a full (0), horizontal half (1), vertical half (2) or diagonal half (3)
// position, chosen by halfY x 2 + halfX: the sample itself, the rounded
// average (a + b + 1) / 2 with its right or lower neighbour, or (a + b + c +
// d + 2) / 4 of the 2 x 2 samples. Rows lie 784 bytes apart; any other pitch
// gives -1.
std::int32_t KrnHalfPixelDiff(const BYTE* block, const BYTE* reference, std::int32_t pitch, std::int32_t halfX,
                              std::int32_t halfY);
std::int32_t KrnHalfPixelDiffScalar(const BYTE* block, const BYTE* reference, std::int32_t pitch,
                                    std::int32_t halfX, std::int32_t halfY);
