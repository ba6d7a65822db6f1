// Forward transforms and the quantiser of the encoder, and the stored block
// form of coefficient input.
#pragma once

#include <cstdint>

namespace jpgenc {

struct Quantisers;

// Work block: 64 values in natural order (8 v + u).
using WorkBlock = std::int32_t[64];
// Coefficient block: 64 values in zigzag order.
using CoefBlock = std::int16_t[64];

// Integer DCT with 13-bit constants: true DCT coefficients of the level-shifted
// samples (all 255 gives DC 1016).
void FdctAccurate(const std::uint8_t* samples, std::int32_t stride, WorkBlock out);
// Fast DCT with 8-bit constants: coefficients times 8 s(u) s(v).
void FdctFast(const std::uint8_t* samples, std::int32_t stride, WorkBlock out);
// The transform of the mode: 0 accurate, anything else fast.
void Fdct(std::int32_t mode, const std::uint8_t* samples, std::int32_t stride, WorkBlock out);
// The accurate transform in SIMD lanes: the same integers as FdctAccurate.
void FdctMmx(const std::uint8_t* samples, std::int32_t stride, WorkBlock out);

// (c + d/2) / d rounded away from zero, zigzag output.
inline std::int32_t QuantiseOne(std::int32_t c, std::int32_t d, std::int32_t h) {
    return c >= 0 ? (h + c) / d : -((h - c) / d);
}
// The largest AC magnitude of 8-bit JPEG (size 10).
inline constexpr std::int32_t kMaxAcValue = 1023;
// QuantiseOne of every coefficient, zigzag output; AC values are clamped to
// -kMaxAcValue..kMaxAcValue.
void QuantiseZigzag(const WorkBlock work, CoefBlock out, const Quantisers& q);
// A bound of the coefficient magnitudes either transform gives (the fast
// one's largest, about 13000, at the lowest AC frequencies of a block of 0
// and 255; its DC of a flat block of 0 is -8192).
inline constexpr std::int32_t kMaxTransformValue = 16383;
// QuantiseZigzag's values in natural order, in SIMD lanes, for every
// coefficient within kMaxTransformValue.
void QuantiseMmx(const WorkBlock work, std::int16_t natural[64], const Quantisers& q);

// Transform and quantiser of one block of samples: the mode's transform and
// QuantiseZigzag, or, with the SIMD word, FdctMmx (FdctFast in the fast
// mode, whose factors the divisors carry), QuantiseMmx and the copy into
// zigzag order. Both give the same coefficients.
using BlockQuantiser = void (*)(std::int32_t mode, const std::uint8_t* samples, std::int32_t stride, WorkBlock work,
                                CoefBlock out, const Quantisers& q);
// The SIMD kind when useMmx is 1, else the portable one.
BlockQuantiser CreateTransform(std::int32_t useMmx);

// StoredBlock: 16-bit DC (little-endian), a count byte (0..63), then count
// entries of a position byte (zigzag index + 1, 2..64, increasing) and a
// 16-bit value, all non-zero. Values outside -1023..1023 (DC -1024..1023)
// cannot be coded in 8-bit JPEG and are refused with 1024, as is a broken
// position list.
struct StoredEntry {
    std::int32_t zigzag;
    std::int32_t value;
};
struct StoredView {
    std::int32_t dc = 0;
    std::int32_t count = 0;
    StoredEntry entries[63];
};
void ReadStoredBlock(const std::uint8_t* block, StoredView* out);
// Expands a StoredBlock into a coefficient block.
void ExpandStoredBlock(const std::uint8_t* block, CoefBlock out);

}  // namespace jpgenc
