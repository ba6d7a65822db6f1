// The resampler's stages, its line cache and its output layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "display/resample/resampler.h"
#include "display/resample/rsmp_internal.h"
#include "host/kernel/faults.h"
#include "rsmp_testing.h"
#include <cstdint>
#include <vector>

using rsmptest::Image;

namespace {

Image RowOf(std::initializer_list<std::array<BYTE, 3>> pixels) {
    Image img(std::int32_t(pixels.size()), 1, 3);
    std::int32_t x = 0;
    for (const auto& p : pixels) std::memcpy(img.At(x++, 0), p.data(), 3);
    return img;
}

Image Transposed(const Image& img) {
    Image t(img.height, img.width, img.bytes);
    for (std::int32_t y = 0; y < img.height; ++y)
        for (std::int32_t x = 0; x < img.width; ++x) std::memcpy(t.At(y, x), img.At(x, y), img.bytes);
    return t;
}

std::vector<BYTE> Channel(const Image& img, int k) {
    std::vector<BYTE> v;
    for (std::int32_t y = 0; y < img.height; ++y)
        for (std::int32_t x = 0; x < img.width; ++x) v.push_back(img.At(x, y)[k]);
    return v;
}

}  // namespace

TEST(ResamplerLinear, TwoToFiveAlignsEndsOnBothAxes) {
    const Image src = RowOf({{200, 10, 0}, {0, 250, 101}});
    const int weights[5] = {128, 96, 64, 32, 0};  // of pixel 0
    for (bool vertical : {false, true}) {
        const Image in = vertical ? Transposed(src) : src;
        const Image out = rsmptest::Scale(RsmpLinear, RsmpLinear, in, vertical ? 1 : 5, vertical ? 5 : 1);
        for (int i = 0; i < 5; ++i) {
            const BYTE* got = vertical ? out.At(0, i) : out.At(i, 0);
            for (int k = 0; k < 3; ++k) {
                const int p0 = src.At(0, 0)[k], p1 = src.At(1, 0)[k];
                const int want = int(std::floor((p0 * weights[i] + p1 * (128 - weights[i])) / 128.0));
                EXPECT_EQ(got[k], want) << "output " << i << " channel " << k << " vertical " << vertical;
            }
        }
    }
}

TEST(ResamplerCubic, WeightsSumToNearly4096AndAreNeverNegative) {
    std::int32_t w[4];
    RsmpCubicWeightsAligned(0, w);
    EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{682, 2730, 682, 0}));
    for (std::int32_t f = 0; f < 4096; ++f) {
        for (int mode = 0; mode < 2; ++mode) {
            if (mode == 0) RsmpCubicWeightsAligned(f, w);
            else RsmpCubicWeightsRect(f / 4096.0, w);
            const int sum = w[0] + w[1] + w[2] + w[3];
            ASSERT_GE(sum, 4092) << "fraction " << f << " mode " << mode;
            ASSERT_LE(sum, 4096) << "fraction " << f << " mode " << mode;
            for (int k = 0; k < 4; ++k) ASSERT_GE(w[k], 0);
        }
    }
    // Positions a rounding error past a whole pixel: the cubes of the far tap
    // cancel to a tiny negative value in doubles, which must not floor to -1.
    for (double f : {0x1p-52, 0x1p-40, 1e-9, 1e-6, 1e-5}) {
        RsmpCubicWeightsRect(f, w);
        for (int k = 0; k < 4; ++k) EXPECT_GE(w[k], 0) << "f " << f << " tap " << k;
        EXPECT_LE(w[0] + w[1] + w[2] + w[3], 4096) << "f " << f;
    }
}

TEST(ResamplerCubic, FlatWhiteLosesOneLevelOnWholePixels) {
    const Image out = rsmptest::Scale(RsmpCubic, RsmpLinear, rsmptest::Flat(4, 1, 3, 255, 255, 255), 10, 1);
    EXPECT_EQ(out.At(0, 0)[0], 254);  // 682 folded onto pixel 0, 2730 + 682 = 4094 in all
    for (std::int32_t x = 0; x < 10; ++x) EXPECT_GE(out.At(x, 0)[1], 253);
}

TEST(ResamplerCubic, NarrowRowsReadOnlyTheirOwnPixels) {
    // Rows of 2 and 3 pixels are run from a zero-padded copy (checked by the
    // sanitizer build); every weight stays on a real pixel.
    for (std::int32_t w : {2, 3}) {
        const Image src = rsmptest::Flat(w, 2, 3, 90, 180, 30);
        const Image out = rsmptest::Scale(RsmpCubic, RsmpCubic, src, 5 * w, 6);
        for (BYTE v : Channel(out, 1)) EXPECT_GE(v, 177);
    }
}

TEST(ResamplerNearest, ThreeToSevenPicksWholeSourcePixels) {
    Image src(3, 3, 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 3; ++x) src.At(x, y)[0] = BYTE(10 * x + y), src.At(x, y)[1] = 1, src.At(x, y)[2] = 2;
    const Image out = rsmptest::Scale(RsmpNearest, RsmpNearest, src, 7, 7);
    const int pick[7] = {0, 0, 0, 1, 1, 2, 2};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(out.At(x, y)[0], 10 * pick[x] + pick[y]) << x << "," << y;
}

TEST(ResamplerFilter, BoxHalvingFoldsTheLeftEdge) {
    const Image src = RowOf({{10, 0, 255}, {20, 0, 255}, {31, 100, 0}, {40, 200, 0}});
    const Image out = rsmptest::Scale(RsmpBox, RsmpLinear, src, 2, 1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out.At(0, 0)[k], src.At(0, 0)[k]);
        EXPECT_EQ(out.At(1, 0)[k], (src.At(1, 0)[k] + src.At(2, 0)[k]) / 2);
    }
}

TEST(ResamplerFilter, FlatColoursStayExactThroughEveryShrinkingKind) {
    struct Size { std::int32_t sw, sh, dw, dh; };
    const Size sizes[] = {{37, 23, 11, 7}, {5, 5, 4, 4}, {3, 3, 1, 1}, {100, 3, 7, 2}, {64, 64, 1, 63}};
    const std::array<BYTE, 3> colours[] = {{17, 128, 250}, {255, 255, 255}, {0, 0, 0}, {1, 254, 77}};
    for (std::int32_t kind = RsmpCubic; kind <= RsmpMitchell; ++kind) {
        if (kind == RsmpNearest) continue;
        for (const Size& s : sizes) {
            for (const auto& c : colours) {
                const Image out = rsmptest::Scale(kind, kind, rsmptest::Flat(s.sw, s.sh, 3, c[0], c[1], c[2]), s.dw, s.dh);
                for (std::int32_t y = 0; y < s.dh; ++y)
                    for (std::int32_t x = 0; x < s.dw; ++x)
                        ASSERT_TRUE(std::equal(c.begin(), c.end(), out.At(x, y)))
                            << "kind " << kind << " " << s.sw << "x" << s.sh << "->" << s.dw << "x" << s.dh
                            << " at " << x << "," << y;
            }
        }
    }
}

TEST(ResamplerFilter, NegativeLobesClampInsteadOfWrapping) {
    // A black-to-white step: the lobes of Lanczos3 and Mitchell overshoot
    // both ways, in the x pass and in the y pass; a sum past 0 or 255 that
    // wrapped would turn a dark pixel bright or a bright one dark.
    for (std::int32_t kind : {RsmpLanczos3, RsmpMitchell}) {
        Image src(60, 60, 3);
        for (std::int32_t y = 0; y < 60; ++y)
            for (std::int32_t x = 0; x < 60; ++x) std::memset(src.At(x, y), (x < 30) == (y < 30) ? 0 : 255, 3);
        const Image out = rsmptest::Scale(kind, kind, src, 21, 21);
        for (std::int32_t y = 0; y < 21; ++y) {
            for (std::int32_t x = 0; x < 21; ++x) {
                const double sx = x * 60.0 / 21, sy = y * 60.0 / 21;  // source position of the output
                if (std::fabs(sx - 29.5) < 1.5 || std::fabs(sy - 29.5) < 1.5) continue;
                const bool white = (sx < 30) != (sy < 30);
                if (white) EXPECT_GE(out.At(x, y)[0], 215) << "kind " << kind << " at " << x << "," << y;
                else EXPECT_LE(out.At(x, y)[0], 40) << "kind " << kind << " at " << x << "," << y;
            }
        }
    }
}

TEST(ResamplerFilter, NonShrinkingAxisLeavesTheDestinationAlone) {
    Resampler* r = RsmpCreateUniform(RsmpHermite);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(RsmpSetup(r, 4, 4, 4, 4, 3, 3, nullptr, nullptr, 0, nullptr), 0);
    const std::int32_t* rows = nullptr;
    std::int32_t count = -1;
    RsmpNeedRows(r, 0, &rows, &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    std::vector<BYTE> dest(12, 0xAB);
    RsmpGetRow(r, dest.data());
    EXPECT_EQ(dest, std::vector<BYTE>(12, 0xAB));
    RsmpClose(r);
    RsmpFree(r);
}

// Each allocation of the set-up failing in turn gives -1, and the resampler
// then ignores its requests; once memory is there the same set-up works.
TEST(ResamplerSetup, FailsCleanlyWhenMemoryRunsOut) {
    for (const auto& [xKind, yKind] : {std::pair{RsmpHermite, RsmpHermite}, std::pair{RsmpLinear, RsmpCubic}}) {
        int failures = 0;
        for (int skip = 0;; ++skip) {
            Resampler* r = RsmpCreate(xKind, yKind);
            ASSERT_NE(r, nullptr);
            host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
            const int result = RsmpSetup(r, 40, 30, 17, xKind == RsmpHermite ? 12 : 60, 3, 4, nullptr, nullptr, 0, nullptr);
            host::KernelClearFaults();
            if (result == 0) {
                RsmpClose(r);
                RsmpFree(r);
                break;
            }
            ++failures;
            EXPECT_EQ(result, -1);
            const std::int32_t* rows = nullptr;
            std::int32_t count = -1;
            RsmpNeedRows(r, 0, &rows, &count, nullptr, nullptr);
            EXPECT_EQ(count, 0) << "failing allocation " << skip;
            RsmpFree(r);
        }
        EXPECT_GT(failures, 0) << xKind << " " << yKind;
    }
}

namespace {

// A picture of two rows of the same random pixels.
Image TwoEqualRandomRows(std::int32_t w, std::uint32_t seed) {
    Image src(w, 2, 3);
    std::mt19937 rng(seed);
    for (BYTE& b : src.pixels) b = BYTE(rng());
    std::memcpy(src.Row(1), src.Row(0), std::size_t(w) * 3);
    return src;
}

}  // namespace

TEST(ResamplerFilter, HalvingA12000PixelRowKeepsEveryOffset) {
    // At scale 0.5 Hermite weighs pixels 2i - 1, 2i, 2i + 1 by 1024, 2048, 1024;
    // 12000 pixels of 3 bytes pass the range of 16-bit offsets.
    const std::int32_t w = 12000;
    const Image src = TwoEqualRandomRows(w, 7);
    const Image out = rsmptest::Scale(RsmpHermite, RsmpLinear, src, w / 2, 2);
    for (std::int32_t i = 0; i < w / 2; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int a = src.At(std::max(2 * i - 1, 0), 0)[k], b = src.At(2 * i, 0)[k], c = src.At(2 * i + 1, 0)[k];
            ASSERT_EQ(out.At(i, 1)[k], (a + 2 * b + c) / 4) << "output " << i;
        }
    }
}

TEST(ResamplerLinear, SameWidthOf12000PixelsCopiesTheRow) {
    const std::int32_t w = 12000;
    const Image src = TwoEqualRandomRows(w, 3);
    for (std::int32_t kind : {RsmpLinear, RsmpCubic}) {
        const Image out = rsmptest::Scale(RsmpLinear, kind, src, w, 5);
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::size_t i = 0; i < std::size_t(w) * 3; ++i) {
                // Cubic weights of a row sum to 4092 ... 4096: at most one level lost.
                const int diff = src.Row(0)[i] - out.Row(y)[i];
                ASSERT_TRUE(diff == 0 || (kind == RsmpCubic && diff == 1)) << "kind " << kind << " byte " << i;
            }
        }
    }
}

// ---- the line cache ----

TEST(ResamplerLines, EverySourceRowIsPutOnceAndOnlyRowsOfThePicture) {
    for (std::int32_t kind : {RsmpLinear, RsmpCubic, RsmpHermite, RsmpLanczos3, RsmpNearest}) {
        const bool shrink = kind >= RsmpHermite;
        const std::int32_t sh = 17, dh = shrink ? 6 : 50;
        Resampler* r = RsmpCreateUniform(kind);
        ASSERT_EQ(RsmpSetup(r, 9, sh, shrink ? 4 : 20, dh, 3, 3, nullptr, nullptr, 0, nullptr), 0);
        const Image src = rsmptest::Smooth(9, sh, 1);
        std::vector<BYTE> dest(std::size_t(shrink ? 4 : 20) * 3);
        std::multiset<std::int32_t> put;
        for (std::int32_t y = 0; y < dh; ++y) {
            const std::int32_t* rows = nullptr;
            std::int32_t count = 0, first = -5, last = -5;
            RsmpNeedRows(r, y, &rows, &count, &first, &last);
            EXPECT_GE(first, 0);
            EXPECT_LE(last, sh);
            for (std::int32_t k = 0; k < count; ++k) {
                ASSERT_GE(rows[k], first);
                ASSERT_LT(rows[k], last);
                put.insert(rows[k]);
                RsmpPutRow(r, rows[k], src.Row(rows[k]));
            }
            RsmpGetRow(r, dest.data());
        }
        for (std::int32_t s = 0; s < sh; ++s) {
            if (kind == RsmpNearest) {
                EXPECT_LE(put.count(s), 1u) << s;
            } else {
                EXPECT_EQ(put.count(s), 1u) << "kind " << kind << " row " << s;
            }
        }
        RsmpClose(r);
        RsmpFree(r);
    }
}

TEST(ResamplerLines, RequestsWorkOnlyInTheirOrder) {
    const Image src = rsmptest::Smooth(3, 2, 4);
    const Image want = rsmptest::Scale(RsmpLinear, RsmpLinear, src, 3, 8);
    Resampler* r = RsmpCreateUniform(RsmpLinear);
    ASSERT_EQ(RsmpSetup(r, 3, 2, 3, 8, 3, 3, nullptr, nullptr, 0, nullptr), 0);
    std::vector<BYTE> dest(9, 0xEE);
    const std::vector<BYTE> untouched = dest;

    // Before any request: nothing happens.
    RsmpPutRow(r, 0, src.Row(0));
    RsmpGetRow(r, dest.data());
    EXPECT_EQ(dest, untouched);

    const std::int32_t* rows = nullptr;
    std::int32_t count = 0;
    RsmpNeedRows(r, 0, &rows, &count, nullptr, nullptr);
    ASSERT_EQ(count, 2);
    RsmpPutRow(r, rows[0], src.Row(rows[0]));
    RsmpGetRow(r, dest.data());  // row 1 still missing: the request stays open
    EXPECT_EQ(dest, untouched);
    RsmpPutRow(r, 1, src.Row(1));
    RsmpGetRow(r, dest.data());
    EXPECT_EQ(0, std::memcmp(dest.data(), want.Row(0), 9));

    // The next output row needs the same two source rows: nothing to put.
    RsmpNeedRows(r, 1, &rows, &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    RsmpGetRow(r, dest.data());
    EXPECT_EQ(0, std::memcmp(dest.data(), want.Row(1), 9));

    // Rows outside the destination open nothing.
    RsmpNeedRows(r, 8, &rows, &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    std::fill(dest.begin(), dest.end(), 0xEE);
    RsmpGetRow(r, dest.data());
    EXPECT_EQ(dest, untouched);
    RsmpClose(r);
    RsmpFree(r);
}

TEST(ResamplerLines, LineCountIsTheWindowOfTheYStage) {
    struct Case { std::int32_t kind, sh, dh, lines; };
    // Hermite from 20 to 7 rows: width 20 / 7 on each side, 6 rows; cubic
    // shrinking 20 to 10 uses the bell filter: width 3, 7 rows, made even;
    // shrinking by one row filters, equal or growing sizes keep no lines.
    const Case cases[] = {{RsmpLinear, 5, 9, 2}, {RsmpCubic, 5, 20, 4}, {RsmpNearest, 5, 3, 1},
                          {RsmpHermite, 20, 7, 6}, {RsmpCubic, 20, 10, 8}, {RsmpHermite, 5, 4, 4},
                          {RsmpHermite, 5, 5, 0}, {RsmpHermite, 5, 9, 0}};
    for (const Case& c : cases) {
        Resampler* r = RsmpCreateUniform(c.kind);
        ASSERT_EQ(RsmpSetup(r, 4, c.sh, 4, c.dh, 3, 3, nullptr, nullptr, 0, nullptr), 0);
        std::int32_t a = -1, b = -1;
        RsmpGetLineCount(r, &a, &b);
        EXPECT_EQ(a, c.lines) << "kind " << c.kind << " " << c.sh << "->" << c.dh;
        EXPECT_EQ(b, c.lines);
        RsmpClose(r);
        RsmpFree(r);
    }
}

// ---- set-up ----

TEST(ResamplerSetup, RefusesWhatItCannotScale) {
    EXPECT_EQ(RsmpCreate(10, 0), nullptr);
    EXPECT_EQ(RsmpCreate(0, -1), nullptr);
    EXPECT_EQ(RsmpCreate(RsmpNearest, RsmpLinear), nullptr);  // the nearest stages only pair up
    const std::int32_t shifts[3] = {0, 5, 11}, widths[3] = {5, 6, 5};
    const std::int32_t badShifts[3] = {0, 5, 12}, badWidths[3] = {5, 7, 5};
    const BYTE palette[1024] = {};
    struct Case { std::int32_t sw, sh, dw, dh, sb, db; const std::int32_t *s, *w; std::int32_t index; const BYTE* pal; };
    const Case cases[] = {
        {0, 4, 4, 4, 3, 3, nullptr, nullptr, 0, nullptr},
        {4, 4, 4, 0, 3, 3, nullptr, nullptr, 0, nullptr},
        {4, 4, -1, 4, 3, 3, nullptr, nullptr, 0, nullptr},
        {4, 4, 4, 4, 2, 3, nullptr, nullptr, 0, nullptr},
        {4, 4, 4, 4, 3, 1, nullptr, nullptr, 0, nullptr},      // one byte only for the index output
        {4, 4, 4, 4, 1, 3, nullptr, nullptr, 0, nullptr},      // a palette source without palette
        {4, 4, 4, 4, 3, 2, badShifts, widths, 0, nullptr},     // a field past bit 15
        {4, 4, 4, 4, 3, 2, shifts, badWidths, 0, nullptr},     // a 7-bit channel
        {4, 4, 4, 4, 3, 2, nullptr, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        Resampler* r = RsmpCreateUniform(RsmpLinear);
        EXPECT_EQ(RsmpSetup(r, c.sw, c.sh, c.dw, c.dh, c.sb, c.db, c.s, c.w, c.index, c.pal), -1)
            << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh << " " << c.sb << "->" << c.db;
        const std::int32_t* rows = nullptr;
        std::int32_t count = -1;
        RsmpNeedRows(r, 0, &rows, &count, nullptr, nullptr);
        EXPECT_EQ(count, 0);
        RsmpClose(r);
        RsmpFree(r);
    }
    Resampler* r = RsmpCreateUniform(RsmpLinear);
    EXPECT_EQ(RsmpSetup(r, 4, 4, 4, 4, 1, 2, shifts, widths, 0, palette), 0);
    EXPECT_EQ(RsmpSetupRect(r, 4, 4, 0, 0, std::nan(""), 4, 4, 4, 3, 3, nullptr, nullptr, 0, nullptr), -1);
    // Finite ends whose span is not: no position of the span can be computed.
    for (std::int32_t kind : {RsmpLinear, RsmpCubic, RsmpNearest, RsmpHermite}) {
        Resampler* wide = RsmpCreateUniform(kind);
        EXPECT_EQ(RsmpSetupRect(wide, 4, 4, -1e308, 0, 1e308, 4, 1, 4, 3, 3, nullptr, nullptr, 0, nullptr), -1) << kind;
        EXPECT_EQ(RsmpSetupRect(wide, 4, 4, 0, -1e308, 4, 1e308, 4, 1, 3, 3, nullptr, nullptr, 0, nullptr), -1) << kind;
        RsmpClose(wide);
        RsmpFree(wide);
    }
    RsmpClose(r);
    RsmpFree(r);
}

TEST(ResamplerSetup, OnePixelDestinationSitsOnPixelZero) {
    const Image src = rsmptest::Smooth(9, 7, 2);
    for (std::int32_t kind : {RsmpLinear, RsmpNearest}) {
        const Image out = rsmptest::Scale(kind, kind, src, 1, 1);
        EXPECT_TRUE(std::equal(out.At(0, 0), out.At(0, 0) + 3, src.At(0, 0))) << kind;
    }
}

TEST(ResamplerRect, OneOutputSamplesTheRectangleStart) {
    Image ramp(8, 1, 3);
    for (std::int32_t x = 0; x < 8; ++x) std::memset(ramp.At(x, 0), 10 * x, 3);
    struct Case { std::int32_t kind; int want; };
    // Linear at 3.25 - 0.5 = 2.75: 30 + ((20 - 30) * 32 >> 7); nearest at 3.25: pixel 3.
    for (const Case c : {Case{RsmpLinear, 30 + ((-10 * 32) >> 7)}, Case{RsmpNearest, 30}}) {
        Resampler* r = RsmpCreateUniform(c.kind);
        ASSERT_EQ(RsmpSetupRect(r, 8, 1, 3.25, 0.5, 7.0, 1.0, 1, 1, 3, 3, nullptr, nullptr, 0, nullptr), 0);
        const Image out = rsmptest::Run(r, ramp, 1, 1, 3);
        EXPECT_EQ(out.At(0, 0)[0], c.want) << c.kind;
        RsmpClose(r);
        RsmpFree(r);
    }
}

TEST(ResamplerRect, CubicJustPastAWholePixelKeepsDarkPixelsDark) {
    // The sample lands a rounding error past pixel 2; taps 1 to 3 are black
    // and tap 4 white, with a true weight of almost 0. A weight of -1 there
    // would make the sum negative and the byte wrap to white.
    Image row(6, 1, 3);
    std::memset(row.At(4, 0), 255, 3);
    const double start = std::nextafter(2.5, 3.0);
    for (bool vertical : {false, true}) {
        const Image src = vertical ? Transposed(row) : row;
        const double x0 = vertical ? 0.5 : start, y0 = vertical ? start : 0.5;
        Resampler* r = RsmpCreateUniform(RsmpCubic);
        ASSERT_EQ(RsmpSetupRect(r, src.width, src.height, x0, y0, x0 + 1, y0 + 1, 1, 1, 3, 3, nullptr, nullptr, 0,
                                nullptr),
                  0);
        const Image out = rsmptest::Run(r, src, 1, 1, 3);
        RsmpClose(r);
        RsmpFree(r);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out.At(0, 0)[k], 0) << "vertical " << vertical;
    }
}

TEST(ResamplerRect, RectangleOutsideThePictureRepeatsItsEdges) {
    // Far outside on every side, and a mirrored span: only edge pixels come out.
    const Image src = rsmptest::Smooth(6, 5, 9);
    struct Case { double x0, y0, x1, y1; std::int32_t ex, ey; };
    const Case cases[] = {{-500, -500, -400, -400, 0, 0}, {1e7, 1e7, 1e7 + 10, 1e7 + 10, 5, 4}, {-50, 40, -40, 43, 0, 4}};
    for (std::int32_t kind : {RsmpLinear, RsmpCubic, RsmpNearest, RsmpHermite}) {
        for (const Case& c : cases) {
            Resampler* r = RsmpCreateUniform(kind);
            ASSERT_EQ(RsmpSetupRect(r, 6, 5, c.x0, c.y0, c.x1, c.y1, 3, 2, 3, 4, nullptr, nullptr, 0, nullptr), 0);
            const Image out = rsmptest::Run(r, src, 3, 2, 4);
            if (kind != RsmpCubic) {  // cubic weights sum a little below 4096
                for (std::int32_t x = 0; x < 3; ++x)
                    EXPECT_TRUE(std::equal(src.At(c.ex, c.ey), src.At(c.ex, c.ey) + 3, out.At(x, 1)))
                        << "kind " << kind << " case " << c.x0;
            }
            RsmpClose(r);
            RsmpFree(r);
        }
    }
    // A span too long to hold the filter window of.
    Resampler* r = RsmpCreateUniform(RsmpHermite);
    EXPECT_EQ(RsmpSetupRect(r, 6, 5, 0, 0, 2e9, 2e9, 3, 2, 3, 4, nullptr, nullptr, 0, nullptr), -1);
    RsmpClose(r);
    RsmpFree(r);
}

// ---- output layouts ----

TEST(ResamplerOutput, OnePixelWideSourceFillsEachRow) {
    // Palette source of one column, through every kind that can grow it.
    BYTE palette[256][4] = {};
    for (int i = 0; i < 256; ++i) palette[i][0] = BYTE(i), palette[i][1] = BYTE(255 - i), palette[i][2] = BYTE(i * 7);
    Image src(1, 4, 1);
    for (std::int32_t y = 0; y < 4; ++y) src.At(0, y)[0] = BYTE(40 * y + 3);
    for (std::int32_t kind : {RsmpLinear, RsmpCubic, RsmpNearest}) {
        Resampler* r = RsmpCreateUniform(kind);
        ASSERT_EQ(RsmpSetup(r, 1, 4, 5, 4, 1, 4, nullptr, nullptr, 0, palette[0]), 0);
        const Image out = rsmptest::Run(r, src, 5, 4, 4);
        for (std::int32_t y = 0; y < 4; ++y) {
            for (std::int32_t x = 0; x < 5; ++x) {
                const BYTE* p = out.At(x, y);
                if (kind != RsmpCubic) {
                    const BYTE* want = palette[src.At(0, y)[0]];
                    ASSERT_TRUE(std::equal(want, want + 3, p)) << "kind " << kind << " at " << x << "," << y;
                }
                ASSERT_TRUE(std::equal(p, p + 4, out.At(0, y))) << "kind " << kind;
                ASSERT_EQ(p[3], 0);
            }
        }
        RsmpClose(r);
        RsmpFree(r);
    }
}

TEST(ResamplerOutput, PaletteSourcesScaleLikeTheirColours) {
    // Every stage that reads a palette source looks its taps up in the
    // palette: the result equals scaling the colours themselves. The palette
    // is no ramp, so an index taken for a colour shows.
    BYTE palette[256][4] = {};
    std::mt19937 rng(12);
    for (auto& e : palette) e[0] = BYTE(rng()), e[1] = BYTE(rng()), e[2] = BYTE(rng()), e[3] = BYTE(rng());
    struct Case { std::int32_t xKind, yKind, sw, sh, dw, dh; };
    const Case cases[] = {{RsmpLinear, RsmpLinear, 9, 6, 20, 11},   {RsmpCubic, RsmpCubic, 9, 6, 31, 17},
                          {RsmpCubic, RsmpLinear, 3, 4, 11, 9},     {RsmpHermite, RsmpHermite, 29, 17, 8, 5},
                          {RsmpLanczos3, RsmpMitchell, 29, 17, 9, 4}, {RsmpNearest, RsmpNearest, 7, 5, 16, 3}};
    for (const Case& c : cases) {
        Image index(c.sw, c.sh, 1), colours(c.sw, c.sh, 3);
        for (std::int32_t y = 0; y < c.sh; ++y) {
            for (std::int32_t x = 0; x < c.sw; ++x) {
                index.At(x, y)[0] = BYTE(rng());
                std::memcpy(colours.At(x, y), palette[index.At(x, y)[0]], 3);
            }
        }
        Resampler* r = RsmpCreate(c.xKind, c.yKind);
        ASSERT_EQ(RsmpSetup(r, c.sw, c.sh, c.dw, c.dh, 1, 3, nullptr, nullptr, 0, palette[0]), 0);
        const Image out = rsmptest::Run(r, index, c.dw, c.dh, 3);
        RsmpClose(r);
        RsmpFree(r);
        EXPECT_EQ(out.pixels, rsmptest::Scale(c.xKind, c.yKind, colours, c.dw, c.dh).pixels)
            << "kinds " << c.xKind << "/" << c.yKind << " " << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh;
    }
}

TEST(ResamplerOutput, GreyIndexOutputEqualsTheGreyLevels) {
    BYTE grey[256][4] = {};
    for (int i = 0; i < 256; ++i) grey[i][0] = grey[i][1] = grey[i][2] = BYTE(i);
    const Image colour = rsmptest::Smooth(31, 19, 5);
    Image index(31, 19, 1), wide(31, 19, 3);
    for (std::int32_t y = 0; y < 19; ++y)
        for (std::int32_t x = 0; x < 31; ++x) index.At(x, y)[0] = colour.At(x, y)[1], std::memset(wide.At(x, y), colour.At(x, y)[1], 3);
    struct Size { std::int32_t kx, ky, w, h; };
    for (const Size s : {Size{RsmpHermite, RsmpHermite, 12, 7}, Size{RsmpLinear, RsmpCubic, 40, 60}, Size{RsmpCubic, RsmpHermite, 90, 5}}) {
        Resampler* r = RsmpCreate(s.kx, s.ky);
        ASSERT_EQ(RsmpSetup(r, 31, 19, s.w, s.h, 1, 1, nullptr, nullptr, 1, grey[0]), 0);
        const Image out = rsmptest::Run(r, index, s.w, s.h, 1);
        RsmpClose(r);
        RsmpFree(r);
        EXPECT_EQ(Channel(out, 0), Channel(rsmptest::Scale(s.kx, s.ky, wide, s.w, s.h), 0)) << s.w << "x" << s.h;
    }
}

namespace {

// A 5-6-5 pixel (blue low) of channel values at a dither position: the
// dither add saturated at 255, then the bits the width holds, as
// (v * (256 << width)) >> 16, moved to the channel's place.
WORD Dithered565(const BYTE* c, int p) {
    static const int m[3][4] = {{3, 1, 0, 2}, {0, 3, 2, 1}, {3, 0, 1, 2}};
    const int widths[3] = {5, 6, 5}, shifts[3] = {0, 5, 11};
    int pixel = 0;
    for (int k = 0; k < 3; ++k) {
        const int v = std::min(c[k] + (m[k][p] << (6 - widths[k])), 255);
        pixel += ((v * (256 << widths[k])) >> 16) << shifts[k];
    }
    return WORD(pixel);
}

}  // namespace

TEST(ResamplerOutput, SixteenBitPixelsDitherTheScaledColoursFixedToTheSurface) {
    const std::int32_t shifts[3] = {0, 5, 11}, widths[3] = {5, 6, 5};
    struct Case { std::int32_t kind, sw, sh, dw, dh; };
    const Case cases[] = {{RsmpLinear, 4, 4, 7, 6},     {RsmpCubic, 5, 4, 13, 11}, {RsmpHermite, 20, 20, 7, 5},
                          {RsmpLanczos3, 20, 20, 7, 5}, {RsmpMitchell, 30, 9, 9, 8}, {RsmpNearest, 3, 3, 7, 5}};
    for (const Case& c : cases) {
        for (const Image& src : {rsmptest::Smooth(c.sw, c.sh, 8), rsmptest::Flat(c.sw, c.sh, 3, 126, 126, 126)}) {
            const Image colours = rsmptest::Scale(c.kind, c.kind, src, c.dw, c.dh);
            for (int originX : {0, 1}) {
                for (int originY : {0, 3}) {
                    Resampler* r = RsmpCreateUniform(c.kind);
                    ASSERT_EQ(RsmpSetup(r, c.sw, c.sh, c.dw, c.dh, 3, 2, shifts, widths, 0, nullptr), 0);
                    RsmpSetOrigin(r, originX, originY);
                    const Image out = rsmptest::Run(r, src, c.dw, c.dh, 2);
                    RsmpClose(r);
                    RsmpFree(r);
                    for (std::int32_t y = 0; y < c.dh; ++y) {
                        for (std::int32_t x = 0; x < c.dw; ++x) {
                            const int p = 2 * ((y + originY) & 1) + ((x + originX) & 1);
                            const BYTE* px = out.At(x, y);
                            ASSERT_EQ(px[0] | px[1] << 8, Dithered565(colours.At(x, y), p))
                                << "kind " << c.kind << " origin " << originX << "," << originY << " at " << x
                                << "," << y;
                        }
                    }
                }
            }
        }
    }
    const BYTE grey[3] = {126, 126, 126};
    EXPECT_NE(Dithered565(grey, 0), Dithered565(grey, 1));  // the pattern shows at this grey
}

// The resampler's line cache emptied between requests, and a row wide enough
// to pass the reach of 16-bit offsets.

TEST(ResamplerLines, ResetLinesMakesEveryRequestAskForItsWholeWindow) {
    struct Case { std::int32_t kind, sh, dh; };
    const Case cases[] = {{RsmpLinear, 5, 9}, {RsmpCubic, 5, 20}, {RsmpHermite, 20, 7}, {RsmpLanczos3, 20, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.sh << "->" << c.dh);
        const rsmptest::Image src = rsmptest::Smooth(6, c.sh, 3);
        const rsmptest::Image want = rsmptest::Scale(c.kind, c.kind, src, 6, c.dh);
        Resampler* r = RsmpCreateUniform(c.kind);
        ASSERT_EQ(RsmpSetup(r, 6, c.sh, 6, c.dh, 3, 3, nullptr, nullptr, 0, nullptr), 0);
        std::vector<BYTE> row(6 * 3);
        std::int32_t cachedRequests = 0;
        for (std::int32_t y = 0; y < c.dh; ++y) {
            // Every other row starts from an empty cache; the rows between
            // show that without the reset the cache spares some puts.
            const bool reset = y % 2 == 0;
            if (reset) RsmpResetLines(r);
            const std::int32_t* rows = nullptr;
            std::int32_t count = 0, first = 0, last = 0;
            RsmpNeedRows(r, y, &rows, &count, &first, &last);
            if (reset) {
                EXPECT_EQ(count, last - first) << "row " << y;
            } else if (count < last - first) {
                ++cachedRequests;
            }
            for (std::int32_t k = 0; k < count; ++k) RsmpPutRow(r, rows[k], src.Row(rows[k]));
            RsmpGetRow(r, row.data());
            ASSERT_EQ(row, std::vector<BYTE>(want.Row(y), want.Row(y) + row.size())) << "row " << y;
        }
        EXPECT_GT(cachedRequests, 0);
        RsmpClose(r);
        RsmpFree(r);
    }
    RsmpResetLines(nullptr);  // harmless
}

// Growing a 12,000-pixel row (past the reach of 16-bit offsets for 3-byte
// pixels) to 2w - 1 pixels puts every even output exactly on source pixel
// i / 2 and every odd one between its two neighbours.
TEST(ResamplerLinear, Growing12000PixelRowKeepsEveryOffset) {
    const std::int32_t w = 12000;
    rsmptest::Image src(w, 1, 3);
    std::uint32_t state = 12345;
    for (BYTE& b : src.pixels) {
        state = state * 1103515245u + 12345u;
        b = BYTE(state >> 16);
    }
    const rsmptest::Image out = rsmptest::Scale(RsmpLinear, RsmpLinear, src, 2 * w - 1, 1);
    for (std::int32_t i = 0; i < 2 * w - 1; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int got = out.At(i, 0)[k];
            if (i % 2 == 0) {
                ASSERT_EQ(got, src.At(i / 2, 0)[k]) << "output " << i;
            } else {
                const int a = src.At(i / 2, 0)[k], b = src.At(i / 2 + 1, 0)[k];
                ASSERT_GE(got, std::min(a, b)) << "output " << i;
                ASSERT_LE(got, std::max(a, b)) << "output " << i;
            }
        }
    }
}
