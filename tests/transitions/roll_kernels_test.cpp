#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/low/cpu_caps.h"
#include "host/kernel/cpu.h"
#include "support/cpu_profiles.h"
#include "support/guard_page.h"
#include "transitions/command/roll_kernels.h"

namespace {

constexpr BYTE kGuard = 0xA5;

struct Layout {
    const char* name;
    std::int32_t bits;
    std::int32_t widths[3];
    std::int32_t shifts[3];
};

const Layout kLayouts[] = {
    {"32", 32, {8, 8, 8}, {0, 8, 16}},
    {"24", 24, {8, 8, 8}, {0, 8, 16}},
    {"565", 16, {5, 6, 5}, {0, 5, 11}},
    {"555", 16, {5, 5, 5}, {0, 5, 10}},
    {"bgr565", 16, {5, 6, 5}, {11, 5, 0}},
    {"8", 8, {0, 0, 0}, {0, 0, 0}},
};

int Bytes(std::int32_t bits) { return bits == 32 ? 4 : bits == 24 ? 3 : bits == 16 ? 2 : 0; }

// The pixel the darkening kernels write, channel by channel as the roll
// describes it: s / 256 of the source byte and (256 - s) / 256 of the colour
// byte, rounded down.
std::vector<BYTE> WideModel(DWORD pixel, int shade, DWORD colour, const Layout& l) {
    BYTE v[4];
    for (int b = 0; b < 4; ++b) {
        const int p = (pixel >> (8 * b)) & 0xFF, c = (colour >> (8 * b)) & 0xFF;
        v[b] = BYTE((p * shade + c * (256 - shade)) / 256);
    }
    if (l.bits == 32) return {v[0], v[1], v[2], v[3]};
    if (l.bits == 24) return {v[0], v[1], v[2]};
    if (l.bits != 16) return {};
    unsigned word = 0;
    for (int c = 0; c < 3; ++c) word |= unsigned(v[c] >> (8 - l.widths[c])) << l.shifts[c];
    return {BYTE(word), BYTE(word >> 8)};
}

// The plain kernels copy; at 16 bits the source holds reduced channels.
std::vector<BYTE> PlainModel(DWORD pixel, const Layout& l) {
    if (l.bits != 16) return WideModel(pixel, 256, 0, l);
    unsigned word = 0;
    for (int c = 0; c < 3; ++c) word += ((pixel >> (8 * c)) & 0xFF) << l.shifts[c];
    return {BYTE(word), BYTE(word >> 8)};
}

// Source pixels; for the plain kernels at 16 bits each channel is reduced to
// its layout's width, as frames hold them without MMX.
std::vector<DWORD> Source(std::size_t n, unsigned seed, const Layout& l, bool reduced) {
    std::mt19937 rng(seed);
    std::vector<DWORD> v(n);
    for (DWORD& p : v) {
        p = DWORD(rng());
        if (reduced && l.bits == 16) {
            DWORD r = p & 0xFF000000u;
            for (int c = 0; c < 3; ++c) r |= (((p >> (8 * c)) & 0xFF) >> (8 - l.widths[c])) << (8 * c);
            p = r;
        }
    }
    return v;
}

RollKernelParams Params(const Layout& l, std::int32_t count, std::int32_t shade, DWORD colour,
                        const SpanBlendTables* tables) {
    RollKernelParams k;
    for (int c = 0; c < 3; ++c) {
        k.bitCounts[c] = l.widths[c];
        k.shifts[c] = l.shifts[c];
    }
    k.count = count;
    k.shade = shade;
    k.colour = colour;
    k.bitsPerPixel = l.bits;
    k.tables = tables;
    return k;
}

struct Kernel {
    const char* name;
    RollKernelFn fn;
    bool wide;
};

const Kernel kRowKernels[] = {
    {"row-mmx", KrnRollRowMmx, true},
    {"row-amd", KrnRollRowAmd, true},
    {"row-sse", KrnRollRowSse, true},
    {"row-plain", KrnRollRow, false},
};
const Kernel kGatherKernels[] = {
    {"gather-mmx", KrnRollGatherMmx, true},
    {"gather-amd", KrnRollGatherAmd, true},
    {"gather-sse", KrnRollGatherSse, true},
    {"gather-plain", KrnRollGather, false},
};

// The target: guards, then the pixels, then guards.
struct Target {
    std::vector<BYTE> bytes;
    explicit Target(std::size_t n) : bytes(n + 32, kGuard) {}
    BYTE* Row() { return bytes.data() + 16; }
};

// Checks a written row against the expected pixels from column first on and
// the guards everywhere else.
void ExpectRow(const Target& t, int first, const std::vector<std::vector<BYTE>>& pixels, const std::string& what) {
    std::vector<BYTE> want(t.bytes.size(), kGuard);
    std::size_t at = 16;
    if (!pixels.empty()) at += first * pixels[0].size();
    for (const auto& p : pixels)
        for (BYTE b : p) want[at++] = b;
    ASSERT_EQ(t.bytes, want) << what;
}

struct ShadeCase {
    std::int32_t shade;
    DWORD colour;
};
const ShadeCase kShades[] = {{256, 0}, {0, 0}, {64, 0}, {128, 0}, {255, 0}, {192, 0x80402010u}, {0, 0xFF00FF00u}};
const std::int32_t kCounts[] = {1, 2, 7, 8, 9, 37};

TEST(RollKernels, RowKernelsWriteTheModelPixels) {
    for (const Layout& l : kLayouts) {
        SpanBlendTables tables;
        SpanBuildBlendTables(&tables, l.bits, l.shifts, l.widths);
        for (const Kernel& kernel : kRowKernels)
            for (const ShadeCase& s : kShades)
                for (std::int32_t count : kCounts) {
                    const auto src = Source(count, unsigned(count * 31 + s.shade), l, !kernel.wide);
                    Target t(std::size_t(count) * 4);
                    const RollKernelParams k = Params(l, count, s.shade, s.colour, &tables);
                    kernel.fn(t.Row(), reinterpret_cast<const BYTE*>(src.data()), &k);
                    std::vector<std::vector<BYTE>> want;
                    for (DWORD p : src)
                        if (Bytes(l.bits)) want.push_back(kernel.wide ? WideModel(p, s.shade, s.colour, l) : PlainModel(p, l));
                    ExpectRow(t, 0, want,
                              std::string(kernel.name) + " " + l.name + " shade " + std::to_string(s.shade) + " count " +
                                  std::to_string(count));
                }
    }
}

TEST(RollKernels, ColumnKernelsGatherEachPixelWithItsOwnShade) {
    constexpr int kSourcePixels = 64;
    for (const Layout& l : kLayouts) {
        SpanBlendTables tables;
        SpanBuildBlendTables(&tables, l.bits, l.shifts, l.widths);
        for (const Kernel& kernel : kGatherKernels)
            for (std::int32_t count : kCounts)
                for (std::int32_t first : {0, 3}) {
                    const auto src = Source(kSourcePixels, unsigned(count + first), l, !kernel.wide);
                    std::mt19937 rng(unsigned(count * 7 + first));
                    std::vector<RollPair> pairs(count);
                    std::vector<std::int32_t> offsets(count);
                    std::vector<std::vector<BYTE>> want;
                    for (int i = 0; i < count; ++i) {
                        const int from = int(rng() % kSourcePixels);
                        const int shade = int(rng() % 257);
                        pairs[i] = {4 * from, shade | (shade << 16)};
                        offsets[i] = 4 * from;
                        if (Bytes(l.bits))
                            want.push_back(kernel.wide ? WideModel(src[from], shade, 0, l) : PlainModel(src[from], l));
                    }
                    Target t(std::size_t(count + first) * 4);
                    RollKernelParams k = Params(l, count, 0, 0, &tables);
                    k.firstColumn = first;
                    k.pairs = pairs.data();
                    k.offsets = offsets.data();
                    k.sourcePitch = 4 * kSourcePixels;
                    kernel.fn(t.Row(), reinterpret_cast<const BYTE*>(src.data()), &k);
                    ExpectRow(t, first, want,
                              std::string(kernel.name) + " " + l.name + " count " + std::to_string(count) +
                                  " first " + std::to_string(first));
                }
    }
}

TEST(RollKernels, NoCountOrAnUnsupportedDepthWritesNothing) {
    const DWORD src[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    const RollPair pairs[4] = {{0, 256 | (256 << 16)}, {4, 0}, {8, 0}, {12, 0}};
    const std::int32_t offsets[4] = {0, 4, 8, 12};
    for (const Kernel* set : {kRowKernels, kGatherKernels})
        for (int i = 0; i < 4; ++i)
            for (auto [bits, count] : {std::pair{32, 0}, std::pair{32, -5}, std::pair{8, 4}, std::pair{15, 4}, std::pair{0, 4}}) {
                Target t(16);
                RollKernelParams k = Params(kLayouts[0], count, 128, 0, nullptr);
                k.bitsPerPixel = bits;
                k.pairs = pairs;
                k.offsets = offsets;
                set[i].fn(t.Row(), reinterpret_cast<const BYTE*>(src), &k);
                ExpectRow(t, 0, {}, std::string(set[i].name) + " bits " + std::to_string(bits));
            }
}

TEST(RollKernels, ShadesOfTheRollOnKnownPixels) {
    const Layout& l32 = kLayouts[0];
    const Layout& l565 = kLayouts[2];
    const DWORD white = 0x00FFFFFFu, grey = 0x00C8C8C8u;  // 200 in every channel
    struct Case {
        const Layout* layout;
        DWORD pixel;
        std::int32_t shade;
        std::vector<BYTE> want;
    };
    const Case cases[] = {
        {&l32, grey, 64, {50, 50, 50, 0}},      // a quarter of the brightness
        {&l32, grey, 256, {200, 200, 200, 0}},  // an exact copy
        {&l32, white, 128, {127, 127, 127, 0}},
        {&l565, 0x0000FF00u, 256, {0xE0, 0x07}},  // green 255 becomes 63 << 5
        {&l565, 0x00FFFFFFu, 256, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Target t(8);
        const RollKernelParams k = Params(*c.layout, 1, c.shade, 0, nullptr);
        KrnRollRowMmx(t.Row(), reinterpret_cast<const BYTE*>(&c.pixel), &k);
        ExpectRow(t, 0, {c.want}, std::string(c.layout->name) + " shade " + std::to_string(c.shade));
    }
}

TEST(RollKernels, ShadesOutsideTheRangeAreClamped) {
    const DWORD pixel = 0x80C8C8C8u;
    for (auto [shade, as] : {std::pair{300, 256}, std::pair{-5, 0}}) {
        Target got(8), want(8);
        const RollKernelParams k = Params(kLayouts[0], 1, shade, 0x10203040u, nullptr);
        const RollKernelParams m = Params(kLayouts[0], 1, as, 0x10203040u, nullptr);
        KrnRollRowMmx(got.Row(), reinterpret_cast<const BYTE*>(&pixel), &k);
        KrnRollRowMmx(want.Row(), reinterpret_cast<const BYTE*>(&pixel), &m);
        EXPECT_EQ(got.bytes, want.bytes) << shade;
    }
}

TEST(RollKernels, PlainKernelsNeverDarken) {
    const Layout& l32 = kLayouts[0];
    const DWORD grey = 0x00C8C8C8u;
    const RollPair pair{0, 64 | (64 << 16)};
    const std::int32_t offset = 0;
    Target row(8), column(8);
    RollKernelParams k = Params(l32, 1, 64, 0, nullptr);
    k.pairs = &pair;
    k.offsets = &offset;
    KrnRollRow(row.Row(), reinterpret_cast<const BYTE*>(&grey), &k);
    KrnRollGather(column.Row(), reinterpret_cast<const BYTE*>(&grey), &k);
    ExpectRow(row, 0, {{200, 200, 200, 0}}, "row");
    ExpectRow(column, 0, {{200, 200, 200, 0}}, "column");
}

// The packing tables hold 64 values a channel; a channel value wider than
// 6 bits (a frame not reduced for 16 bits) keeps its low 6 bits instead of
// reading past them.
TEST(RollKernels, PlainKernelsKeepSixBitsOfAChannelAt16Bits) {
    const Layout& l565 = kLayouts[2];
    SpanBlendTables tables;
    SpanBuildBlendTables(&tables, 16, l565.shifts, l565.widths);
    const DWORD pixel = 0x00FF80C1u;  // red 255, green 128, blue 193
    const std::int32_t offset = 0;
    Target row(8), column(8);
    RollKernelParams k = Params(l565, 1, 256, 0, &tables);
    k.offsets = &offset;
    KrnRollRow(row.Row(), reinterpret_cast<const BYTE*>(&pixel), &k);
    KrnRollGather(column.Row(), reinterpret_cast<const BYTE*>(&pixel), &k);
    const unsigned word = (193u & 63) + ((128u & 63) << 5) + ((255u & 63) << 11);
    ExpectRow(row, 0, {{BYTE(word), BYTE(word >> 8)}}, "row");
    ExpectRow(column, 0, {{BYTE(word), BYTE(word >> 8)}}, "column");
}

class RollKernelChoice : public ::testing::Test {
protected:
    void SetUp() override { host::SetDebuggerPresent(false); }
    void TearDown() override {
        host::SetDebuggerPresent(std::nullopt);
        test::UseRealCpu();
    }
};

// Every profile picks its members, and the picked row kernel writes what
// that member must: darkened with MMX, copied without.
TEST_F(RollKernelChoice, EveryProfilePicksItsKernels) {
    struct Want {
        RollKernelFn row, gather;
        bool wide;
    };
    const Want wants[] = {
        {KrnRollRow, KrnRollGather, false},           // no MMX
        {KrnRollRowMmx, KrnRollGatherMmx, true},      // MMX only
        {KrnRollRowSse, KrnRollGatherSse, true},      // Intel SSE
        {KrnRollRowAmd, KrnRollGatherAmd, true},      // AMD 3DNow
        {KrnRollRowAmd, KrnRollGatherAmd, true},      // AMD 3DNow, family 6
    };
    const auto& profiles = test::CpuProfiles();
    ASSERT_EQ(profiles.size(), std::size(wants));
    const Layout& l565 = kLayouts[2];
    SpanBlendTables tables;
    SpanBuildBlendTables(&tables, 16, l565.shifts, l565.widths);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        test::UseCpuProfile(profiles[i]);
        CpuCaps caps;
        CpuGetCaps(&caps);
        const RollKernelFn row = KrnPickRollRow(caps.mmx, caps.amd3dNow, caps.intelSse);
        EXPECT_EQ(row, wants[i].row) << profiles[i].name;
        EXPECT_EQ(KrnPickRollGather(caps.mmx, caps.amd3dNow, caps.intelSse), wants[i].gather) << profiles[i].name;
        const auto src = Source(19, unsigned(i), l565, !wants[i].wide);
        Target t(19 * 2);
        const RollKernelParams k = Params(l565, 19, 100, 0, &tables);
        row(t.Row(), reinterpret_cast<const BYTE*>(src.data()), &k);
        std::vector<std::vector<BYTE>> want;
        for (DWORD p : src) want.push_back(wants[i].wide ? WideModel(p, 100, 0, l565) : PlainModel(p, l565));
        ExpectRow(t, 0, want, profiles[i].name);
    }
}

}  // namespace

namespace {

TEST(RollModuleRoutines, AverageOfSixteenPixelsPerByte) {
    BYTE record[8 + 64 + 4];
    std::fill(std::begin(record), std::end(record), BYTE(0xFF));  // the header and the tail do not count
    for (int i = 0; i < 16; ++i) {
        record[8 + 4 * i] = BYTE(i);             // 0..15: sum 120 -> 7
        record[8 + 4 * i + 1] = 255;             // 255
        record[8 + 4 * i + 2] = BYTE(i < 8 ? 0 : 31);  // sum 248 -> 15
        record[8 + 4 * i + 3] = BYTE(16 * i);    // sum 1920 -> 120
    }
    EXPECT_EQ(KrnAverage16(record), 0x780FFF07u);
}

TEST(RollModuleRoutines, ListPushLinksTheEntriesAndClearsThem) {
    void* nodes[3][2] = {};  // each node's first word is its link
    void* array[5] = {nodes[0], nullptr, nodes[1], nodes[2], nullptr};
    void* head = nullptr;
    std::int32_t number = 4;
    KrnListPush(array, 5, &head, &number);
    EXPECT_EQ(head, static_cast<void*>(nodes[2]));
    EXPECT_EQ(nodes[2][0], static_cast<void*>(nodes[1]));
    EXPECT_EQ(nodes[1][0], static_cast<void*>(nodes[0]));
    EXPECT_EQ(nodes[0][0], nullptr);
    EXPECT_EQ(number, 7);
    for (void* entry : array) EXPECT_EQ(entry, nullptr);
    KrnListPush(array, 0, &head, &number);
    KrnListPush(array, -3, &head, &number);
    EXPECT_EQ(number, 7);
}

}  // namespace

namespace {

// Every member at every width from 0 to 70, the target misaligned by 0 to 7
// bytes, the source row ending just before an unreadable page: each writes
// its scalar model's pixels and nothing else.
TEST(RollKernels, EveryMemberAtEveryWidthAndAlignment) {
    const Layout* layouts[] = {&kLayouts[0], &kLayouts[1], &kLayouts[2]};
    for (const Layout* l : layouts) {
        SpanBlendTables tables;
        SpanBuildBlendTables(&tables, l->bits, l->shifts, l->widths);
        for (const Kernel* set : {kRowKernels, kGatherKernels})
            for (int m = 0; m < 4; ++m) {
                const Kernel& kernel = set[m];
                const bool gather = set == kGatherKernels;
                for (int w = 0; w <= 70; ++w)
                    for (int misalign = 0; misalign < 8; ++misalign) {
                        const auto pixels = Source(std::size_t(w), unsigned(w * 8 + misalign), *l, !kernel.wide);
                        test::GuardedBytes source(std::size_t(w) * 4);
                        if (w) std::memcpy(source.data(), pixels.data(), std::size_t(w) * 4);
                        // The gather reads the row backwards, each pixel with its own shade.
                        std::vector<RollPair> pairs(static_cast<std::size_t>(w));
                        std::vector<std::int32_t> offsets(static_cast<std::size_t>(w));
                        std::vector<std::vector<BYTE>> want;
                        const std::int32_t shade = 37 + 3 * w;
                        for (int i = 0; i < w; ++i) {
                            const int from = gather ? w - 1 - i : i;
                            const int s = gather ? (i * 53) % 257 : shade;
                            pairs[std::size_t(i)] = {4 * from, s | (s << 16)};
                            offsets[std::size_t(i)] = 4 * from;
                            want.push_back(kernel.wide ? WideModel(pixels[std::size_t(from)], s, 0, *l)
                                                       : PlainModel(pixels[std::size_t(from)], *l));
                        }
                        Target t(std::size_t(w) * 4 + 8);
                        RollKernelParams k = Params(*l, w, shade, 0, &tables);
                        k.pairs = pairs.data();
                        k.offsets = offsets.data();
                        kernel.fn(t.Row() + misalign, source.data(), &k);
                        std::vector<BYTE> expect(t.bytes.size(), kGuard);
                        std::size_t at = 16 + std::size_t(misalign);
                        for (const auto& p : want)
                            for (BYTE b : p) expect[at++] = b;
                        ASSERT_EQ(t.bytes, expect) << kernel.name << " " << l->name << " width " << w
                                                   << " misaligned " << misalign;
                    }
            }
    }
}

}  // namespace
