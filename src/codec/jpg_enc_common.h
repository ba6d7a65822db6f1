// Small tables the encoder's stages share.
#pragma once

#include <array>
#include <cstdint>

#include "codec/jpg_result.h"
#include "codec/jpg_tables.h"

namespace jpgenc {

// Number of bits of |v| (0 for 0), indexed by v + 2048 for v in -2048..2047
// (12 for -2048).
extern const std::array<std::uint8_t, 4096> MagnitudeCategories;
inline std::int32_t MagnitudeCategory(std::int32_t v) { return MagnitudeCategories[static_cast<std::size_t>(v + 2048)]; }

// Natural (row-major) index of zigzag position k.
inline std::int32_t EncNatural(std::int32_t k) { return NaturalOrder[static_cast<std::size_t>(k)]; }

}  // namespace jpgenc
