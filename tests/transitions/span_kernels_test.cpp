// The span engine's pieces without a display: blend tables, element
// builders, the buffer pool, compiling steps into streams and rendering them
// at every depth through both kernel families, clipped and unclipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "display/devices/frame.h"
#include "support/cpu_profiles.h"
#include "display/devices/window_surface.h"
#include "transitions/base/blend_tables.h"
#include "transitions/base/buffer_pool.h"
#include "transitions/base/span_kernels.h"
#include "transitions/span/span_build.h"

namespace {

// Two frames of w x h whose pixels encode their position and which frame.
struct FramePair {
    FramePair(int w, int h) : fromPixels(w * h), toPixels(w * h) {
        for (Frame* f : {&from, &to}) {
            f->width = w;
            f->height = h;
            f->pitch = w * 4;
            f->bytesPerPixel = 4;
        }
        for (int i = 0; i < w * h; ++i) {
            fromPixels[i] = 0x00100000u | DWORD(i);
            toPixels[i] = 0x00200000u | DWORD(i);
        }
        from.pixels = fromPixels.data();
        to.pixels = toPixels.data();
    }
    std::vector<DWORD> fromPixels, toPixels;
    Frame from, to;
};

std::vector<std::pair<int, int>> Pixels(const StepRunList* e) {
    std::vector<std::pair<int, int>> out;
    int k = 0;
    for (int y = 0; y < e->rows; ++y)
        for (int i = 0; i < e->rowCounts[y]; ++i) out.push_back({e->entries[k++].x, y});
    return out;
}

TEST(BlendTables, WorkedValues) {
    SpanBlendTables t{};
    const std::int32_t shifts565[3] = {0, 5, 11}, widths565[3] = {5, 6, 5};
    SpanBuildBlendTables(&t, 32, shifts565, widths565);
    EXPECT_EQ(t.t8[8][255], 127);
    EXPECT_EQ(t.t8[16][200], 200);
    EXPECT_EQ(t.t8[0][77], 0);
    for (int l = 0; l <= 16; ++l)
        for (int a = 0; a < 256; ++a) ASSERT_LE(t.t8[l][a] + t.t8[16 - l][255], 255);
    EXPECT_EQ(t.t16[16][2][31], 0u);  // 16-bit tables untouched by a 32-bit monitor
    const SpanBlendTables before = t;
    SpanBuildBlendTables(&t, 16, shifts565, widths565);
    EXPECT_EQ(t.t16[16][2][31], 0xF800u);
    EXPECT_EQ(t.t16[8][1][63], 31u << 5);
    EXPECT_EQ(std::memcmp(t.t8, before.t8, sizeof t.t8), 0);
}

TEST(BufferPool, GrowsByDoublingAndRemembersItsCapacity) {
    BufferPool pool;
    void* a = BufPoolReserve(&pool, 0, 3000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(BufPoolSize(&pool, 0), 4096u);
    std::memset(a, 7, 4096);
    BYTE* b = static_cast<BYTE*>(BufPoolGrow(&pool, 0, 5000));
    EXPECT_EQ(BufPoolSize(&pool, 0), 8192u);
    EXPECT_EQ(b[4095], 7);  // kept
    BufPoolReserve(&pool, 0, 9000);
    EXPECT_EQ(BufPoolSize(&pool, 0), 16384u);
    BufPoolRelease(&pool, 0);
    EXPECT_EQ(BufPoolSize(&pool, 0), 0u);
    BufPoolEnsure(&pool, 0);
    EXPECT_EQ(BufPoolSize(&pool, 0), 16384u);
    void* current = pool.buffers[0].buffer;
    BufPoolSetAside(&pool, 0);
    EXPECT_EQ(pool.buffers[0].setAside, current);
    EXPECT_NE(pool.buffers[0].buffer, current);
    BufPoolRestore(&pool, 0);
    EXPECT_EQ(pool.buffers[0].buffer, current);
    BufPoolFreeAll(&pool);
}

TEST(Builders, LineStepsOnTheStartSide) {
    FramePair f(12, 5);
    DrawnMap* map = SpanNewDrawnMap(12, 5);
    StepRunList* e = SpanBuildLine(0, 0, 10, 3, &f.from, &f.to, map, 5, 1);
    const std::vector<std::pair<int, int>> want = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1},
                                                   {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 3}};
    EXPECT_EQ(Pixels(e), want);
    EXPECT_EQ(e->entries[4].newPixel, f.toPixels[1 * 12 + 4]);
    EXPECT_EQ(e->entries[4].oldPixel, f.fromPixels[1 * 12 + 4]);
    // The same line again finds every pixel taken.
    StepRunList* again = SpanBuildLine(10, 3, 0, 0, &f.from, &f.to, map, 5, 1);
    EXPECT_EQ(again->count, 0);
    SpanFreeRunList(e);
    SpanFreeRunList(again);
    SpanFreeDrawnMap(map);
}

// Rows and columns that a line reduces to are clipped like any line.
TEST(Builders, StraightLinesAreClipped) {
    FramePair f(6, 4);
    DrawnMap* map = SpanNewDrawnMap(6, 4);
    using P = std::vector<std::pair<int, int>>;
    struct Case {
        int x0, y0, x1, y1;
        P want;
    };
    const Case cases[] = {
        {-3, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}}, {4, 2, 9, 2, {{4, 2}, {5, 2}}},
        {3, -5, 3, 1, {{3, 0}, {3, 1}}},          {1, 6, 1, 2, {{1, 2}, {1, 3}}},
        {-4, 0, -1, 0, {}},                       {2, 4, 5, 4, {}},
        {6, 0, 6, 3, {}},                         {-2, -2, -2, -2, {}},
    };
    for (const Case& c : cases) {
        StepRunList* e = SpanBuildLine(c.x0, c.y0, c.x1, c.y1, &f.from, &f.to, map, 4, 1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Pixels(e), c.want) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        SpanFreeRunList(e);
    }
    SpanFreeDrawnMap(map);
}

TEST(Builders, RectangleIsClipped) {
    FramePair f(10, 8);
    StepRunList* inside = SpanBuildRect(-2, 6, 5, 5, &f.from, &f.to, 8, 1);
    EXPECT_EQ(inside->count, 3 * 2);
    EXPECT_EQ(Pixels(inside).front(), (std::pair<int, int>{0, 6}));
    StepRunList* outside = SpanBuildRect(20, 0, 5, 5, &f.from, &f.to, 8, 1);
    EXPECT_EQ(outside->count, 0);
    SpanFreeRunList(inside);
    SpanFreeRunList(outside);
    Frame other = f.to;
    other.pitch += 4;
    EXPECT_EQ(SpanBuildRect(0, 0, 2, 2, &f.from, &other, 8, 1), nullptr);
}

TEST(Builders, RingsOfOneCentreCoverTheDiscOnce) {
    const int size = 81, c = 40, radii = 40;
    FramePair f(size, size);
    DrawnMap* map = SpanNewDrawnMap(size, size);
    std::vector<int> owner(size * size, -1);
    for (int r = 0; r <= radii; ++r) {
        StepRunList* e = SpanBuildRing(c, c, r, &f.from, &f.to, map, size, 0);
        ASSERT_NE(e, nullptr);
        const auto pixels = Pixels(e);
        if (r == 0) {
            EXPECT_EQ(pixels, (std::vector<std::pair<int, int>>{{c, c}}));
        } else if (r == 1) {
            EXPECT_EQ(pixels.size(), 4u);
        } else if (r == 2) {
            EXPECT_EQ(pixels.size(), 16u);
        }
        for (auto [x, y] : pixels) {
            ASSERT_EQ(owner[y * size + x], -1) << x << "," << y;
            owner[y * size + x] = r;
        }
        SpanFreeRunList(e);
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (std::hypot(x - c, y - c) <= radii - 2) {
                ASSERT_GE(owner[y * size + x], 0) << x << "," << y;
            }
    SpanFreeDrawnMap(map);
}

TEST(Builders, LargeRingsAndEllipsesOnWideFrames) {
    // Radii far beyond a fixed scratch size: the builders size what they need.
    const int w = 4000, h = 3;
    FramePair f(w, h);
    DrawnMap* map = SpanNewDrawnMap(w, h);
    StepRunList* ring = SpanBuildRing(2000, 1, 1999, &f.from, &f.to, map, h, 1);
    ASSERT_NE(ring, nullptr);
    EXPECT_GT(ring->count, 0);
    StepRunList* ellipse = SpanBuildEllipse(2000, 1, 1900, 1, &f.from, &f.to, map, h, 1);
    ASSERT_NE(ellipse, nullptr);
    for (const StepRunList* e : {ring, ellipse}) {
        const auto pixels = Pixels(e);
        for (std::size_t i = 1; i < pixels.size(); ++i) ASSERT_LE(pixels[i - 1].second, pixels[i].second);
    }
    SpanFreeRunList(ring);
    SpanFreeRunList(ellipse);
    SpanFreeDrawnMap(map);
}

TEST(Builders, EllipseRingIsSymmetricAndClaimsOnce) {
    FramePair f(41, 31);
    DrawnMap* map = SpanNewDrawnMap(41, 31);
    StepRunList* e = SpanBuildEllipse(20, 15, 12, 7, &f.from, &f.to, map, 31, 1);
    std::set<std::pair<int, int>> pixels;
    for (auto p : Pixels(e)) EXPECT_TRUE(pixels.insert(p).second);
    for (auto [x, y] : pixels) {
        EXPECT_TRUE(pixels.count({40 - x, y})) << x << "," << y;
        EXPECT_TRUE(pixels.count({x, 30 - y})) << x << "," << y;
    }
    EXPECT_TRUE(pixels.count({32, 15}));
    EXPECT_TRUE(pixels.count({20, 8}));
    SpanFreeRunList(e);
    SpanFreeDrawnMap(map);
}

// An ellipse of no radius is its centre pixel alone, which it takes without
// the drawn map; a centre outside the picture gives an element without pixels.
TEST(Builders, EllipseOfNoRadiusIsItsCentreInsideThePicture) {
    struct Row {
        int cx, cy, rx, ry;
        std::size_t count;
    };
    const Row rows[] = {{3, 2, 0, 4, 1}, {0, 0, 5, 0, 1}, {9, 4, 0, 0, 1}, {-1, 2, 0, 3, 0},
                        {10, 2, 0, 3, 0}, {3, -1, 4, 0, 0}, {3, 5, 4, 0, 0},  {-20, 900, 0, 0, 0}};
    FramePair f(10, 5);
    DrawnMap* map = SpanNewDrawnMap(10, 5);
    for (const Row& r : rows) {
        StepRunList* e = SpanBuildEllipse(r.cx, r.cy, r.rx, r.ry, &f.from, &f.to, map, 5, 1);
        ASSERT_NE(e, nullptr);
        const auto pixels = Pixels(e);
        ASSERT_EQ(pixels.size(), r.count) << r.cx << "," << r.cy;
        if (r.count) {
            EXPECT_EQ(pixels[0], std::make_pair(r.cx, r.cy));
            EXPECT_EQ(e->entries[0].newPixel, f.toPixels[r.cy * 10 + r.cx]);
        }
        SpanFreeRunList(e);
    }
    SpanFreeDrawnMap(map);
}

// Compiling and rendering ----------------------------------------------------

StepRunList* Element(FramePair& f, int x, int y, int w, int h, int state, int alpha) {
    StepRunList* e = SpanBuildRect(x, y, w, h, &f.from, &f.to, f.from.height, 1);
    e->state = state;
    e->alpha = alpha;
    return e;
}

TEST(SpanCompile, EmptyListGivesNoRows) {
    BufferPool pool;
    const BYTE* s = SpanCompile(nullptr, 0, &pool);
    DWORD head[2];
    std::memcpy(head, s, 8);
    EXPECT_EQ(head[1], 0u);
    std::vector<DWORD> screen(4, 0x55555555u);
    const std::int32_t sh[3] = {0, 8, 16}, wd[3] = {8, 8, 8};
    SpanRender(s, nullptr, PixelRef{reinterpret_cast<BYTE*>(screen.data()), 0}, 8, 1, 32, sh, wd, nullptr);
    EXPECT_EQ(screen, std::vector<DWORD>(4, 0x55555555u));
    BufPoolFreeAll(&pool);
}

TEST(SpanCompile, GroupsComeByStateThenAlpha) {
    FramePair f(4, 2);
    StepRunList* band = Element(f, 0, 0, 1, 2, SpanStateColour, 0);
    StepRunList* a64 = Element(f, 1, 0, 1, 2, SpanStateMix, 64);
    StepRunList* a32 = Element(f, 2, 0, 1, 2, SpanStateMix, 32);
    StepRunList* list[] = {band, a64, a32};
    BufferPool pool;
    const BYTE* s = SpanCompile(list, 3, &pool);
    auto u32 = [&](std::size_t at) { DWORD v; std::memcpy(&v, s + at, 4); return v; };
    auto u16 = [&](std::size_t at) { WORD v; std::memcpy(&v, s + at, 2); return v; };
    EXPECT_EQ(u32(4), 2u);
    std::size_t at = 8;
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(u16(at), 3);
        EXPECT_EQ(u16(at + 2), y);
        at += 4;
        const DWORD want[3][2] = {{1, 32}, {1, 64}, {2, 0}};
        for (auto [state, extra] : want) {
            EXPECT_EQ(u32(at), 1u);
            EXPECT_EQ(u32(at + 4), state);
            EXPECT_EQ(u32(at + 8), extra);
            at += 12 + (state == 1 ? 10 : 2);
        }
    }
    for (StepRunList* e : list) SpanFreeRunList(e);
    BufPoolFreeAll(&pool);
}

TEST(SpanCompile, LongStreamsGrowTheBuffer) {
    FramePair f(3000, 20);
    std::vector<StepRunList*> list;
    for (int i = 0; i < 3; ++i) list.push_back(Element(f, 0, 0, 3000, 20, SpanStateMix, 10 * i));
    BufferPool pool;
    const BYTE* s = SpanCompile(list.data(), 3, &pool);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, pool.buffers[3].buffer);
    EXPECT_GE(BufPoolSize(&pool, 3), 3u * 3000 * 20 * 10);
    // The last row still holds its items.
    std::vector<DWORD> screen(3000 * 20, 0);
    const std::int32_t sh[3] = {0, 8, 16}, wd[3] = {8, 8, 8};
    SpanRender(s, nullptr, PixelRef{reinterpret_cast<BYTE*>(screen.data()), 0}, 12000, 1, 32, sh, wd, nullptr);
    EXPECT_NE(screen.back(), 0u);
    for (StepRunList* e : list) SpanFreeRunList(e);
    BufPoolFreeAll(&pool);
}

// The length of a stream in bytes, walked row by row.
std::size_t StreamBytes(const BYTE* s) {
    auto u32 = [&](std::size_t at) { DWORD v; std::memcpy(&v, s + at, 4); return v; };
    auto u16 = [&](std::size_t at) { WORD v; std::memcpy(&v, s + at, 2); return v; };
    std::size_t at = 8;
    for (DWORD row = 0; row < u32(4); ++row) {
        const WORD groups = u16(at);
        at += 4;
        for (WORD g = 0; g < groups; ++g) {
            const DWORD items = u32(at), state = u32(at + 4);
            at += state == 0 ? 8 : 12;
            at += std::size_t(items) * (state == 0 ? 6 : state == 1 ? 10 : 2);
        }
    }
    return at;
}

// The compile kernels of every processor profile (the prefetching forms
// for AMD and SSE) write the same stream, byte for byte.
TEST(SpanCompile, EveryProfileCompilesTheSameStream) {
    FramePair f(3000, 20);
    std::vector<StepRunList*> list = {Element(f, 5, 1, 2000, 18, SpanStateMix, 90),
                                      Element(f, 0, 0, 3000, 20, SpanStateNew, 256),
                                      Element(f, 7, 3, 11, 9, SpanStateColour, 0)};
    std::vector<std::vector<BYTE>> streams;
    for (const test::CpuProfile& profile : test::CpuProfiles()) {
        test::UseCpuProfile(profile);
        BufferPool pool;
        const BYTE* s = SpanCompile(list.data(), std::int32_t(list.size()), &pool);
        ASSERT_NE(s, nullptr);
        streams.emplace_back(s, s + StreamBytes(s));
        BufPoolFreeAll(&pool);
    }
    test::UseRealCpu();
    for (std::size_t i = 1; i < streams.size(); ++i) {
        ASSERT_EQ(streams[i].size(), streams[0].size()) << test::CpuProfiles()[i].name;
        EXPECT_TRUE(streams[i] == streams[0]) << test::CpuProfiles()[i].name;
    }
    for (StepRunList* e : list) SpanFreeRunList(e);
}

// Renders one element of one pixel whose new pixel is n and old pixel o.
std::vector<BYTE> RenderOne(DWORD n, DWORD o, int state, int alpha, DWORD colour, int bits, bool wide,
                            const std::int32_t* shifts, const std::int32_t* widths) {
    FramePair f(1, 1);
    f.toPixels[0] = n;
    f.fromPixels[0] = o;
    StepRunList* e = Element(f, 0, 0, 1, 1, state, alpha);
    e->colour = colour;
    BufferPool pool;
    const BYTE* s = SpanCompile(&e, 1, &pool);
    SpanBlendTables tables{};
    SpanBuildBlendTables(&tables, bits, shifts, widths);
    std::vector<BYTE> screen(8, 0xEE);
    SpanRender(s, nullptr, PixelRef{screen.data(), 0}, 8, wide, bits, shifts, widths, &tables);
    SpanFreeRunList(e);
    BufPoolFreeAll(&pool);
    return screen;
}

TEST(SpanRender, MixesByFamilyAndDepth) {
    const std::int32_t s32[3] = {0, 8, 16}, w32[3] = {8, 8, 8};
    const std::int32_t s565[3] = {0, 5, 11}, w565[3] = {5, 6, 5};
    using B = std::vector<BYTE>;
    // 32 bits: alpha 256 new, alpha 0 old, alpha 200 level 12 (plain) or exact (wide).
    EXPECT_EQ(RenderOne(0x40C08010, 0x10204080, 1, 256, 0, 32, false, s32, w32), (B{0x10, 0x80, 0xC0, 0x40, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(RenderOne(0x40C08010, 0x10204080, 1, 256, 0, 32, true, s32, w32)[0], 0x10);
    EXPECT_EQ(RenderOne(0x40C08010, 0x10204080, 1, 0, 0, 32, false, s32, w32)[1], 0x40);
    EXPECT_EQ(RenderOne(0x40C08010, 0x10204080, 1, 0, 0, 32, true, s32, w32)[1], 0x40);
    const B plain = RenderOne(0xFF, 0x40, 1, 200, 0, 32, false, s32, w32);
    EXPECT_EQ(plain[0], (0xFF * 12 >> 4) + (0x40 * 4 >> 4));
    const B wide = RenderOne(0xFF, 0x40, 1, 200, 0, 32, true, s32, w32);
    EXPECT_EQ(wide[0], (0xFF * 200 + 0x40 * 56) >> 8);
    // 24 bits: three bytes, the fourth left alone.
    EXPECT_EQ(RenderOne(0x77665544, 0, 0, 256, 0, 24, false, s32, w32), (B{0x44, 0x55, 0x66, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(RenderOne(0, 0, 2, 0, 0x00332211, 24, true, s32, w32)[3], 0xEE);
    // 16 bits, 5-6-5: wide packs 8-bit channels, plain packs reduced ones.
    const B wide16 = RenderOne(0x00FF80F8, 0, 0, 256, 0, 16, true, s565, w565);
    EXPECT_EQ(wide16[0] | wide16[1] << 8, (0xF8 >> 3) | (0x80 >> 2) << 5 | (0xFF >> 3) << 11);
    EXPECT_EQ(wide16[2], 0xEE);
    const B plain16 = RenderOne(0x001F201F, 0, 0, 256, 0, 16, false, s565, w565);
    EXPECT_EQ(plain16[0] | plain16[1] << 8, 0x1F | 0x20 << 5 | 0x1F << 11);
    const B half16 = RenderOne(0x001F3F1F, 0x00000000, 1, 128, 0, 16, false, s565, w565);
    EXPECT_EQ(half16[0] | half16[1] << 8, (0x1F * 8 >> 4) | (0x3F * 8 >> 4) << 5 | (0x1F * 8 >> 4) << 11);
    const B colour16 = RenderOne(0, 0, 2, 0, 0x00000000, 16, false, s565, w565);
    EXPECT_EQ(colour16[0] | colour16[1] << 8, 0);
    // Other depths draw nothing.
    EXPECT_EQ(RenderOne(0x11, 0, 0, 256, 0, 8, false, s32, w32), B(8, 0xEE));
}

TEST(SpanRender, ClipRowsAndSpans) {
    FramePair f(6, 3);
    StepRunList* e = Element(f, 0, 0, 6, 3, SpanStateNew, 256);
    BufferPool pool;
    const BYTE* s = SpanCompile(&e, 1, &pool);
    // Row 0 hidden, row 1 visible in [1, 3) and [4, 9), row 2 whole.
    std::int32_t data[] = {2, 1, 3, 4, 9};
    std::int32_t rows[] = {kClipRowHidden, kClipRowList, kClipRowVisible};
    ClipSegments clip;
    clip.valid = 1;
    clip.data = data;
    clip.rows = rows;
    const std::int32_t sh[3] = {0, 8, 16}, wd[3] = {8, 8, 8};
    for (int wide : {0, 1}) {
        std::vector<DWORD> screen(18, 0);
        SpanBlendTables tables{};
        SpanBuildBlendTables(&tables, 32, sh, wd);
        SpanRender(s, &clip, PixelRef{reinterpret_cast<BYTE*>(screen.data()), 0}, 24, wide, 32, sh, wd, &tables);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool shown = y == 2 || (y == 1 && ((x >= 1 && x < 3) || x >= 4));
                EXPECT_EQ(screen[y * 6 + x], shown ? f.toPixels[y * 6 + x] : 0u) << wide << " " << x << "," << y;
            }
        std::vector<DWORD> copy(18, 0);
        DWORD table[768] = {};
        SpanCopyFrame(f.toPixels.data(), 24, 6, 3, &clip, PixelRef{reinterpret_cast<BYTE*>(copy.data()), 0}, 24,
                      32, sh, wd, table);
        EXPECT_EQ(copy, screen);
    }
    SpanFreeRunList(e);
    BufPoolFreeAll(&pool);
}

}  // namespace
