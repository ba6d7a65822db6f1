// Position lists against the elements: every builder gives its element
// counterpart's pixels in the same order (with its own drawn map where the
// builder uses one), the conversion gives elements of the same pixels back,
// and the index map records the owner of each pixel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/devices/frame.h"
#include "transitions/span/span_build.h"
#include "transitions/span/span_positions.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

Points OfElement(const StepRunList* e) {
    Points out;
    int k = 0;
    for (int y = 0; y < e->rows; ++y)
        for (int i = 0; i < e->rowCounts[y]; ++i) out.push_back({e->entries[k++].x, y});
    return out;
}

Points OfList(const PixelList* l) {
    Points out;
    for (int i = 0; i < l->count; ++i) out.push_back({l->entries[i].x, l->entries[i].y});
    return out;
}

struct Frames {
    Frames(int w, int h) : pixels(std::size_t(w) * h) {
        for (Frame* f : {&from, &to}) f->width = w, f->height = h, f->pitch = w * 4, f->bytesPerPixel = 4, f->pixels = pixels.data();
    }
    std::vector<DWORD> pixels;
    Frame from, to;
};

TEST(PositionLists, SamePixelsInTheSameOrderAsTheElements) {
    constexpr int kW = 41, kH = 29;
    Frames f(kW, kH);
    using Element = std::function<StepRunList*(DrawnMap*)>;
    using List = std::function<PixelList*(DrawnMap*)>;
    struct Case {
        const char* name;
        Element element;
        List list;
    };
    const Frame* a = &f.from;
    const Frame* b = &f.to;
    const Case cases[] = {
        {"column", [&](DrawnMap*) { return SpanBuildColumn(7, 3, 20, a, b, kH, 0); },
         [&](DrawnMap*) { return PosBuildColumn(7, 3, 20, a, b, kH); }},
        {"row", [&](DrawnMap*) { return SpanBuildRow(2, 28, 39, a, b, kH, 0); },
         [&](DrawnMap*) { return PosBuildRow(2, 28, 39, a, b, kH); }},
        {"clipped rectangle", [&](DrawnMap*) { return SpanBuildRect(-5, 20, 60, 30, a, b, kH, 0); },
         [&](DrawnMap*) { return PosBuildRect(-5, 20, 60, 30, a, b, kH); }},
        {"line", [&](DrawnMap* m) { return SpanBuildLine(-3, 40, 30, -2, a, b, m, kH, 0); },
         [&](DrawnMap* m) { return PosBuildLine(-3, 40, 30, -2, a, b, m, kH); }},
        {"flat line", [&](DrawnMap* m) { return SpanBuildLine(30, 4, 2, 4, a, b, m, kH, 0); },
         [&](DrawnMap* m) { return PosBuildLine(30, 4, 2, 4, a, b, m, kH); }},
        {"ring", [&](DrawnMap* m) { return SpanBuildRing(35, 10, 13, a, b, m, kH, 0); },
         [&](DrawnMap* m) { return PosBuildRing(35, 10, 13, a, b, m, kH); }},
        {"ellipse", [&](DrawnMap* m) { return SpanBuildEllipse(20, 14, 25, 9, a, b, m, kH, 0); },
         [&](DrawnMap* m) { return PosBuildEllipse(20, 14, 25, 9, a, b, m, kH); }},
    };
    for (const Case& c : cases) {
        // Each form with a drawn map where part of the picture is taken already.
        DrawnMap* mapE = SpanNewDrawnMap(kW, kH);
        DrawnMap* mapL = SpanNewDrawnMap(kW, kH);
        for (int i = 0; i < kW * kH; i += 3) mapE->bytes[i] = mapL->bytes[i] = 1;
        StepRunList* e = c.element(mapE);
        PixelList* l = c.list(mapL);
        ASSERT_NE(e, nullptr) << c.name;
        ASSERT_NE(l, nullptr) << c.name;
        EXPECT_EQ(OfList(l), OfElement(e)) << c.name;
        EXPECT_GT(l->count, 0) << c.name;
        EXPECT_EQ(std::vector<BYTE>(mapL->bytes, mapL->bytes + kW * kH), std::vector<BYTE>(mapE->bytes, mapE->bytes + kW * kH))
            << c.name;
        SpanFreeRunList(e);
        SpanFreePixelList(l);
        SpanFreeDrawnMap(mapE);
        SpanFreeDrawnMap(mapL);
    }
    // Frames that do not match give no list, as they give no element.
    Frame other = f.to;
    other.pitch += 4;
    EXPECT_EQ(PosBuildRow(0, 0, 3, &f.from, &other, kH), nullptr);
}

TEST(PositionLists, ConvertAndIndexMap) {
    constexpr int kW = 10, kH = 6;
    Frames f(kW, kH);
    PixelList* lists[3] = {PosBuildRect(1, 1, 3, 2, &f.from, &f.to, kH), PosBuildColumn(9, 0, 6, &f.from, &f.to, kH),
                           PosBuildRect(2, 2, 4, 3, &f.from, &f.to, kH)};
    StepRunList* elements[3] = {};
    ASSERT_TRUE(SpanConvertPixelLists(lists, 3, kH, elements));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(OfElement(elements[i]), OfList(lists[i])) << i;
        EXPECT_EQ(elements[i]->count, lists[i]->count);
    }
    IndexMap* map = SpanBuildIndexMap(lists, 3, kW, kH);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->stride, 12);  // padded to a multiple of four
    EXPECT_EQ(map->cells[1 * 12 + 1], 0);
    EXPECT_EQ(map->cells[2 * 12 + 2], 2);  // the later list where two own the pixel
    EXPECT_EQ(map->cells[5 * 12 + 9], 1);
    EXPECT_EQ(map->cells[0], kNoIndex);
    EXPECT_EQ(map->cells[5 * 12 + 10], kNoIndex);  // the padding
    SpanFreeIndexMap(map);
    for (int i = 0; i < 3; ++i) {
        SpanFreeRunList(elements[i]);
        SpanFreePixelList(lists[i]);
    }
}

}  // namespace
