// The encoder's SIMD transform, quantiser and colour converters against the
// portable routines: exhaustive over divisors and coefficients and over
// colours, and over random and extreme sample blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_convert.h"
#include "codec/jpg_enc_geometry.h"
#include "codec/jpg_enc_dct.h"
#include "codec/jpg_enc_quant.h"

using namespace jpgenc;

namespace {

Quantisers AllDivisors(std::int32_t d) {
    QuantTable table;
    table.fill(d);
    Quantisers q;
    BuildQuantisers(table, 0, &q);
    return q;
}

}  // namespace

// Every divisor 1..32767 and every coefficient within the transforms'
// range: the natural-order output of the SIMD quantiser is QuantiseOne's
// value, AC values clamped as QuantiseZigzag clamps them. Each block holds
// 32 coefficients and their negations; the DC lane is the unclamped one.
TEST(EncSimdQuantiser, EqualsTheDivisionForEveryDivisorAndCoefficient) {
    constexpr std::int32_t kMax = kMaxTransformValue;
    std::vector<std::int32_t> quotient(kMax + 1);
    WorkBlock work;
    alignas(16) std::int16_t got[64];
    for (std::int32_t d = 1; d <= 32767; ++d) {
        const Quantisers q = AllDivisors(d);
        // quotient[m] = (m + d / 2) / d, stepped without dividing.
        std::int32_t value = (d / 2) / d, rest = (d / 2) % d;
        for (std::int32_t m = 0; m <= kMax; ++m) {
            quotient[static_cast<std::size_t>(m)] = value;
            if (++rest == d) {
                rest = 0;
                ++value;
            }
        }
        for (std::int32_t base = 0; base <= kMax; base += 32) {
            for (int i = 0; i < 32; ++i) {
                const std::int32_t m = std::min(base + i, kMax);
                work[2 * i] = m;
                work[2 * i + 1] = -m;
            }
            QuantiseMmx(work, got, q);
            for (int n = 0; n < 64; ++n) {
                const std::int32_t m = work[n] < 0 ? -work[n] : work[n];
                std::int32_t want = quotient[static_cast<std::size_t>(m)];
                if (n > 0) want = std::min(want, kMaxAcValue);
                if (work[n] < 0) want = -want;
                if (got[n] != want) {
                    ADD_FAILURE() << "divisor " << d << ", coefficient " << work[n] << " at " << n << ": " << got[n]
                                  << ", want " << want;
                    return;
                }
            }
        }
    }
}

// The stepped quotients above are the division QuantiseZigzag does; and the
// fast transform's divisors beyond 16 bits quantise everything to 0.
TEST(EncSimdQuantiser, AgreesWithQuantiseZigzagOnEveryPosition) {
    std::mt19937 rng(3);
    for (std::int32_t d : {1, 2, 3, 7, 16, 255, 1000, 4097, 16383, 16384, 16385, 32766, 32767, 32768, 40000, 504003}) {
        QuantTable table;
        for (std::int32_t& t : table) t = std::max<std::int32_t>(1, d - static_cast<std::int32_t>(rng() % 3));
        Quantisers q;
        BuildQuantisers(table, 0, &q);
        for (int trial = 0; trial < 2000; ++trial) {
            WorkBlock work;
            for (std::int32_t& c : work) {
                const std::int32_t r = static_cast<std::int32_t>(rng() % (2 * kMaxTransformValue + 1)) - kMaxTransformValue;
                c = trial % 2 ? r : r / 64;
            }
            if (trial == 0) std::fill(work, work + 64, kMaxTransformValue);
            if (trial == 1) std::fill(work, work + 64, -kMaxTransformValue);
            CoefBlock want;
            QuantiseZigzag(work, want, q);
            alignas(16) std::int16_t got[64];
            QuantiseMmx(work, got, q);
            for (int k = 0; k < 64; ++k)
                ASSERT_EQ(got[EncNatural(k)], want[k]) << "divisor " << d << ", coefficient " << work[EncNatural(k)];
        }
    }
}

namespace {

std::vector<std::vector<std::uint8_t>> ExtremeBlocks() {
    std::vector<std::vector<std::uint8_t>> blocks;
    // Every block of 0 and 255 that is a product of a row and a column
    // pattern reaches the largest coefficient of its frequency pair.
    for (int rowBits = 0; rowBits < 256; rowBits += 3)
        for (int colBits = 0; colBits < 256; colBits += 5) {
            std::vector<std::uint8_t> b(64);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    b[static_cast<std::size_t>(8 * y + x)] = (((rowBits >> x) ^ (colBits >> y)) & 1) ? 255 : 0;
            blocks.push_back(b);
        }
    // The sign pattern of each basis function in 0 and 255, and its inverse:
    // the largest magnitude of that coefficient.
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            for (int invert = 0; invert < 2; ++invert) {
                std::vector<std::uint8_t> b(64);
                const double pi = std::acos(-1.0);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const double basis = std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
                        b[static_cast<std::size_t>(8 * y + x)] = ((basis >= 0) != (invert == 1)) ? 255 : 0;
                    }
                blocks.push_back(b);
            }
    for (std::uint8_t v : {0, 1, 127, 128, 254, 255}) blocks.emplace_back(64, v);
    return blocks;
}

}  // namespace

TEST(EncSimdTransform, FdctMmxEqualsFdctAccurate) {
    std::vector<std::vector<std::uint8_t>> blocks = ExtremeBlocks();
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<std::uint8_t> b(64);
        const std::uint32_t spread = 1 + static_cast<std::uint32_t>(trial % 256);
        for (auto& s : b) s = static_cast<std::uint8_t>(trial % 7 == 0 ? (rng() & 1) * 255 : rng() % spread + (trial % 3) * 60);
        blocks.push_back(b);
    }
    for (const auto& b : blocks) {
        // A stride other than 8: the transform reads rows of a wider strip.
        std::uint8_t strip[8 * 24];
        for (int y = 0; y < 8; ++y) std::copy(b.begin() + 8 * y, b.begin() + 8 * y + 8, strip + 24 * y + 8);
        WorkBlock want, got;
        FdctAccurate(strip + 8, 24, want);
        FdctMmx(strip + 8, 24, got);
        ASSERT_TRUE(std::equal(want, want + 64, got)) << "block starting " << int(b[0]) << " " << int(b[1]);
    }
}

// The quantisers' range holds every coefficient of both transforms.
TEST(EncSimdTransform, CoefficientsStayWithinTheQuantisersRange) {
    std::int32_t largest = 0;
    for (const auto& b : ExtremeBlocks()) {
        WorkBlock acc, fast;
        FdctAccurate(b.data(), 8, acc);
        FdctFast(b.data(), 8, fast);
        for (int i = 0; i < 64; ++i) largest = std::max({largest, std::abs(acc[i]), std::abs(fast[i])});
    }
    EXPECT_GT(largest, 12000);
    EXPECT_LE(largest, kMaxTransformValue);
}

// The two block quantisers give the same coefficients in both modes.
TEST(EncSimdTransform, BlockQuantisersAgreeInBothModes) {
    std::mt19937 rng(2);
    for (std::int32_t mode : {0, 1}) {
        for (std::int32_t quality : {1, 50, 75, 100}) {
            QuantTable table;
            for (int k = 0; k < 64; ++k) table[static_cast<std::size_t>(k)] = std::max(1, (k + 1) * (101 - quality) / 8);
            Quantisers q;
            BuildQuantisers(table, mode, &q);
            for (const auto& b : ExtremeBlocks()) {
                WorkBlock work;
                CoefBlock want, got;
                CreateTransform(0)(mode, b.data(), 8, work, want, q);
                CreateTransform(1)(mode, b.data(), 8, work, got, q);
                ASSERT_TRUE(std::equal(want, want + 64, got)) << "mode " << mode << ", quality " << quality;
            }
        }
    }
}

namespace {

constexpr std::int32_t kSimdClasses[] = {kSample444, kSample422, kSample420};

std::int32_t McuHeight(std::int32_t cls) { return cls == kSample420 ? 16 : 8; }
std::size_t StripBytes(std::int32_t cls, std::int32_t pixels) {
    const std::int32_t width = cls == kSample444 ? 8 : 16;
    return static_cast<std::size_t>((pixels + width - 1) / width) * (cls == kSample444 ? 192u : (cls == kSample422 ? 256u : 384u));
}

// Both converters of a class over one band; the strips must be equal.
void ExpectSameStrips(std::int32_t cls, std::int32_t pixels, const std::vector<const std::uint8_t*>& rows) {
    std::vector<std::uint8_t> want(StripBytes(cls, pixels)), got(want.size());
    CreateConverter(0, cls)->Convert(McuHeight(cls), pixels, want.data(), rows.data());
    CreateConverter(1, cls)->Convert(McuHeight(cls), pixels, got.data(), rows.data());
    ASSERT_EQ(want, got) << "class " << cls << ", " << pixels << " pixels";
}

}  // namespace

// Every blue, green, red value through each SIMD converter: bands of rows of
// 4096 pixels that together hold all 2^24 colours once.
TEST(EncSimdConvert, EveryColourGivesThePortableSamples) {
    constexpr std::int32_t kWidth = 4096;
    for (std::int32_t cls : kSimdClasses) {
        const std::int32_t height = McuHeight(cls);
        std::vector<std::uint8_t> band(static_cast<std::size_t>(kWidth) * height * 3);
        std::vector<const std::uint8_t*> rows;
        for (std::int32_t r = 0; r < height; ++r) rows.push_back(band.data() + static_cast<std::size_t>(r) * kWidth * 3);
        for (std::uint32_t first = 0; first < (1u << 24); first += kWidth * static_cast<std::uint32_t>(height)) {
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kWidth * height); ++i) {
                const std::uint32_t colour = first + i;
                band[3 * i] = static_cast<std::uint8_t>(colour);
                band[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
                band[3 * i + 2] = static_cast<std::uint8_t>(colour >> 16);
            }
            ExpectSameStrips(cls, kWidth, rows);
            if (HasFatalFailure()) return;
        }
    }
}

// Rows of every width up to three MCUs: the SIMD part stops where its reads
// would pass the row's end and the portable part completes the last MCU.
// Each row is its own allocation, so that a read past it is caught.
TEST(EncSimdConvert, EveryWidthCompletesTheLastMcu) {
    std::mt19937 rng(9);
    for (std::int32_t cls : kSimdClasses)
        for (std::int32_t pixels = 1; pixels <= 48; ++pixels) {
            std::vector<std::vector<std::uint8_t>> storage;
            std::vector<const std::uint8_t*> rows;
            for (std::int32_t r = 0; r < McuHeight(cls); ++r) {
                storage.emplace_back(static_cast<std::size_t>(3 * pixels));
                for (auto& b : storage.back()) b = static_cast<std::uint8_t>(rng());
            }
            for (const auto& s : storage) rows.push_back(s.data());
            ExpectSameStrips(cls, pixels, rows);
        }
}
