// Window surfaces and clip segments: row tables against pixman regions of the
// same rectangles, the cases of covered, split and partly outside windows,
// clip lists that outgrow the first buffers, and the reuse of a fetched list.
#include <pixman.h>

#include <algorithm>
#include <random>
#include <cstdio>
#include <string>
#include <vector>

#include "display/devices/ddraw_surface.h"
#include "host/kernel/faults.h"
#include "display/devices/window_surface.h"
#include "display_pattern.h"

namespace {

using namespace disptest;

using SpanRow = std::vector<std::pair<int, int>>;

// The spans of every viewport row from a pixman region of screen rectangles.
std::vector<SpanRow> PixmanRows(pixman_region32_t* region, LONG x, LONG y, LONG w, LONG h) {
    std::vector<SpanRow> rows(std::size_t(std::max<LONG>(h, 0)));
    for (LONG i = 0; i < h; ++i) {
        pixman_region32_t line, cut;
        pixman_region32_init_rect(&line, x, y + i, unsigned(std::max<LONG>(w, 0)), 1);
        pixman_region32_init(&cut);
        pixman_region32_intersect(&cut, region, &line);
        int n = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(&cut, &n);
        for (int k = 0; k < n; ++k) {
            SpanRow& row = rows[std::size_t(i)];
            if (!row.empty() && row.back().second == boxes[k].x1 - x) row.back().second = boxes[k].x2 - x;
            else row.push_back({boxes[k].x1 - x, boxes[k].x2 - x});
        }
        pixman_region32_fini(&line);
        pixman_region32_fini(&cut);
    }
    return rows;
}

std::vector<SpanRow> OurRows(const ClipSegments& clip, LONG w, LONG h) {
    std::vector<SpanRow> rows;
    for (LONG i = 0; i < h; ++i) rows.push_back(Spans(&clip, int(i), int(w)));
    return rows;
}

pixman_region32_t RegionOf(const std::vector<RECT>& rects) {
    pixman_region32_t region;
    pixman_region32_init(&region);
    for (const RECT& r : rects)
        pixman_region32_union_rect(&region, &region, r.left, r.top, unsigned(r.right - r.left),
                                   unsigned(r.bottom - r.top));
    return region;
}

std::vector<RECT> SortedByLeft(std::vector<RECT> rects) {
    std::stable_sort(rects.begin(), rects.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    return rects;
}

// Equal consecutive rows share one list; rows that are whole or empty need none.
void ExpectShared(const ClipSegments& clip, LONG h) {
    for (LONG i = 1; i < h; ++i)
        if (Spans(&clip, int(i), 1 << 20) == Spans(&clip, int(i - 1), 1 << 20)) {
            EXPECT_EQ(clip.rows[i], clip.rows[i - 1]);
        }
}

TEST(ClipRows, RandomRegionsMatchPixman) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 60; ++trial) {
        // Disjoint rectangles: the bands of a union of random rectangles.
        std::vector<RECT> random;
        const int n = 1 + int(rng() % 12);
        for (int k = 0; k < n; ++k) {
            const LONG l = LONG(rng() % 120) - 20, t = LONG(rng() % 90) - 20;
            random.push_back({l, t, l + 1 + LONG(rng() % 60), t + 1 + LONG(rng() % 40)});
        }
        pixman_region32_t region = RegionOf(random);
        int count = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(&region, &count);
        std::vector<RECT> disjoint;
        for (int k = 0; k < count; ++k) disjoint.push_back({boxes[k].x1, boxes[k].y1, boxes[k].x2, boxes[k].y2});
        std::shuffle(disjoint.begin(), disjoint.end(), rng);
        const std::vector<RECT> sorted = SortedByLeft(disjoint);

        const LONG x = LONG(rng() % 30) - 10, y = LONG(rng() % 30) - 10, w = 1 + LONG(rng() % 100), h = LONG(rng() % 70);
        ClipSegments clip;
        ASSERT_TRUE(WsBuildRowSegments(&clip, sorted.data(), std::int32_t(sorted.size()), x, y, w, h));
        EXPECT_EQ(OurRows(clip, w, h), PixmanRows(&region, x, y, w, h)) << "trial " << trial;
        ExpectShared(clip, h);
        bool all = true;
        for (LONG i = 0; i < h; ++i) all = all && clip.rows[i] == kClipRowVisible;
        EXPECT_EQ(clip.allVisible, all ? 1 : 0);
        WsFreeSegments(&clip);
        pixman_region32_fini(&region);
    }
}

TEST(ClipRows, CasesOfOneViewport) {
    struct Case {
        const char* name;
        std::vector<RECT> rects;
        std::vector<std::int32_t> rowKinds;  // per row of a 200 x 4 viewport at (0, 0): 0, 1, or 2 = list
        int allVisible;
    };
    const std::vector<Case> cases = {
        {"one covering rectangle", {{0, 0, 200, 4}}, {0, 0, 0, 0}, 1},
        {"side by side merge", {{100, 0, 200, 4}, {0, 0, 100, 4}}, {0, 0, 0, 0}, 1},
        {"covered middle", {{0, 0, 200, 1}, {0, 1, 50, 3}, {150, 1, 200, 3}, {0, 3, 200, 4}}, {0, 2, 2, 0}, 0},
        {"partly outside", {{-50, 1, 250, 3}}, {1, 0, 0, 1}, 0},
        {"nothing", {}, {1, 1, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<RECT> sorted = SortedByLeft(c.rects);
        ClipSegments clip;
        ASSERT_TRUE(WsBuildRowSegments(&clip, sorted.data(), std::int32_t(sorted.size()), 0, 0, 200, 4));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(std::min(clip.rows[i], kClipRowList), c.rowKinds[i]) << c.name << " row " << i;
        EXPECT_EQ(clip.allVisible, c.allVisible) << c.name;
        WsFreeSegments(&clip);
    }
    // The covered band's rows share the one list {2, (0, 50), (150, 200)}.
    const std::vector<RECT> middle = SortedByLeft(cases[2].rects);
    ClipSegments clip;
    ASSERT_TRUE(WsBuildRowSegments(&clip, middle.data(), std::int32_t(middle.size()), 0, 0, 200, 4));
    EXPECT_EQ(clip.rows[1], clip.rows[2]);
    const std::int32_t* list = ClipRowSpans(&clip, clip.rows[1]);
    EXPECT_EQ(std::vector<std::int32_t>(list, list + 5), (std::vector<std::int32_t>{2, 0, 50, 150, 200}));
    WsFreeSegments(&clip);
}

TEST(ClipRows, ManySpansGrowThePoolAndMemoryFailureIsClean) {
    // 2000 rows of 3 spans: more nodes than one block of the pool.
    std::vector<RECT> rects;
    for (LONG x = 0; x < 60; x += 20) rects.push_back({x, 0, x + 10, 2000});
    ClipSegments clip;
    ASSERT_TRUE(WsBuildRowSegments(&clip, rects.data(), 3, 0, 0, 60, 2000));
    EXPECT_EQ(Spans(&clip, 1999, 60), (SpanRow{{0, 10}, {20, 30}, {40, 50}}));
    EXPECT_EQ(clip.rows[0], clip.rows[1999]);
    WsFreeSegments(&clip);
    for (int skip = 0; skip < 4; ++skip) {
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        ClipSegments failed;
        const bool built = WsBuildRowSegments(&failed, rects.data(), 3, 0, 0, 60, 2000);
        host::KernelClearFaults();
        if (!built) {
            EXPECT_EQ(failed.rows, nullptr);
        }
        WsFreeSegments(&failed);
    }
}

class WindowSurfaceTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        DDrawInitDefault();
        ASSERT_EQ(DDrawGetState()->unavailable, 0);
    }
    void TearDown() override {
        if (surface_) {
            WsRelease(surface_);
            WsFree(surface_);
        }
        DisplayTest::TearDown();
    }
    WindowSurface* Make(HWND window, std::size_t monitor) {
        surface_ = WsNew();
        EXPECT_EQ(WsInit(Handle(monitor), surface_, window, 1), 0);
        return surface_;
    }
    WindowSurface* surface_ = nullptr;
};

// The visible region of the window on the monitor, as pixman sees it.
pixman_region32_t Visible(const RECT& window, const std::vector<RECT>& covers, const RECT& monitor) {
    pixman_region32_t region, cover, screen;
    pixman_region32_init_rect(&region, window.left, window.top, unsigned(window.right - window.left),
                              unsigned(window.bottom - window.top));
    cover = RegionOf(covers);
    pixman_region32_init_rect(&screen, monitor.left, monitor.top, unsigned(monitor.right - monitor.left),
                              unsigned(monitor.bottom - monitor.top));
    pixman_region32_subtract(&region, &region, &cover);
    pixman_region32_intersect(&region, &region, &screen);
    pixman_region32_fini(&cover);
    pixman_region32_fini(&screen);
    return region;
}

TEST_F(WindowSurfaceTest, SegmentsOfACoveredWindowMatchPixmanOnBothMonitors) {
    const std::vector<RECT> covers = {{-30, 40, 50, 70}, {120, 0, 140, 200}, {-150, 90, -120, 95}};
    const HWND window = Popup(kWindow);
    for (const RECT& r : covers) Popup(r);
    for (std::size_t m = 0; m < 2; ++m) {
        WindowSurface* s = Make(window, m);
        // A viewport reaching past the window on every side.
        const LONG x = kWindow.left - 5, y = kWindow.top - 3, w = 320, h = 110;
        std::int32_t changed = -1;
        ASSERT_EQ(DDrawBuildClipSegments(s, x, y, w, h, &changed), 0);
        EXPECT_EQ(changed, 1);
        const ClipSegments* clip = WsClipSegments(s);
        ASSERT_EQ(clip->valid, 1);
        const RECT monitor = m == 0 ? kPrimary : kLeft;
        pixman_region32_t visible = Visible(kWindow, covers, monitor);
        EXPECT_EQ(OurRows(*clip, w, h), PixmanRows(&visible, x, y, w, h)) << "monitor " << m;
        const pixman_box32_t* e = pixman_region32_extents(&visible);
        EXPECT_EQ(clip->bounds, (RECT{e->x1, e->y1, e->x2, e->y2}));
        pixman_region32_fini(&visible);
        WsRelease(s);
        WsFree(s);
        surface_ = nullptr;
    }
}

// The dump lists the rectangles, then every viewport row with its spans.
TEST_F(WindowSurfaceTest, TheDumpDescribesRectanglesAndRows) {
    const HWND window = Popup({10, 10, 30, 14});
    Popup({15, 11, 20, 12});
    WindowSurface* s = Make(window, 0);
    EXPECT_EQ(WsFormatDump(s), "nr of rectangles = 0\n");
    ASSERT_EQ(DDrawBuildClipSegments(s, 10, 10, 20, 4, nullptr), 0);
    const ClipSegments* clip = WsClipSegments(s);
    std::string want = "nr of rectangles = " + std::to_string(clip->rectCount) + "\n";
    char line[64];
    for (std::int32_t i = 0; i < clip->rectCount; ++i) {
        const RECT& r = clip->rects[i];
        std::snprintf(line, sizeof line, "  rect[%4d] = {%4d,%4d,%4d,%4d}\n", i, int(r.left), int(r.top), int(r.right),
                      int(r.bottom));
        want += line;
    }
    want += "  line[   0], #segments = 1 [   0,  20]\n";
    want += "  line[   1], #segments = 2 [   0,   5] [  10,  20]\n";
    want += "  line[   2], #segments = 1 [   0,  20]\n";
    want += "  line[   3], #segments = 1 [   0,  20]\n";
    EXPECT_EQ(WsFormatDump(s), want);
    WsDump(s);  // formats the same and keeps nothing
}

TEST_F(WindowSurfaceTest, AClipListOfManyRectanglesGrowsTheBuffers) {
    const HWND window = Popup({0, 0, 300, 190});
    // Sixteen thin columns and sixteen thin rows leave 17 x 17 visible cells.
    std::vector<RECT> covers;
    for (LONG i = 0; i < 16; ++i) {
        covers.push_back({10 + i * 17, 0, 12 + i * 17, 190});
        covers.push_back({0, 8 + i * 11, 300, 10 + i * 11});
    }
    for (const RECT& r : covers) Popup(r);
    WindowSurface* s = Make(window, 0);
    ASSERT_EQ(DDrawBuildClipSegments(s, 0, 0, 300, 190, nullptr), 0);
    EXPECT_GT(s->bufferSize, kWsClipBufferStart);
    EXPECT_GT(WsClipSegments(s)->rectCount, 254);
    pixman_region32_t visible = Visible({0, 0, 300, 190}, covers, kPrimary);
    EXPECT_EQ(OurRows(*WsClipSegments(s), 300, 190), PixmanRows(&visible, 0, 0, 300, 190));
    pixman_region32_fini(&visible);
}

TEST_F(WindowSurfaceTest, AMovedViewportRebuildsWithoutFetchingAgain) {
    const HWND window = Popup({10, 10, 110, 60});
    Popup({40, 20, 60, 30});
    WindowSurface* s = Make(window, 0);
    std::int32_t changed = -1;
    ASSERT_EQ(DDrawBuildClipSegments(s, 10, 10, 100, 50, &changed), 0);
    EXPECT_EQ(changed, 1);
    // The next fetch would fail; an unchanged list is not fetched again.
    host::DDrawFailClipList(1);
    ASSERT_EQ(DDrawBuildClipSegments(s, 20, 10, 50, 50, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Spans(WsClipSegments(s), 15, 50), (SpanRow{{0, 20}, {40, 50}}));
    EXPECT_EQ(WsClipSegments(s)->rects[0], (RECT{-10, 0, 90, 10}));
    host::DDrawClearFaults();
}

TEST_F(WindowSurfaceTest, FailuresAndLosses) {
    const HWND window = Popup({10, 10, 110, 60});
    WindowSurface* s = Make(window, 0);
    host::DDrawLoseAllSurfaces(false);
    EXPECT_EQ(DDrawBuildClipSegments(s, 10, 10, 100, 50, nullptr), DDrawLost);
    EXPECT_EQ(DDrawGetState()->allLost.load(), 1);

    WindowSurface* other = WsNew();
    EXPECT_EQ(WsInit(0x7777, other, window, 1), DDrawNoDevice);
    WsRelease(other);
    WsFree(other);
    DDrawReset();
    EXPECT_EQ(DDrawBuildClipSegments(s, 10, 10, 100, 50, nullptr), DDrawNotReady);
}

TEST_F(WindowSurfaceTest, ASetUpThatRunsOutOfMemoryKeepsNothing) {
    const HWND window = Popup({10, 10, 110, 60});
    const DDrawDevice* device = DDrawFindDevice(Handle(0));
    ASSERT_NE(device, nullptr);
    const std::int32_t records = device->listCount;
    // The clipper record, then each clip buffer in turn fails; the last round
    // fails nothing.
    for (int skip = 0; skip < 5; ++skip) {
        WindowSurface* s = WsNew();
        ASSERT_NE(s, nullptr);
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        const int made = WsInit(Handle(0), s, window, 1);
        host::KernelClearFaults();
        if (made != 0) {
            EXPECT_EQ(made, DDrawFailed) << "allocation " << skip;
            ASSERT_EQ(s->clipper, nullptr) << "allocation " << skip;
            for (BYTE* b : s->buffers) ASSERT_EQ(b, nullptr) << "allocation " << skip;
            EXPECT_EQ(device->listCount, records) << "allocation " << skip;
            EXPECT_EQ(DDrawBuildClipSegments(s, 10, 10, 100, 50, nullptr), DDrawFailed);
            // The direct blit frees a surface whose set-up failed without releasing it.
            WsFree(s);
            continue;
        }
        EXPECT_EQ(skip, 4);
        EXPECT_EQ(DDrawBuildClipSegments(s, 10, 10, 100, 50, nullptr), 0);
        WsRelease(s);
        WsFree(s);
    }
    EXPECT_EQ(device->listCount, records);
}

TEST(WsLists, FindAddsUpToSixteenEntries) {
    WsList list;
    for (HMONITOR key = 1; key <= 16; ++key) ASSERT_NE(WsListFind(&list, key), nullptr);
    EXPECT_EQ(WsListFind(&list, 3)->monitor, 3u);
    EXPECT_EQ(list.count, 16);
    EXPECT_EQ(WsListFind(&list, 17), nullptr);
    WsListFree(&list);
    EXPECT_EQ(list.count, 0);
}

}  // namespace
