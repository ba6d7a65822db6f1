// Quantisation tables of the encoder: quality scaling of the base tables or
// the caller's custom tables, the DQT segment, and the divisors a table gives
// the quantisers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "codec/jpg_enc.h"

namespace jpgenc {

class ByteSink;
class EncComponentList;

using QuantTable = std::array<std::int32_t, 64>;  // zigzag order

// The divisors a block's coefficients are divided by: 32-bit in zigzag order
// for the portable quantiser, and the 16-bit natural-order arrays of the SIMD
// quantiser, which divides (|c| + half) by d exactly as
// ((2 (|c| + half) * reciprocal) >> 16) * scale >> 16, with reciprocal
// ceil(2^(15 + l) / d) and scale 2^(16 - l) for l the bits of d - 1. A
// divisor of 1 has no such pair (its scale would be 65536): its lanes take
// |c| itself through `identity`. A fast-transform divisor above 32767
// quantises every coefficient that transform gives to 0: all its arrays are 0.
struct Quantisers {
    std::array<std::int32_t, 64> divisor{};
    std::array<std::int32_t, 64> half{};
    alignas(16) std::array<std::uint16_t, 64> half16{};
    alignas(16) std::array<std::uint16_t, 64> reciprocal{};
    alignas(16) std::array<std::uint16_t, 64> scale{};
    alignas(16) std::array<std::uint16_t, 64> identity{};
};

// Scale factors of the fast transform, natural order: round(16384 s(u) s(v)).
const std::array<std::int32_t, 64>& FastDctScale();

class QuantTables {
public:
    // Fills the slots from the settings (custom tables or quality scaling) and
    // clips to 255 when force baseline is set. Custom tables may change the
    // components' slots. 1024 for a quality outside 1..100 without custom tables.
    void BuildTables(const JpgEncSettings& settings, std::int32_t colourModel, EncComponentList& components);
    void ClipBaseline();
    bool AllEightBit() const;
    // The DQT segment after its marker: length, then every built slot.
    void WriteDqt(ByteSink& sink) const;
    // 1012 when the slot is empty.
    const QuantTable& TableOf(std::int32_t slot) const;

private:
    std::array<std::unique_ptr<QuantTable>, 4> slots_;
};

// Divisors for `table` and the transform choice (non-zero: fast transform,
// whose output carries the scale factors). Every divisor is at least 1.
void BuildQuantisers(const QuantTable& table, std::int32_t transformChoice, Quantisers* out);

// The quality scale of the base tables: 5000 / q below 50, else 200 - 2q.
std::int32_t QualityScale(std::int32_t quality);

}  // namespace jpgenc
