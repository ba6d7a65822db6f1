// The platform's C run-time generator, per thread: each thread starts with
// seed 1; every call sets state = state * 214013 + 2531011 (mod 2^32) and
// returns (state >> 16) & 0x7FFF. Kept apart from the C library's rand.
#pragma once

namespace crt {

inline constexpr int kRandMax = 0x7FFF;

int rand();
void srand(unsigned seed);

}  // namespace crt
