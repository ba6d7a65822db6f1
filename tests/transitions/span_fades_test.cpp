// The cut, dissolve and squares builds: the shift register visits every cell
// once for every register width from 2 to 24 bits, and the elements give
// every pixel (or cell) to exactly one step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "transitions/span/span_fades.h"

namespace {

TEST(DissolveRegister, BitLength) {
    const std::int32_t want[] = {0, 1, 2, 2, 3, 3, 3, 3, 4};
    for (std::uint32_t v = 0; v < 9; ++v) EXPECT_EQ(TransBitLength(v), want[v]) << v;
    EXPECT_EQ(TransBitLength(0xFFFFFFFFu), 32);
}

// Every cell but (0, 0) once, then back to 1, for grids whose register
// widths run from 2 to 24 bits (and non-power sizes in between).
TEST(DissolveRegister, VisitsEveryCellOnceForEveryWidth) {
    for (int k = 2; k <= 24; ++k) {
        const int columnBits = (k + 1) / 2, rowBits = k / 2;
        const std::pair<int, int> grids[] = {{(1 << columnBits) - 1, (1 << rowBits) - 1},
                                             {1 << (columnBits - 1), 1 << (rowBits - 1)},
                                             {(1 << (columnBits - 1)) + 1, (1 << rowBits) - 1}};
        for (auto [gw, gh] : grids) {
            if (TransBitLength(gw) + TransBitLength(gh) != k) continue;  // too small a width for the odd size
            if (k > 20 && gw != 1 << (columnBits - 1)) continue;         // one grid for the long registers
            DissolveRegister r = DissolveStart(gw, gh);
            std::vector<std::uint8_t> seen(static_cast<std::size_t>(gw) * gh, 0);
            std::int64_t visited = 0, twice = 0, steps = 0;
            const std::int64_t limit = std::int64_t{1} << 25;
            do {
                std::int32_t x, y;
                if (DissolveCell(r, &x, &y)) {
                    twice += seen[static_cast<std::size_t>(y) * gw + x]++ != 0;
                    ++visited;
                }
            } while (!DissolveStep(&r) && ++steps < limit);
            ASSERT_LT(steps, limit) << "k " << k;
            EXPECT_EQ(twice, 0) << "k " << k;
            EXPECT_EQ(visited, std::int64_t{gw} * gh - 1) << "k " << k << " grid " << gw << "x" << gh;
            EXPECT_EQ(seen[0], 0);
        }
    }
}

// A span transition of a class built on w x h frames for a client area.
struct Built {
    Built(const SpanClass* cls, int variant, int w, int h, int clientW, int clientH)
        : fromPixels(static_cast<std::size_t>(w) * h, 1), toPixels(static_cast<std::size_t>(w) * h, 2) {
        for (Frame* f : {&from, &to}) {
            f->width = w;
            f->height = h;
            f->pitch = w * 4;
            f->bytesPerPixel = 4;
        }
        from.pixels = fromPixels.data();
        to.pixels = toPixels.data();
        display.clientWidth = clientW;
        display.clientHeight = clientH;
        t = static_cast<SpanTransition*>(cls->Create(0, variant));
        t->width = w;
        t->height = h;
        t->from = &from;
        t->to = &to;
        t->display = &display;
        result = cls->Build(t);
    }
    ~Built() {
        SpanFreeElements(t);
        t->cls->Destroy(t);
    }
    // Owner element of every pixel; -2 when a pixel is owned twice.
    std::vector<int> Owners() const {
        std::vector<int> owner(fromPixels.size(), -1);
        for (int i = 0; i < t->elementCount; ++i) {
            const StepRunList* e = t->elements[i];
            int k = 0;
            for (int y = 0; y < e->rows; ++y) {
                for (int n = 0; n < e->rowCounts[y]; ++n, ++k) {
                    int& o = owner[static_cast<std::size_t>(y) * from.width + e->entries[k].x];
                    o = o == -1 ? i : -2;
                    EXPECT_EQ(e->entries[k].newPixel, 2u);
                    EXPECT_EQ(e->entries[k].oldPixel, 1u);
                }
            }
        }
        return owner;
    }
    std::vector<DWORD> fromPixels, toPixels;
    Frame from, to;
    DisplayContext display;
    SpanTransition* t = nullptr;
    std::int32_t result = -1;
};

void ExpectEachPixelOnce(const Built& b) {
    const std::vector<int> owner = b.Owners();
    for (std::size_t i = 0; i < owner.size(); ++i) ASSERT_GE(owner[i], 0) << "pixel " << i;
}

TEST(Dissolve, LargePictureInExactQuotas) {
    Built b(&kSsDissolveClass, 1, 1024, 768, 1024, 768);
    ASSERT_EQ(b.result, 0);
    ASSERT_EQ(b.t->elementCount, 256);
    std::int32_t d[kDescWords];
    b.t->cls->Describe(b.t, d);
    EXPECT_EQ(d[DescDuration], 2000);
    EXPECT_EQ(d[DescSteps], 256);
    EXPECT_EQ(d[DescPassMode], 2);
    EXPECT_EQ(d[DescWantsReduced], 1);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(b.t->elements[i]->count, 3072) << i;
    const std::vector<int> owner = b.Owners();
    EXPECT_EQ(owner[0], 255);
    ExpectEachPixelOnce(b);
}

TEST(Dissolve, EverySizeCoveredOnceAlsoBelow256Pixels) {
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {3, 5}, {15, 16}, {16, 16}, {17, 15}, {100, 3}, {257, 1},
                                         {640, 480}};
    for (auto [w, h] : sizes) {
        Built b(&kSsDissolveClass, 2, w, h, w, h);
        ASSERT_EQ(b.result, 0) << w << "x" << h;
        ASSERT_EQ(b.t->elementCount, 256);
        ExpectEachPixelOnce(b);
    }
}

TEST(Squares, GridFromTheWindowSize) {
    Built b(&kSsSquaresClass, 1, 1024, 768, 1024, 768);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.t->elementCount, 64 * 48);
    std::int32_t d[kDescWords];
    b.t->cls->Describe(b.t, d);
    EXPECT_EQ(d[DescSteps], 3072);
    EXPECT_EQ(b.t->elements[0]->count, 16 * 16);
    EXPECT_EQ(b.t->elements[0]->rowCounts[0], 16);
    EXPECT_EQ(b.t->elements[0]->entries[0].x, 0);
    ExpectEachPixelOnce(b);
}

TEST(Squares, PartialSquaresAtTheEdgesAndSmallWindows) {
    const int sizes[][4] = {{1000, 700, 1024, 768}, {5, 3, 10, 10}, {1, 1, 0, 0}, {130, 64, 64, 64}};
    for (const auto& s : sizes) {
        Built b(&kSsSquaresClass, 1, s[0], s[1], s[2], s[3]);
        ASSERT_EQ(b.result, 0);
        const int side = std::max(std::max(s[2], s[3]) / 64, 2);
        EXPECT_EQ(b.t->elementCount, ((s[0] + side - 1) / side) * ((s[1] + side - 1) / side)) << s[0];
        ExpectEachPixelOnce(b);
    }
}

TEST(None, CutDescriptor) {
    Transition* t = kSsNoneClass.Create(0, 1);
    SpanTransition* s = static_cast<SpanTransition*>(t);
    ASSERT_EQ(kSsNoneClass.Build(t), 0);
    std::int32_t d[kDescWords];
    t->cls->Describe(t, d);
    const std::int32_t want[kDescWords] = {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < kDescWords; ++i) EXPECT_EQ(d[i], want[i]) << i;
    EXPECT_EQ(s->elementCount, 0);
    t->cls->Destroy(t);
}

}  // namespace

namespace {

// The smallest pictures of a 25-bit register (13 + 12 bits, as a 4096-wide
// screen gives) still dissolve, every pixel once.
TEST(Dissolve, RegistersBeyond24Bits) {
    Built b(&kSsDissolveClass, 1, 4096, 2048, 4096, 2048);
    ASSERT_EQ(b.result, 0);
    ASSERT_EQ(b.t->elementCount, 256);
    std::vector<std::uint8_t> seen(b.fromPixels.size(), 0);
    std::size_t twice = 0;
    for (int i = 0; i < 256; ++i) {
        const StepRunList* e = b.t->elements[i];
        ASSERT_EQ(e->count, 32768) << i;  // the last one with (0, 0)
        for (int y = 0, k = 0; y < e->rows; ++y)
            for (int n = 0; n < e->rowCounts[y]; ++n) twice += seen[static_cast<std::size_t>(y) * 4096 + e->entries[k++].x]++;
    }
    EXPECT_EQ(twice, 0u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
}

// Registers beyond the table's 32 bits, and empty pictures, are refused
// before anything is read, and the run falls back.
TEST(Dissolve, RefusesPicturesBeyondTheTable) {
    Frame none;
    const std::pair<int, int> sizes[] = {{1 << 17, 1 << 16}, {0, 5}, {5, 0}};
    for (auto [w, h] : sizes) {
        SpanTransition* t = static_cast<SpanTransition*>(kSsDissolveClass.Create(0, 1));
        t->width = w;
        t->height = h;
        t->from = t->to = &none;
        EXPECT_EQ(kSsDissolveClass.Build(t), 1) << w << "x" << h;
        EXPECT_EQ(t->elementCount, 0);
        t->cls->Destroy(t);
    }
}

// An empty picture has no grid of squares: the build ends with the one
// empty corner square.
TEST(Squares, EmptyPicturesBuildAtOnce) {
    const std::pair<int, int> sizes[] = {{0, 0}, {0, 7}, {7, 0}};
    for (auto [w, h] : sizes) {
        Built b(&kSsSquaresClass, 1, w, h, 64, 64);
        ASSERT_EQ(b.result, 0) << w << "x" << h;
        ASSERT_EQ(b.t->elementCount, 1);
        EXPECT_EQ(b.t->elements[0]->count, 0);
    }
}

}  // namespace
