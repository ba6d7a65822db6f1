// Constant tables of the JPEG codec: the zig-zag order, the EXTEND tables, the
// coefficient marks of the block decoders, the inverse-DCT matrix and the
// YCbCr-to-RGB tables. All are fixed data or built once before main().
#pragma once

#include <array>
#include <cstdint>

// Natural (row-major) index of zig-zag position k for k = 0..63, followed by
// 16 zeros so that a run past position 63 still reads a valid index.
extern const std::array<std::int32_t, 80> NaturalOrder;

// Transposed index of zig-zag position k: column x 8 + row of NaturalOrder[k]
// (the 16 padding entries give 0).
extern const std::array<std::int32_t, 80> TransposedOrder;

// Bit masks 1 << i for i < 64, 0 for the padding entries 64..79.
extern const std::array<std::uint64_t, 80> BitMasks;

// For zig-zag position k (1..63): 1 << (column of NaturalOrder[k]); entry 0 is 0.
extern const std::array<std::uint8_t, 64> ColumnFlags;

// EXTEND: an s-bit magnitude v below ExtendThreshold[s] becomes v + ExtendOffset[s].
extern const std::array<std::int32_t, 17> ExtendThreshold;  // 2^(s-1), [0] = 0
extern const std::array<std::int32_t, 16> ExtendOffset;     // 1 - 2^s, [0] = 0

// The signed value of the s-bit magnitude v, s = 0..15.
inline std::int32_t ExtendValue(std::uint32_t v, int s) {
    const auto iv = static_cast<std::int32_t>(v);
    const auto i = static_cast<std::size_t>(s);
    return iv < ExtendThreshold[i] ? iv + ExtendOffset[i] : iv;
}

// Inverse-DCT matrix M[k][n]: input frequency k, output position n, 13
// fraction bits.
extern const std::int16_t IdctMatrix[8][8];

// A sample value clamped to 0..255.
inline std::uint8_t ClampSample(std::int32_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// YCbCr to RGB tables, indexed by the chroma sample, 14 fraction bits.
struct YccTables {
    std::int32_t rFromCr[256];   // (22970 x + 8192) >> 14, x = i - 128
    std::int32_t bFromCb[256];   // (29032 x + 8192) >> 14
    std::int32_t gFromCr[256];   // -11700 x
    std::int32_t gFromCb[256];   // -5638 x + 8192
};
extern const YccTables YccTable;
