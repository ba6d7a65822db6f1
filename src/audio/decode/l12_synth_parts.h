// What the synthesis filter kinds share: the cosine matrix, the window and
// the choice of the 32 history values a block stores.
#pragma once

#include <cstdint>

#include "audio/decode/l12_synth.h"

// N[row][k] = cos((16 + row)(2k + 1) pi / 64), 1.0 = 2^30.
std::int64_t SynthCosine(int row, int k);

// The rows of N behind the 32 values a block stores: V[0..15] and V[33..48].
// The other 32 follow by V[16] = 0, V[32 - i] = -V[i], V[48 + i] = V[48 - i].
inline constexpr int SynthStoredRow(int j) { return j < 16 ? j : j + 17; }

// D[n] of the standard's window, n = 0..511, 1.0 = 16384, the fraction
// dropped toward zero. D[512 - n] = -D[n], except that D[448], D[384] and
// D[320] equal D[64], D[128] and D[192]: the whole table is kept.
std::int32_t SynthWindow(int n);

// Kinds 0 to 6.
SynthesisFilter* SynthCreateTableFilter(int kind, bool halfRate);
