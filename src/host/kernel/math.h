// Integer helpers of the kernel.
#pragma once

#include "host/base.h"

// a * b / c with a 64-bit product, rounded to the nearest integer with halves
// away from zero; -1 when c is 0 or the result does not fit in 32 bits.
INT MulDiv(INT a, INT b, INT c);
