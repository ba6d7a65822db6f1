// The resampler's SIMD row routines: whole pictures identical under every
// processor profile, with every source row ending at an inaccessible page;
// the window routines for windows of 0 to 66 taps; and the 16-bit filtered
// output taking its dither on the clamped value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "display/resample/resampler.h"
#include "display/resample/rsmp_kernels.h"
#include "host/kernel/cpu.h"
#include "rsmp_testing.h"
#include "support/cpu_profiles.h"
#include "support/guard_page.h"

using rsmptest::Image;

namespace {

struct Output {
    std::int32_t destBytes;  // 1: the index output
    std::int32_t originX, originY;
};

const std::int32_t kShifts[3] = {0, 5, 11}, kWidths[3] = {5, 6, 5};

std::vector<BYTE> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v) b = BYTE(rng());
    return v;
}

// A picture of smooth waves with hard edges (0 and 255 blocks) that drive the
// negative lobes below 0 and above 255.
Image Picture(std::int32_t w, std::int32_t h, std::int32_t bytes, unsigned seed) {
    Image img = rsmptest::Smooth(w, h, seed);
    Image out(w, h, bytes);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const BYTE* p = img.At(x, y);
            BYTE* q = out.At(x, y);
            const bool edge = ((x / 3 + y / 4) % 5) == 0;
            for (int k = 0; k < bytes; ++k) q[k] = edge ? BYTE((x & 1) ? 255 : 0) : p[k % 3];
        }
    }
    return out;
}

// Streams the picture through a new resampler, every source row handed in
// from its own buffer that ends at an inaccessible page.
Image RunGuarded(std::int32_t xKind, std::int32_t yKind, const Image& src, std::int32_t w, std::int32_t h,
                 const Output& o, const BYTE* palette) {
    Resampler* r = RsmpCreate(xKind, yKind);
    const bool index = o.destBytes == 1;
    EXPECT_EQ(RsmpSetup(r, src.width, src.height, w, h, src.bytes, o.destBytes, kShifts, kWidths, index ? 1 : 0,
                        palette),
              0);
    RsmpSetOrigin(r, o.originX, o.originY);
    std::vector<std::unique_ptr<test::GuardedBytes>> rows;
    for (std::int32_t y = 0; y < src.height; ++y) {
        rows.push_back(std::make_unique<test::GuardedBytes>(std::size_t(src.width) * std::size_t(src.bytes)));
        rows.back()->Fill(src.Row(y));
    }
    Image out(w, h, o.destBytes);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::int32_t* need = nullptr;
        std::int32_t count = 0;
        RsmpNeedRows(r, y, &need, &count, nullptr, nullptr);
        for (std::int32_t k = 0; k < count; ++k) RsmpPutRow(r, need[k], rows[std::size_t(need[k])]->data());
        RsmpGetRow(r, out.Row(y));
    }
    RsmpClose(r);
    RsmpFree(r);
    return out;
}

struct Scaling {
    std::int32_t xKind, yKind;
    std::int32_t sw, sh, dw, dh;
};

const Scaling kScalings[] = {
    {RsmpLinear, RsmpLinear, 13, 7, 41, 23},    {RsmpCubic, RsmpCubic, 11, 9, 37, 29},
    {RsmpCubic, RsmpCubic, 3, 2, 17, 9},        {RsmpCubic, RsmpCubic, 47, 31, 13, 11},
    {RsmpHermite, RsmpHermite, 71, 53, 19, 17}, {RsmpLanczos3, RsmpMitchell, 67, 45, 23, 14},
    {RsmpBox, RsmpTriangle, 40, 30, 20, 15},    {RsmpBSpline, RsmpBell, 150, 140, 4, 3},
    {RsmpHermite, RsmpLinear, 60, 5, 17, 33},   {RsmpLinear, RsmpLanczos3, 6, 70, 29, 9},
    {RsmpHermite, RsmpHermite, 3, 3, 1, 1},       {RsmpNearest, RsmpNearest, 7, 5, 31, 17},
    {RsmpNearest, RsmpNearest, 40, 30, 13, 11},   {RsmpNearest, RsmpNearest, 1, 3, 9, 4},
};

class RsmpProfiles : public ::testing::Test {
protected:
    void SetUp() override { host::SetDebuggerPresent(false); }
    void TearDown() override {
        test::UseRealCpu();
        host::SetDebuggerPresent(std::nullopt);
    }
};

}  // namespace

TEST_F(RsmpProfiles, WholePicturesAreTheSameUnderEveryProfile) {
    const std::vector<BYTE> palette = Noise(256 * 4, 9);
    const Output outputs[] = {{4, 0, 0}, {3, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {1, 0, 0}};
    for (const Scaling& s : kScalings) {
        for (std::int32_t srcBytes : {1, 3, 4}) {
            const Image src = Picture(s.sw, s.sh, srcBytes, unsigned(s.sw * 7 + srcBytes));
            for (const Output& o : outputs) {
                if (o.destBytes == 1 && srcBytes != 1) continue;
                test::UseCpuProfile(test::CpuProfiles()[0]);
                const Image want = RunGuarded(s.xKind, s.yKind, src, s.dw, s.dh, o, palette.data());
                for (std::size_t p = 1; p < test::CpuProfiles().size(); ++p) {
                    test::UseCpuProfile(test::CpuProfiles()[p]);
                    const Image got = RunGuarded(s.xKind, s.yKind, src, s.dw, s.dh, o, palette.data());
                    ASSERT_EQ(got.pixels, want.pixels)
                        << test::CpuProfiles()[p].name << ": kinds " << s.xKind << "/" << s.yKind << " " << s.sw << "x"
                        << s.sh << " -> " << s.dw << "x" << s.dh << ", source bytes " << srcBytes << ", destination "
                        << o.destBytes << " origin " << o.originX << "," << o.originY;
                }
            }
        }
    }
}

// With negative lobes a 16-bit pixel whose sum is below 0 gets the dither of
// the value 0: every 16-bit pixel is the table entry of the clamped bytes the
// 24-bit output of the same scaling holds.
TEST_F(RsmpProfiles, SixteenBitFilteredOutputDithersTheClampedValue) {
    // Black and white blocks: the lobes ring below 0 beside every edge.
    Image src(90, 80, 3);
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 90; ++x)
            std::memset(src.At(x, y), ((x / 30) + (y / 20)) % 2 ? 255 : 0, 3);
    Resampler* tables = RsmpCreateUniform(RsmpLanczos3);
    ASSERT_EQ(RsmpSetup(tables, 90, 80, 31, 27, 3, 2, kShifts, kWidths, 0, nullptr), 0);
    for (const test::CpuProfile& profile : test::CpuProfiles()) {
        test::UseCpuProfile(profile);
        const Image bytes = RunGuarded(RsmpLanczos3, RsmpLanczos3, src, 31, 27, {3, 0, 0}, nullptr);
        const Image words = RunGuarded(RsmpLanczos3, RsmpLanczos3, src, 31, 27, {2, 0, 0}, nullptr);
        int zeros = 0;
        for (std::int32_t y = 0; y < 27; ++y) {
            for (std::int32_t x = 0; x < 31; ++x) {
                const BYTE* v = bytes.At(x, y);
                const auto& t = tables->conv.chanTable[2 * (y & 1) + (x & 1)];
                const DWORD want = t[0][v[0]] + t[1][v[1]] + t[2][v[2]];
                const BYTE* w = words.At(x, y);
                ASSERT_EQ(DWORD(w[0] | w[1] << 8), want & 0xFFFF) << profile.name << " pixel " << x << "," << y;
                zeros += v[0] == 0;
            }
        }
        EXPECT_GT(zeros, 0) << "sums below 0";
    }
    RsmpClose(tables);
    RsmpFree(tables);
}

namespace {

// The portable sum of a window: signed weights, clamped to 0 to 255, fourth byte 0.
void WindowReference(BYTE* out, const BYTE* const* px, const std::int16_t* w, std::int32_t window) {
    for (int k = 0; k < 3; ++k) {
        int acc = 0;
        for (std::int32_t j = 0; j < window; ++j) acc += w[j] * px[j][k];
        out[k] = BYTE(acc < 0 ? 0 : (acc >= 1048576 ? 255 : acc >> 12));
    }
    out[3] = 0;
}

std::vector<std::int16_t> Weights(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::int16_t> w(n);
    for (auto& v : w) v = std::int16_t(int(rng() % 3000) - 900);
    return w;
}

constexpr BYTE kGuard = 0xA5;

void ExpectGuards(const BYTE* buffer, std::size_t size, const BYTE* dest, std::size_t bytes, const char* what) {
    for (const BYTE* p = buffer; p < dest; ++p) ASSERT_EQ(*p, kGuard) << what << " wrote before its row";
    for (const BYTE* p = dest + bytes; p < buffer + size; ++p) ASSERT_EQ(*p, kGuard) << what << " wrote past its row";
}

}  // namespace

TEST(RsmpKernels, WindowRowsEqualThePortableSumsForEveryWindow) {
    const RsmpWindowRowFn members[] = {KrnFilterRowAmd, KrnFilterRowSse, KrnFilterRowMmx};
    const std::vector<BYTE> pal = Noise(256 * 4, 2);
    BYTE palette[256][4];
    for (int i = 0; i < 256; ++i) {
        std::memcpy(palette[i], &pal[std::size_t(i) * 4], 3);
        palette[i][3] = 0;
    }
    for (std::int32_t window : {0, 2, 4, 32, 34, 66}) {
        for (std::int32_t srcBytes : {1, 3, 4}) {
            const std::int32_t srcWidth = window + 40;
            // A 24-bit row is read two bytes past a window's last pixel.
            const std::size_t bytes = std::size_t(srcWidth) * std::size_t(srcBytes) + (srcBytes == 3 ? 2 : 0);
            test::GuardedBytes src(bytes);
            src.Fill(Noise(bytes, unsigned(window + srcBytes)).data());
            for (std::int32_t count = 0; count <= 41; ++count) {
                std::vector<std::int32_t> offset(static_cast<std::size_t>(count));
                for (std::int32_t i = 0; i < count; ++i) offset[std::size_t(i)] = std::min(i, 40) * srcBytes;
                const auto weight = Weights(std::size_t(count) * std::size_t(window), unsigned(count));
                std::vector<BYTE> want(std::size_t(count) * 4);
                for (std::int32_t i = 0; i < count; ++i) {
                    std::vector<const BYTE*> px(static_cast<std::size_t>(window));
                    for (std::int32_t j = 0; j < window; ++j) {
                        const BYTE* at = src.data() + offset[std::size_t(i)] + std::size_t(j) * std::size_t(srcBytes);
                        px[std::size_t(j)] = srcBytes == 1 ? palette[*at] : at;
                    }
                    WindowReference(&want[std::size_t(i) * 4], px.data(), weight.data() + std::size_t(i) * std::size_t(window),
                                    window);
                }
                for (RsmpWindowRowFn member : members) {
                    alignas(16) BYTE line[41 * 4 + 16];
                    std::memset(line, kGuard, sizeof line);
                    member(line + 8, src.data(), count, offset.data(), weight.data(), window, srcBytes, palette);
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), line + 8))
                        << "window " << window << " source bytes " << srcBytes << " count " << count;
                    ExpectGuards(line, sizeof line, line + 8, want.size(), "window row");
                }
            }
        }
    }
}

TEST(RsmpKernels, WindowAndLinearColumnsEqualThePortableSums) {
    for (std::int32_t window : {0, 2, 4, 32, 34, 66}) {
        std::vector<std::unique_ptr<test::GuardedBytes>> lines;
        std::vector<BYTE*> pointers;
        for (std::int32_t j = 0; j < std::max(window, 2); ++j) {
            lines.push_back(std::make_unique<test::GuardedBytes>(70 * 4));
            auto bytes = Noise(70 * 4, unsigned(window * 100 + j));
            for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0;  // lines hold 0 there
            lines.back()->Fill(bytes.data());
            pointers.push_back(lines.back()->data());
        }
        const auto weight = Weights(std::size_t(window), unsigned(window));
        const std::int32_t lerpWeight = window * 2 % 129;
        for (std::int32_t count = 0; count <= 70; ++count) {
            std::vector<BYTE> want(std::size_t(count) * 4), wantLerp(std::size_t(count) * 4);
            for (std::int32_t x = 0; x < count; ++x) {
                std::vector<const BYTE*> px;
                for (BYTE* l : pointers) px.push_back(l + std::size_t(x) * 4);
                WindowReference(&want[std::size_t(x) * 4], px.data(), weight.data(), window);
                for (int k = 0; k < 3; ++k) {
                    const int a = px[0][k], b = px[1][k];
                    wantLerp[std::size_t(x) * 4 + std::size_t(k)] = BYTE(b + (((a - b) * lerpWeight) >> 7));
                }
            }
            for (std::size_t misalign = 0; misalign < 8; ++misalign) {
                alignas(16) BYTE out[70 * 4 + 32];
                for (RsmpWindowColFn member : {KrnFilterColExt, KrnFilterColMmx}) {
                    std::memset(out, kGuard, sizeof out);
                    member(out + 8 + misalign, pointers.data(), window, weight.data(), count);
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), out + 8 + misalign))
                        << "window " << window << " count " << count << " misalignment " << misalign;
                    ExpectGuards(out, sizeof out, out + 8 + misalign, want.size(), "window column");
                }
                for (RsmpLerpColFn member : {KrnLerpColExt, KrnLerpColMmx}) {
                    std::memset(out, kGuard, sizeof out);
                    member(out + 8 + misalign, pointers[0], pointers[1], lerpWeight, count);
                    ASSERT_TRUE(std::equal(wantLerp.begin(), wantLerp.end(), out + 8 + misalign))
                        << "linear, count " << count << " misalignment " << misalign;
                    ExpectGuards(out, sizeof out, out + 8 + misalign, wantLerp.size(), "linear column");
                }
            }
        }
    }
}

TEST(RsmpKernels, NearestRowsReadNoBytePastTheLastPixel) {
    const RsmpNearestFn members[] = {KrnNearestMmx, KrnNearestAmd, KrnNearestAmdExt, KrnNearestSse};
    BYTE palette[256][4];
    const std::vector<BYTE> pal = Noise(256 * 4, 12);
    for (int i = 0; i < 256; ++i) {
        std::memcpy(palette[i], &pal[std::size_t(i) * 4], 3);
        palette[i][3] = 0;
    }
    for (std::int32_t srcBytes : {1, 3, 4}) {
        for (std::int32_t srcWidth : {1, 2, 5, 17}) {
            test::GuardedBytes line(std::size_t(srcWidth) * std::size_t(srcBytes));
            line.Fill(Noise(line.size(), unsigned(srcWidth)).data());
            for (std::int32_t count = 0; count <= 70; ++count) {
                // The second half of the row picks the last source pixel.
                std::vector<std::int32_t> index(static_cast<std::size_t>(count));
                for (std::int32_t i = 0; i < count; ++i)
                    index[std::size_t(i)] = i < count / 2 ? i * (srcWidth - 1) / std::max(1, count / 2) : srcWidth - 1;
                const std::int32_t tail = std::int32_t(std::lower_bound(index.begin(), index.end(), srcWidth - 1) - index.begin());
                std::vector<BYTE> want(std::size_t(count) * 4);
                for (std::int32_t i = 0; i < count; ++i) {
                    const BYTE* at = line.data() + std::size_t(index[std::size_t(i)]) * std::size_t(srcBytes);
                    const BYTE* px = srcBytes == 1 ? palette[*at] : at;
                    std::memcpy(&want[std::size_t(i) * 4], px, 3);
                }
                for (RsmpNearestFn member : members) {
                    for (std::size_t misalign : {0u, 4u, 8u}) {
                        alignas(16) BYTE out[70 * 4 + 32];
                        std::memset(out, kGuard, sizeof out);
                        member(out + 8 + misalign, line.data(), count, tail, index.data(), srcBytes, palette);
                        ASSERT_TRUE(std::equal(want.begin(), want.end(), out + 8 + misalign))
                            << "source bytes " << srcBytes << " width " << srcWidth << " count " << count;
                        ExpectGuards(out, sizeof out, out + 8 + misalign, want.size(), "nearest row");
                    }
                }
            }
        }
    }
}
