// Tables of MPEG-1 audio Layer I and II: bit rates, the quantization classes
// with their requantization constants, and the Layer II bit-allocation tables.
#pragma once

#include <cstdint>

// By [layer I, layer II][bit-rate index], in kbit/s; 0 for the free format
// (index 0) and the forbidden index 15.
extern const std::int32_t kL12BitRates[2][16];

inline constexpr int kL12ClassCount = 17;

// One quantization class (3, 5, 7, 9, 15, 31, ... 65535 levels).
struct L12QuantClass {
    std::int32_t bits;       // bits of one codeword (of one digit when grouped)
    std::int32_t levels;     // Layer II grouped classes: the base of the digits; else 0
    std::int32_t groupBits;  // Layer II grouped classes: bits of the codeword of three samples
    std::int32_t d;          // the constant D, 1.0 = 2^24
    // The constant C times 2^0, 2^(-1/3) and 2^(-2/3), 1.0 = 2^25.
    std::int32_t c[3];
    // Layer II grouped classes: L12DegroupTable(levels); else null.
    const std::uint16_t* degroup = nullptr;
};

// The classes, built once for the process.
const L12QuantClass* L12Classes();

// A class's view of scale factor index sf: C x 2^(-(sf mod 3)/3) and the
// shift 34 + sf div 3 that divides the product.
struct L12Scale {
    std::int64_t c;
    int shift;
};
inline L12Scale L12ScaleOf(const L12QuantClass& q, int sf) { return {q.c[sf % 3], 34 + sf / 3}; }

// The sample of codeword (or digit) v, 1.0 = 16384: F = v with its top bit
// inverted as a two's complement fraction in Q24, (F + D) x C' >> shift.
inline std::int32_t L12RequantizeScaled(std::uint32_t v, const L12QuantClass& q, L12Scale s) {
    // The inverted codeword at the top of 32 bits, shifted back to Q24 with
    // its sign (no bit is lost: 32 - bits >= 7).
    const std::uint32_t top = 1u << (q.bits - 1);
    const std::int32_t f = static_cast<std::int32_t>((v ^ top) << (32 - q.bits)) >> 7;
    return static_cast<std::int32_t>((std::int64_t(f + q.d) * s.c) >> s.shift);
}

// The three digits of a grouped class's codeword, 4 bits each, the first
// sample's in the low bits: c mod L, (c / L) mod L, (c / L^2) mod L.
const std::uint16_t* L12DegroupTable(int levels);

// Layer I: the class of allocation value 1..14 (2^(n+1) - 1 levels).
inline constexpr int L12Layer1Class(int allocation) { return allocation == 1 ? 0 : allocation == 2 ? 2 : allocation + 1; }

// One subband's bit allocation in Layer II: the width of the allocation field
// and the class of each allocation index (-1: no bits).
struct L12AllocRow {
    std::int32_t width;
    std::int8_t classes[16];
};

struct L12AllocTable {
    std::int32_t subbands;
    const L12AllocRow* rows[30];
};

// The table of a Layer II frame by sample rate and bit rate per channel
// (-1 for the free format).
const L12AllocTable& L12ChooseAllocTable(std::int32_t sampleRate, std::int32_t bitRatePerChannel);
