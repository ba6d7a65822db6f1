// Constant and computed tables of Layer III decoding: scale-factor bands,
// scale-factor lengths, the requantization powers, the IMDCT windows and
// cosines, the alias-reduction butterflies and the synthesis filter bank.
#pragma once

#include <cstdint>

// Band boundaries for one sampling rate: 23 long, 14 short.
struct L3Bands {
    std::int16_t longBands[23];
    std::int16_t shortBands[14];
};

// By [lowSamplingFrequency * 3 + sampling index].
extern const L3Bands kL3Bands[6];

extern const std::uint8_t kL3Pretab[22];
// MPEG-1 scale-factor lengths slen1, slen2 by scalefac_compress.
extern const std::uint8_t kL3Slen[2][16];
// MPEG-2 scale factors per partition by [table][block kind: long, short, mixed][partition].
extern const std::uint8_t kL3PartitionBands[6][3][4];

// The standard's synthesis window in units of 2^-16 (Layer I/II takes it too).
extern const std::int32_t kSynthWindow[512];

struct L3FloatTables {
    float pow43[256];           // x^(4/3)
    float imdctLong[18][36];    // cos(pi/72 (2i + 19)(2k + 1)), by [k][i]
    float imdctShort[6][12];    // cos(pi/24 (2i + 7)(2k + 1)), by [k][i]
    float window[4][36];        // by block type
    float windowShort[12];
    float cs[8];                // alias reduction
    float ca[8];
    float dctScale[32];         // 1 / (2 cos((2k + 1) pi / 2n)) for n = 32, 16, 8, 4, 2 in turn
    float synthWindow[512];     // the standard's window divided by 32
    float isRatio[7][2];        // MPEG-1 intensity factors (left, right) by position
};

// Built once per process, on the first call.
const L3FloatTables& L3GetTables();

// 2^(e/4) x 2^20: the global gain and scale-factor steps of a band in quarter
// powers of two (e = global_gain - 210 - the band's attenuation).
float L3Gain(int e);
