// The sine and random wipes against a model of their fronts: the sine front
// as the running maximum of a travelling wave in every column, the random
// front as column levels that jump by offsets drawn from the engine's
// generator, seeded here so that the lists can be foreseen. Both run on the
// headless display in both directions at odd and tiny sizes, on the three
// depths and through both renderer families, and end on the new frame.
#include <cmath>

#include "host/kernel/crt.h"
#include "transitions/span/span_wipes_sine.h"
#include "wipe_screen.h"

namespace {

using wipemodel::Elements;
using wipemodel::Offscreen;
using wipemodel::Stepping;
using wipemodel::WipeRun;

// Elements made of the rows each step adds to each column.
struct Columns {
    Elements e;
    explicit Columns(int w, int h, int steps) : e(w, h) { e.sets.resize(static_cast<std::size_t>(steps)); }
    void Take(int step, int x, int first, int last) {
        std::vector<int>& set = e.sets[static_cast<std::size_t>(step)];
        for (int y = first; y <= last; ++y) set.push_back(e.Index(x, y));
    }
    Elements Sorted() {
        for (std::vector<int>& set : e.sets) std::sort(set.begin(), set.end());
        return e;
    }
};

// The wave front of step i in column x is row i + T[i + x + 1], clamped to
// the picture; a step adds the rows between the highest front so far and its
// own, when its own lies lower.
Elements Sine(int w, int h, int clientWidth) {
    const int a = clientWidth / 30;
    const float p = static_cast<float>(5 * a * 0.3333333333333333);
    const auto wave = [&](int k) { return a == 0 ? 0 : int(std::floor(a * std::sin((k - 1) / double(p)))) - a; };
    Columns c(w, h, h + 2 * a);
    for (int x = 0; x < w; ++x) {
        int reached = -1;
        for (int i = 0; i < h + 2 * a; ++i) {
            const int front = std::clamp(i + wave(i + x + 1), 0, h - 1);
            if (front > reached) c.Take(i, x, reached + 1, front);
            reached = std::max(reached, front);
        }
    }
    return c.Sorted();
}

// The platform generator from a seed.
struct Lcg {
    std::uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

// 256 offsets from -d to -1, then per step and column a drawn offset: the
// column's level moves down to the step less the offset, taking the rows from
// its level (again) to the new one. A one-row picture comes at the last step.
Elements Random(int w, int h, int clientWidth, int clientHeight, Lcg* g) {
    const int d = std::max(std::max(clientWidth, clientHeight) / 25, 3);
    int offsets[256];
    for (int& o : offsets) o = g->Next() % d - d;
    Columns c(w, h, h + 2 * d + 1);
    std::vector<int> level(static_cast<std::size_t>(w), 0);
    for (int i = 0; i <= h + 2 * d; ++i)
        for (int x = 0; x < w; ++x) {
            const int target = std::min(i + offsets[g->Next() & 255], h - 1);
            if (level[x] < target) c.Take(i, x, level[x], target);
            level[x] = std::max(level[x], target);
        }
    if (h == 1)
        for (int x = 0; x < w; ++x) c.Take(h + 2 * d, x, 0, 0);
    return c.Sorted();
}

constexpr std::uint32_t kSeed = 20261219;

std::vector<WipeRun> Runs() {
    const std::pair<int, int> sizes[] = {{7, 5}, {16, 9}, {23, 14}, {10, 31}, {1, 1}, {1, 6}, {7, 1}, {2, 2}, {150, 33}};
    const host::PixelLayout layouts[] = {host::PixelLayout::Bgrx32, host::PixelLayout::Bgr24,
                                         host::PixelLayout::Rgb565};
    const char* cpus[] = {"portable", "sse", "mmx", "3dnow-family6"};
    std::vector<WipeRun> runs;
    int k = 0;
    for (const SpanClass* cls : {&kSsSineTBClass, &kSsRandomTBClass}) {
        for (int direction = 0; direction < 2; ++direction)
            for (auto [w, h] : sizes) {
                runs.push_back({cls, direction, 1, w, h, layouts[k % 3], cpus[(k / 3) % 4], 0});
                ++k;
            }
        runs.push_back({cls, 1, 1, 19, 12, host::PixelLayout::Rgb565, "portable", 1});
    }
    return runs;
}

// The random wipe from a fixed seed.
class RaggedOnScreen : public wipemodel::WipeScreen {
protected:
    void RunAll(const SpanClass* cls) {
        WipeScreen::RunAll(Runs(), cls, kSeed, [](const WipeRun& r, const DisplayContext& c, Stepping*) {
            Lcg g{kSeed};
            return r.cls == &kSsSineTBClass ? Sine(r.w, r.h, c.clientWidth)
                                           : Random(r.w, r.h, c.clientWidth, c.clientHeight, &g);
        });
    }
};

TEST_F(RaggedOnScreen, Sine) { RunAll(&kSsSineTBClass); }
TEST_F(RaggedOnScreen, Random) { RunAll(&kSsRandomTBClass); }

TEST(RaggedBuild, Descriptors) {
    struct Row {
        const SpanClass* cls;
        int w, h, clientW, clientH, steps;
    };
    const Row rows[] = {
        {&kSsSineTBClass, 64, 48, 900, 600, 48 + 60},      // amplitude 30, period 50
        {&kSsSineTBClass, 5, 3, 29, 600, 3},               // amplitude 0: a straight front
        {&kSsRandomTBClass, 64, 48, 1024, 768, 48 + 81},   // jumps of up to 40 rows
        {&kSsRandomTBClass, 64, 48, 20, 10, 48 + 7},       // at least 3
    };
    for (const Row& r : rows) {
        for (int direction = 0; direction < 2; ++direction) {
            Offscreen b(r.cls, direction, 1, r.w, r.h, r.clientW, r.clientH);
            const char* name = r.cls->GetName(direction, 1);
            ASSERT_EQ(b.result, 0) << name;
            const std::int32_t want[kDescWords] = {2000, r.steps, 1, 1, 1, 1, 2, direction, 0, 0, 0};
            for (int i = 0; i < kDescWords; ++i) EXPECT_EQ(b.descriptor[i], want[i]) << name << " word " << i;
            EXPECT_EQ(b.t->elementCount, r.steps) << name;
            EXPECT_EQ(b.t->bandWidth, 2) << name;
        }
    }
    EXPECT_STREQ(kSsSineTBClass.GetName(1, 1), "ssSineBT");
    EXPECT_STREQ(kSsRandomTBClass.GetName(0, 1), "ssRandomTB");
    EXPECT_STREQ(kSsRandomTBClass.GetName(1, 1), "ssRandomBT");
}

// Below a client width of 30 the wave has no amplitude: each step is one row.
TEST(RaggedBuild, ANarrowWindowGetsAStraightFront) {
    Offscreen b(&kSsSineTBClass, 0, 1, 5, 3, 29, 600);
    ASSERT_EQ(b.t->elementCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.t->elements[i]->count, 5);
        EXPECT_EQ(b.t->elements[i]->rowCounts[i], 5);
    }
    EXPECT_EQ(wipemodel::CompareElements(b.t, Sine(5, 3, 29)), "");
}

// A large sine wipe against the model: the whole front, every column.
TEST(RaggedBuild, SineFrontOfAWideWindow) {
    Offscreen b(&kSsSineTBClass, 0, 1, 200, 120, 900, 600);
    EXPECT_EQ(wipemodel::CompareElements(b.t, Sine(200, 120, 900)), "");
}

// The random wipe takes its numbers from the engine's generator: the same
// seed gives the same list, and the build draws exactly 256 offsets and one
// number per step and column, so the weighted choice goes on from there.
TEST(RaggedBuild, RandomWipeDrawsFromTheEngineGenerator) {
    const int w = 40, h = 30;
    crt::srand(kSeed);
    Offscreen a(&kSsRandomTBClass, 0, 1, w, h, 1024, 768);
    const int next = crt::rand();
    Lcg g{kSeed};
    EXPECT_EQ(wipemodel::CompareElements(a.t, Random(w, h, 1024, 768, &g)), "");
    EXPECT_EQ(next, g.Next());
    // The first two steps give nothing: every target lies above row 1.
    EXPECT_EQ(a.t->elements[0]->count, 0);
    EXPECT_EQ(a.t->elements[1]->count, 0);
    crt::srand(kSeed);
    Offscreen again(&kSsRandomTBClass, 0, 1, w, h, 1024, 768);
    for (int i = 0; i < a.t->elementCount; ++i)
        ASSERT_EQ(wipemodel::BuiltSet(a.t->elements[i], w), wipemodel::BuiltSet(again.t->elements[i], w)) << i;
    // Without a new seed the next build draws on and differs.
    Offscreen later(&kSsRandomTBClass, 0, 1, w, h, 1024, 768);
    int differing = 0;
    for (int i = 0; i < a.t->elementCount; ++i)
        differing += wipemodel::BuiltSet(a.t->elements[i], w) != wipemodel::BuiltSet(later.t->elements[i], w);
    EXPECT_GT(differing, 0);
}

TEST(RaggedBuild, EmptyPicturesAreRefused) {
    for (const SpanClass* cls : {&kSsSineTBClass, &kSsRandomTBClass})
        for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
            Offscreen b(cls, 0, 1, w, h, 300, 100);
            EXPECT_EQ(b.result, 1) << cls->GetName(0, 1) << " " << w << "x" << h;
        }
}

}  // namespace
