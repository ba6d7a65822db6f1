#include "codec/jpg_tables.h"

namespace {

constexpr std::array<std::int32_t, 80> MakeNaturalOrder() {
    // Walk the anti-diagonals of the 8x8 block, alternating direction.
    std::array<std::int32_t, 80> order{};
    int k = 0;
    for (int d = 0; d < 15; ++d) {
        const int lo = d < 8 ? 0 : d - 7;
        const int hi = d < 8 ? d : 7;
        for (int i = lo; i <= hi; ++i) {
            const int row = (d % 2 == 0) ? d - i : i;
            order[static_cast<std::size_t>(k++)] = row * 8 + (d - row);
        }
    }
    return order;
}

constexpr std::array<std::int32_t, 80> MakeTransposedOrder(const std::array<std::int32_t, 80>& natural) {
    std::array<std::int32_t, 80> t{};
    for (std::size_t k = 0; k < 80; ++k) t[k] = natural[k] / 8 + 8 * (natural[k] % 8);
    return t;
}

constexpr std::array<std::uint64_t, 80> MakeBitMasks() {
    std::array<std::uint64_t, 80> m{};
    for (std::size_t i = 0; i < 64; ++i) m[i] = std::uint64_t{1} << i;
    return m;
}

constexpr std::array<std::uint8_t, 64> MakeColumnFlags(const std::array<std::int32_t, 80>& natural) {
    std::array<std::uint8_t, 64> f{};
    for (std::size_t k = 1; k < 64; ++k) f[k] = static_cast<std::uint8_t>(1u << (natural[k] % 8));
    return f;
}

constexpr std::array<std::int32_t, 17> MakeThreshold() {
    std::array<std::int32_t, 17> t{};
    for (std::size_t s = 1; s < 17; ++s) t[s] = 1 << (s - 1);
    return t;
}

constexpr std::array<std::int32_t, 16> MakeOffset() {
    std::array<std::int32_t, 16> o{};
    for (std::size_t s = 1; s < 16; ++s) o[s] = 1 - (1 << s);
    return o;
}

YccTables MakeYccTables() {
    YccTables t{};
    for (int i = 0; i < 256; ++i) {
        const int x = i - 128;
        t.rFromCr[i] = (22970 * x + 8192) >> 14;
        t.bFromCb[i] = (29032 * x + 8192) >> 14;
        t.gFromCr[i] = -11700 * x;
        t.gFromCb[i] = -5638 * x + 8192;
    }
    return t;
}

}  // namespace

const std::array<std::int32_t, 80> NaturalOrder = MakeNaturalOrder();
const std::array<std::int32_t, 80> TransposedOrder = MakeTransposedOrder(MakeNaturalOrder());
const std::array<std::uint64_t, 80> BitMasks = MakeBitMasks();
const std::array<std::uint8_t, 64> ColumnFlags = MakeColumnFlags(MakeNaturalOrder());
const std::array<std::int32_t, 17> ExtendThreshold = MakeThreshold();
const std::array<std::int32_t, 16> ExtendOffset = MakeOffset();

// Rounded 8192 x sqrt(2) x cos((2n + 1) k pi / 16), with the one-off entries
// that the matrix transform's results are defined by.
const std::int16_t IdctMatrix[8][8] = {
    {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192},
    {11363, 9633, 6437, 2260, -2260, -6437, -9633, -11363},
    {10703, 4433, -4433, -10703, -10703, -4433, 4433, 10703},
    {9633, -2259, -11362, -6436, 6436, 11362, 2259, -9633},
    {8192, -8192, -8192, 8192, 8192, -8192, -8192, 8192},
    {6437, -11362, 2261, 9633, -9633, -2261, 11362, -6437},
    {4433, -10704, 10704, -4433, -4433, 10704, -10704, 4433},
    {2260, -6436, 9633, -11363, 11363, -9633, 6436, -2260},
};

const YccTables YccTable = MakeYccTables();
