// Small kernels that sit with the scaling routines: the four-to-one box
// average of 32-bit pixels behind the frame reduction, single-pixel linear and
// bilinear interpolation, and the stand-alone box reductions of 24-bit rows.
// Every byte of a 32-bit pixel is a channel of its own, the fourth included.
#pragma once

#include <cstdint>

#include "host/base.h"

// Output pixel i, byte k: the sum of byte k of the 16 pixels 4i ... 4i + 3 of
// the four rows, >> 4. A count of 0 writes nothing.
void KrnBoxReduce4(DWORD* dest, const DWORD* row0, const DWORD* row1, const DWORD* row2, const DWORD* row3,
                   std::int32_t count);

// Per byte: a + (((b - a) * weight) >> 7), the shift arithmetic, saturated to
// a byte; weight in 1/128 (0 gives a, 128 gives b).
DWORD KrnLerpPixel(DWORD a, DWORD b, std::int32_t weight);

// The pixels p00 at `pixel`, p01 four bytes on, p10 one pitch on and p11 one
// pitch and four bytes on, weighted by fx and fy in eighths (0 to 8), per
// byte: T = 8 p00 + (p01 - p00) fx, B = 8 p10 + (p11 - p10) fx,
// (8 T + (B - T) fy) >> 6, saturated to a byte.
DWORD KrnBilerpPixel(const BYTE* pixel, std::int32_t pitch, std::int32_t fx, std::int32_t fy);

// Box averages of 24-bit source rows: rows[0 ...] are the two or four rows of
// one output row; output pixel i averages the 2 x 2 or 4 x 4 block from source
// column 2i or 4i, per channel the sum >> 2 or >> 4; the 32-bit forms write 0
// as the fourth byte.
void BoxReduce2To24(const BYTE* const* rows, BYTE* dest, std::int32_t count);
void BoxReduce2To32(const BYTE* const* rows, BYTE* dest, std::int32_t count);
void BoxReduce4To24(const BYTE* const* rows, BYTE* dest, std::int32_t count);
void BoxReduce4To32(const BYTE* const* rows, BYTE* dest, std::int32_t count);
