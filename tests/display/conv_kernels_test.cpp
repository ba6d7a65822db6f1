// The SIMD row converter members against the portable converters: every
// count from 0 to 70, every destination misalignment, both dither columns
// and rows, sources that end at an inaccessible page; and the member
// ConvChoose picks under every processor profile.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "display/low/conv_kernels.h"
#include "display/low/cpu_caps.h"
#include "display/low/row_conv.h"
#include "host/kernel/cpu.h"
#include "support/cpu_profiles.h"
#include "support/guard_page.h"

namespace {

struct Family {
    const char* name;
    std::int32_t format;
    int kind;
    int srcBytes, destBytes;
    RowConverter amd, sse, mmx;  // mmx alone for the 32-bit to 16-bit family
};

const Family kFamilies[] = {
    {"24 to 32", PixBgrx32, kConvSrc24, 3, 4, KrnConv24To32Amd, KrnConv24To32Sse, KrnConv24To32Mmx},
    {"24 copy", PixBgr24, kConvSrc24, 3, 3, KrnCopyBytesAmd, KrnCopyBytesSse, KrnCopyBytesMmx},
    {"24 to 16", Pix16, kConvSrc24, 3, 2, KrnConv24To16Amd, KrnConv24To16Sse, KrnConv24To16Mmx},
    {"32 to 16", Pix16, kConvSrc32, 4, 2, KrnConv32To16Mmx, KrnConv32To16Mmx, KrnConv32To16Mmx},
    {"8 to 32", PixBgrx32, kConvSrcIndex, 1, 4, KrnConv8To32Amd, KrnConv8To32Sse, KrnConv8To32Mmx},
    {"8 to 24", PixBgr24, kConvSrcIndex, 1, 3, KrnConv8To24Amd, KrnConv8To24Sse, KrnConv8To24Mmx},
    {"8 to 16", Pix16, kConvSrcIndex, 1, 2, KrnConv8To16Amd, KrnConv8To16Sse, KrnConv8To16Mmx},
};

struct Layout {
    std::int32_t shifts[3], widths[3];
};
const Layout kLayouts[] = {{{0, 5, 11}, {5, 6, 5}}, {{10, 5, 0}, {5, 5, 5}}, {{0, 4, 8}, {4, 4, 4}},
                           {{2, 7, 12}, {5, 5, 4}}};

std::vector<BYTE> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v) b = BYTE(rng());
    // Runs of saturated bytes reach the dither's clamp.
    for (std::size_t i = 0; i < n; i += 7) v[i] = 255;
    return v;
}

// The portable converter of the family with its state, chosen without MMX.
RowConverter Portable(const Family& f, const Layout& l, const BYTE* palette, ConvState* state) {
    test::UseCpuProfile(test::CpuProfiles()[0]);
    ConvClear(state);
    const RowConverter conv = ConvChoose(f.format, l.shifts, l.widths, f.kind, palette, state, 0, 0, 0, 0);
    test::UseRealCpu();
    return conv;
}

constexpr BYTE kGuard = 0xA5;

// Runs conv on `count` pixels of a source ending at an inaccessible page into a
// destination `offset` bytes past a 16-byte boundary.
std::vector<BYTE> RunMember(RowConverter conv, const Family& f, const ConvState& state, const std::vector<BYTE>& noise,
                      int count, int offset, int x, int y) {
    test::GuardedBytes src(std::size_t(count) * f.srcBytes);
    src.Fill(noise.data());
    alignas(16) BYTE buffer[70 * 4 + 32];
    std::memset(buffer, kGuard, sizeof buffer);
    BYTE* dest = buffer + 8 + offset;
    conv(dest, src.data(), count, &state, x, y);
    const std::size_t bytes = std::size_t(count) * f.destBytes;
    for (BYTE* p = buffer; p < dest; ++p) EXPECT_EQ(*p, kGuard) << "wrote before the run";
    for (BYTE* p = dest + bytes; p < buffer + sizeof buffer; ++p) EXPECT_EQ(*p, kGuard) << "wrote past the run";
    return std::vector<BYTE>(dest, dest + bytes);
}

}  // namespace

TEST(ConvKernels, EveryMemberEqualsThePortableConverter) {
    const std::vector<BYTE> noise = Noise(70 * 4, 3);
    const std::vector<BYTE> palette = Noise(256 * 4, 4);
    for (const Family& f : kFamilies) {
        for (const Layout& l : kLayouts) {
            if (f.format != Pix16 && &l != kLayouts) continue;
            ConvState state;
            const RowConverter portable = Portable(f, l, palette.data(), &state);
            ASSERT_NE(portable, nullptr) << f.name;
            for (RowConverter member : {f.amd, f.sse, f.mmx}) {
                for (int count = 0; count <= 70; ++count) {
                    for (int offset = 0; offset < 8; ++offset) {
                        const int x = offset & 1, y = (offset >> 1) & 1;
                        const auto want = RunMember(portable, f, state, noise, count, offset, x, y);
                        ASSERT_EQ(RunMember(member, f, state, noise, count, offset, x, y), want)
                            << f.name << " count " << count << " offset " << offset;
                    }
                }
            }
            ConvFree(&state);
        }
    }
}

TEST(ConvKernels, ConvChoosePicksTheMemberOfTheProfile) {
    host::SetDebuggerPresent(false);
    const std::vector<BYTE> palette = Noise(256 * 4, 5);
    // Profiles in the order of test::CpuProfiles(): portable, mmx, sse, 3dnow, 3dnow-family6.
    for (std::size_t p = 0; p < test::CpuProfiles().size(); ++p) {
        for (const Family& f : kFamilies) {
            ConvState portableState;
            const RowConverter portable = Portable(f, kLayouts[0], palette.data(), &portableState);
            test::UseCpuProfile(test::CpuProfiles()[p]);
            ConvState state;
            ConvClear(&state);
            const RowConverter got =
                ConvChoose(f.format, kLayouts[0].shifts, kLayouts[0].widths, f.kind, palette.data(), &state, 0, 0, 0, 0);
            const RowConverter want[] = {portable, f.mmx, f.sse, f.amd, f.amd};
            EXPECT_EQ(got, want[p]) << f.name << " under " << test::CpuProfiles()[p].name;
            ConvFree(&state);
            ConvFree(&portableState);
        }
    }
    test::UseRealCpu();
    host::SetDebuggerPresent(std::nullopt);
}
