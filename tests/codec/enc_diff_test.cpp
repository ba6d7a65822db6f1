// The image-difference view and the PSNR meter.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "codec/jpg_diff.h"

namespace {

std::vector<std::uint8_t> Row(std::initializer_list<int> v) { return std::vector<std::uint8_t>(v.begin(), v.end()); }

std::vector<std::uint8_t> Draw(std::int32_t src, std::int32_t out, std::int32_t mode, const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b) {
    DiffView view;
    DiffViewParams p;
    p.sourceBytesPerPixel = src;
    p.outputBytesPerPixel = out;
    p.mode = mode;
    EXPECT_EQ(view.Create(p), 1035);
    const auto pixels = static_cast<std::int32_t>(a.size()) / src;
    std::vector<std::uint8_t> result(static_cast<std::size_t>(pixels * out), 0xAA);
    view.DrawRow(result.data(), a.data(), b.data(), pixels);
    return result;
}

}  // namespace

TEST(EncDiff, DifferenceKernels) {
    EXPECT_EQ(Draw(1, 1, 0, Row({10, 7, 200, 100, 50}), Row({7, 10, 100, 200, 50})), Row({137, 119, 255, 0, 128}));
    // The channel with the largest square wins, earlier channels on ties
    // (second pixel: -2 against 2).
    EXPECT_EQ(Draw(3, 1, 0, Row({10, 10, 10, 0, 5, 0}), Row({10, 13, 7, 2, 3, 0})), Row({119, 124}));
    EXPECT_EQ(Draw(3, 3, 0, Row({10, 10, 10}), Row({10, 13, 7})), Row({119, 119, 119}));
    EXPECT_EQ(Draw(4, 4, 0, Row({1, 2, 3, 4}), Row({1, 1, 1, 1})), Row({128, 129, 132, 137}));
}

TEST(EncDiff, OverlayKernelsAndHeatColours) {
    // Identical pixels: white heat, a quarter of the picture.
    EXPECT_EQ(Draw(3, 3, 1, Row({0, 100, 255}), Row({0, 100, 255})), Row({191, 216, 255}));
    std::uint8_t heat[3];
    DiffHeatColour(1, heat);
    EXPECT_EQ(Row({heat[0], heat[1], heat[2]}), Row({128, 255, 255}));
    DiffHeatColour(15, heat);
    EXPECT_EQ(Row({heat[0], heat[1], heat[2]}), Row({26, 26, 255}));
    DiffHeatColour(20, heat);
    EXPECT_EQ(Row({heat[0], heat[1], heat[2]}), Row({0, 0, 111}));
    DiffHeatColour(23, heat);
    EXPECT_EQ(heat[2], 0);
    // Grey overlay: m = 20 gives (0, 0, 111) as heat colour.
    EXPECT_EQ(Draw(1, 3, 1, Row({40}), Row({20})), Row({10, 10, (40 + 3 * 111) >> 2}));
    // Colour overlay takes the largest channel difference.
    EXPECT_EQ(Draw(3, 3, 1, Row({40, 0, 0}), Row({20, 1, 2})), Row({10, 0, 83}));
}

TEST(EncDiff, RefusedModesAndLayouts) {
    const std::pair<DiffViewParams, std::int32_t> cases[] = {
        {{0, 0, 0, 3, 3, 2}, 1053}, {{0, 0, 0, 1, 3, 0}, 1054}, {{0, 0, 0, 3, 1, 1}, 1054}, {{0, 0, 0, 4, 3, 1}, 1054}};
    for (const auto& [params, code] : cases) {
        DiffView view;
        EXPECT_EQ(view.Create(params), code);
        std::uint8_t out = 7;
        const std::uint8_t a = 1, b = 2;
        view.DrawRow(&out, &a, &b, 1);
        EXPECT_EQ(out, 7);  // no kernel: nothing drawn
    }
}

TEST(EncPsnr, SpecialValues) {
    PsnrMeter empty;
    EXPECT_EQ(empty.Result(), 0);
    const auto a = Row({1, 2, 3}), b = Row({1, 2, 3});
    PsnrMeter same;
    same.Add(a.data(), b.data(), 3, 1);
    EXPECT_EQ(same.Result(), -1);
    PsnrMeter worst;
    const std::uint8_t zero = 0, full = 255;
    worst.Add(&zero, &full, 1, 1);
    EXPECT_DOUBLE_EQ(worst.Result(), 0);
    PsnrMeter other;
    other.Add(&zero, &full, 1, 1);
    other.Add(&zero, &full, 1, 2);  // counted, adds no difference
    EXPECT_DOUBLE_EQ(other.Result(), 20 * std::log10(255 / std::sqrt(65025.0 / 2)));
    // Creation starts a new measurement.
    EXPECT_EQ(other.Create(PsnrMeterParams{}), 1035);
    EXPECT_EQ(other.Result(), 0);
}

// Against a double-precision computation over long rows (past the 32-bit
// range of one row's sum, and past several 4096-pixel chunks).
TEST(EncPsnr, AgainstDoublePrecision) {
    std::mt19937 rng(3);
    const std::int32_t n = 100000;
    std::vector<std::uint8_t> a(3 * n), b(3 * n);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(rng());
        b[i] = static_cast<std::uint8_t>(i % 7 == 0 ? rng() : a[i] + rng() % 5);
    }
    PsnrMeter bytes;
    bytes.Add(a.data(), b.data(), 3 * n, 1);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    EXPECT_NEAR(bytes.Result(), 20 * std::log10(255 / std::sqrt(sum / (3.0 * n))), 1e-9);

    PsnrMeter pixels;
    pixels.Add(a.data(), b.data(), n, 3);
    double weighted = 0;
    for (std::int32_t x = 0; x < n; ++x) {
        const double d0 = double(a[3 * x]) - b[3 * x], d1 = double(a[3 * x + 1]) - b[3 * x + 1],
                     d2 = double(a[3 * x + 2]) - b[3 * x + 2];
        weighted += (d0 * d0 + 6 * d1 * d1 + 3 * d2 * d2) / 10;
    }
    // Each 4096-pixel chunk drops less than one unit in its integer division.
    EXPECT_NEAR(pixels.Result(), 20 * std::log10(255 / std::sqrt(weighted / n)), 1e-4);
}
