// Layer I/II requantization and the choice of the Layer II allocation table.

#include "audio/decode/l12_frame.h"

#include <cmath>

#include <gtest/gtest.h>

#include "audio/decode/l12_tables.h"

namespace {

TEST(L12Requantize, KnownValues) {
    struct Case {
        const char* what;
        std::uint32_t code;
        int quantClass;
        int sf;
        std::int32_t sample;
    };
    const Case cases[] = {
        // A 3-level digit 2 (codeword 26 carries 2, 2, 2): +2/3 x scale 2.0.
        {"3 levels, digit 2", 2, 0, 0, 21845},
        {"3 levels, digit 0", 0, 0, 0, -21846},
        {"3 levels, digit 1", 1, 0, 0, 0},
        // Layer I code 3 of the 2-bit class, not a valid code: 4/3 x scale.
        {"2-bit code 3", 3, 0, 0, 43690},
        // The largest scale with F near 1: close to 2.0 (32768).
        {"16 bits, top code", 0xFFFF, 16, 0, 32768},
        {"16 bits, code 0", 0, 16, 0, -32768},
        {"9 levels, digit 8, sf 3", 8, 3, 3, 14563},
        {"15 levels, code 7", 7, 4, 5, 0},
        {"15 levels, code 6, sf 62", 6, 4, 62, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(L12Requantize(c.code, c.quantClass, c.sf), c.sample) << c.what;
}

// 2^(1 - sf/3) x C x (F + D), 1.0 = 16384, cut toward minus infinity: within
// one unit for every class, scale factor and (a spread of) codes.
TEST(L12Requantize, MatchesTheFormula) {
    const L12QuantClass* classes = L12Classes();
    const int levels[kL12ClassCount] = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
    for (int k = 0; k < kL12ClassCount; ++k) {
        const int bits = classes[k].bits;
        const int grouped = classes[k].levels;
        // The grouped classes' digits run to levels - 1, the others' codes to 2^bits - 2.
        const int top = grouped ? grouped - 1 : (1 << bits) - 2;
        const double c = std::ldexp(1.0, bits) / levels[k];
        const double d = grouped ? 0.5 : std::ldexp(1.0, 1 - bits);
        for (int v = 0; v <= top; v += 1 + top / 300) {
            const double f = double(v) / std::ldexp(1.0, bits - 1) - 1.0;
            for (int sf = 0; sf < 64; ++sf) {
                const double exact = c * (f + d) * std::exp2(1.0 - sf / 3.0) * 16384;
                EXPECT_NEAR(L12Requantize(std::uint32_t(v), k, sf), std::floor(exact), 1.0)
                    << "class " << k << " code " << v << " sf " << sf;
            }
        }
    }
}

TEST(L12AllocTable, ChosenByRateAndBitRatePerChannel) {
    struct Case {
        int rate;
        int bitRatePerChannel;
        int subbands;
    };
    const Case cases[] = {
        {44100, 96000, 30},  // 192 kbit/s stereo: table b
        {44100, 64000, 27},  // 128 kbit/s stereo: table a
        {44100, 32000, 8},   // 64 kbit/s stereo: table c
        {32000, 32000, 12},  // 64 kbit/s stereo at 32 kHz: table d
        {48000, 56000, 27},  {48000, 192000, 27}, {48000, 48000, 8}, {32000, 192000, 30},
        {48000, -1, 27},     {44100, -1, 8},      {32000, -1, 12},   {32000, 80000, 27},
        // Free-format rates between the standard steps take the table of the step below.
        {44100, 88000, 27},  {32000, 52000, 12},
    };
    for (const Case& c : cases) {
        const L12AllocTable& t = L12ChooseAllocTable(c.rate, c.bitRatePerChannel);
        EXPECT_EQ(t.subbands, c.subbands) << c.rate << " " << c.bitRatePerChannel;
        for (int sb = 0; sb < t.subbands; ++sb) EXPECT_NE(t.rows[sb], nullptr);
    }
}

}  // namespace
