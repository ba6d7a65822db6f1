#include "audio/decode/l12_tables.h"

#include <cmath>

const std::int32_t kL12BitRates[2][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
};

const L12QuantClass* L12Classes() {
    static const struct Built {
        L12QuantClass classes[kL12ClassCount];
        Built() {
            // The grouped classes (3, 5 and 9 levels) carry three samples in
            // one codeword; their digits are read like codewords of 2, 3 or 4
            // bits, with D = 1/2 and C = 2^bits / levels.
            struct Grouped {
                int index, levels, bits, groupBits;
            };
            const Grouped grouped[3] = {{0, 3, 2, 5}, {1, 5, 3, 7}, {3, 9, 4, 10}};
            for (int k = 0; k < kL12ClassCount; ++k) {
                L12QuantClass& q = classes[k];
                // The others have 2^n - 1 levels in n bits: 7, 15, then 31 up.
                const int bits = k == 2 ? 3 : k == 4 ? 4 : k;
                q = {bits, 0, 0, 1 << (25 - bits), {}};
                double c = std::ldexp(1.0, bits) / (std::ldexp(1.0, bits) - 1);
                for (const Grouped& g : grouped) {
                    if (g.index != k) continue;
                    q = {g.bits, g.levels, g.groupBits, 1 << 23, {}, L12DegroupTable(g.levels)};
                    c = std::ldexp(1.0, g.bits) / g.levels;
                }
                for (int f = 0; f < 3; ++f)
                    q.c[f] = static_cast<std::int32_t>(std::lround(c * std::exp2(25.0 - f / 3.0)));
            }
        }
    } built;
    return built.classes;
}

const std::uint16_t* L12DegroupTable(int levels) {
    static const struct Built {
        std::uint16_t three[32], five[128], nine[1024];
        static void Fill(std::uint16_t* table, int size, int levels) {
            for (int code = 0; code < size; ++code) {
                std::uint32_t c = std::uint32_t(code), packed = 0;
                for (int digit = 0; digit < 3; ++digit) {
                    packed |= (c % std::uint32_t(levels)) << (4 * digit);
                    c /= std::uint32_t(levels);
                }
                table[code] = static_cast<std::uint16_t>(packed);
            }
        }
        Built() {
            Fill(three, 32, 3);
            Fill(five, 128, 5);
            Fill(nine, 1024, 9);
        }
    } built;
    return levels == 3 ? built.three : levels == 5 ? built.five : built.nine;
}

namespace {

// The class rows of ISO/IEC 11172-3 Tables 3-B.2a to d.
constexpr L12AllocRow kRowLow = {4, {-1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
constexpr L12AllocRow kRowMid = {4, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}};
constexpr L12AllocRow kRowHigh = {3, {-1, 0, 1, 2, 3, 4, 5, 16}};
constexpr L12AllocRow kRowTop = {2, {-1, 0, 1, 16}};
constexpr L12AllocRow kRowNarrowLow = {4, {-1, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
constexpr L12AllocRow kRowNarrowHigh = {3, {-1, 0, 1, 3, 4, 5, 6, 7}};

constexpr const L12AllocRow* L = &kRowLow;
constexpr const L12AllocRow* M = &kRowMid;
constexpr const L12AllocRow* H = &kRowHigh;
constexpr const L12AllocRow* T = &kRowTop;
constexpr const L12AllocRow* NL = &kRowNarrowLow;
constexpr const L12AllocRow* NH = &kRowNarrowHigh;

constexpr L12AllocTable kTableA = {27, {L, L, L, M, M, M, M, M, M, M, M, H, H, H, H, H, H, H, H, H, H,
                                        H, H, T, T, T, T}};
constexpr L12AllocTable kTableB = {30, {L, L, L, M, M, M, M, M, M, M, M, H, H, H, H, H, H, H, H, H, H,
                                        H, H, T, T, T, T, T, T, T}};
constexpr L12AllocTable kTableC = {8, {NL, NL, NH, NH, NH, NH, NH, NH}};
constexpr L12AllocTable kTableD = {12, {NL, NL, NH, NH, NH, NH, NH, NH, NH, NH, NH, NH}};

}  // namespace

const L12AllocTable& L12ChooseAllocTable(std::int32_t sampleRate, std::int32_t bitRatePerChannel) {
    const std::int32_t bpc = bitRatePerChannel;
    if (sampleRate == 48000 && (bpc >= 56000 || bpc == -1)) return kTableA;
    // The standard rates per channel leave gaps (80 to 96 kbit/s) that only
    // free-format streams fall into: they take the table of the rate below.
    if (sampleRate < 48000 && bpc >= 56000 && bpc < 96000) return kTableA;
    if (sampleRate < 48000 && bpc >= 96000) return kTableB;
    if (sampleRate > 32000) return kTableC;
    return kTableD;
}
