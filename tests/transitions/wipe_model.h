// A plain model of a span wipe, for checking classes against what they are
// meant to draw: the pixel sets of the elements in build order (made from
// point sets of lines and rings, with first-claim ownership where the class
// shares a drawn map), which steps draw which element with which weight, and
// so what every pixel of the picture shows at a position. A run of a class on
// the headless display is compared step by step with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "trans_fixture.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/span/span_base.h"
#include "transitions/span/span_build.h"

namespace wipemodel {

using Point = std::pair<int, int>;  // x, y

// The pixels of every element in build order (pixel index y x w + x).
struct Elements {
    int w = 0, h = 0;
    std::vector<std::vector<int>> sets;
    std::vector<std::uint8_t> claimed;

    Elements(int width, int height) : w(width), h(height), claimed(static_cast<std::size_t>(width) * height, 0) {}
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    int Index(int x, int y) const { return y * w + x; }
    // An element of the points not claimed yet, which it claims.
    void AddClaiming(const std::vector<Point>& points) {
        std::set<int> mine;
        for (auto [x, y] : points) {
            if (!Inside(x, y) || claimed[Index(x, y)]) continue;
            claimed[Index(x, y)] = 1;
            mine.insert(Index(x, y));
        }
        sets.emplace_back(mine.begin(), mine.end());
    }
    // An element of all its points inside the picture; claims nothing.
    void AddPlain(const std::vector<Point>& points) {
        std::set<int> mine;
        for (auto [x, y] : points)
            if (Inside(x, y)) mine.insert(Index(x, y));
        sets.emplace_back(mine.begin(), mine.end());
    }
    // The pixels nothing claimed join the last element.
    void RestToLast() {
        std::set<int> last(sets.back().begin(), sets.back().end());
        for (int i = 0; i < w * h; ++i)
            if (!claimed[i]) last.insert(i);
        sets.back().assign(last.begin(), last.end());
    }
};

// A straight line as the builders step it; axis-parallel lines are plain runs.
inline std::vector<Point> LinePoints(int x0, int y0, int x1, int y1, bool* straight) {
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    std::vector<Point> out;
    *straight = y0 == y1 || x0 == x1;
    if (y0 == y1) {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) out.push_back({x, y0});
        return out;
    }
    if (x0 == x1) {
        for (int y = y0; y <= y1; ++y) out.push_back({x0, y});
        return out;
    }
    const int dx = std::abs(x1 - x0), dy = y1 - y0, sx = x1 > x0 ? 1 : -1;
    // The minor coordinate changes once the error has summed a full major
    // step count, starting from 0.
    if (dx > dy) {
        for (int i = 0; i <= dx; ++i) out.push_back({x0 + sx * i, y0 + i * dy / dx});
    } else {
        for (int i = 0; i <= dy; ++i) out.push_back({x0 + sx * (i * dx / dy), y0 + i});
    }
    return out;
}

inline void AddLine(Elements& e, int x0, int y0, int x1, int y1) {
    bool straight = false;
    const std::vector<Point> points = LinePoints(x0, y0, x1, y1, &straight);
    if (straight) {
        e.AddPlain(points);
    } else {
        e.AddClaiming(points);
    }
}

// The pixels of the ring of radius r inside a w x h picture, as the ring
// builder (checked on its own) makes them with a drawn map of its own. The
// frame and the map are kept for the next ring of the same size; the map is
// cleared again where the ring took its pixels.
inline std::vector<Point> RingPoints(int w, int h, int cx, int cy, int r) {
    static std::vector<DWORD> pixels;
    static Frame f;
    static DrawnMap* map = nullptr;
    if (!map || map->width != w || map->height != h) {
        pixels.assign(static_cast<std::size_t>(w) * h, 0);
        f.width = w;
        f.height = h;
        f.pitch = 4 * w;
        f.bytesPerPixel = 4;
        f.pixels = pixels.data();
        SpanFreeDrawnMap(map);
        map = SpanNewDrawnMap(w, h);
    }
    StepRunList* ring = SpanBuildRing(cx, cy, r, &f, &f, map, h, 0);
    std::vector<Point> out;
    for (int y = 0, k = 0; y < h; ++y)
        for (int n = 0; n < ring->rowCounts[y]; ++n) out.push_back({ring->entries[k++].x, y});
    for (auto [x, y] : out) map->bytes[static_cast<std::size_t>(y) * w + x] = 0;
    SpanFreeRunList(ring);
    return out;
}

// The pixel sets of an element as built: pixel indexes, sorted.
inline std::vector<int> BuiltSet(const StepRunList* e, int w) {
    std::vector<int> out;
    int k = 0;
    for (int y = 0; y < e->rows; ++y)
        for (int n = 0; n < e->rowCounts[y]; ++n) out.push_back(y * w + e->entries[k++].x);
    std::sort(out.begin(), out.end());
    return out;
}

// "" when the built elements hold exactly the model's pixel sets.
inline std::string CompareElements(const SpanTransition* t, const Elements& model) {
    if (t->elementCount != static_cast<int>(model.sets.size()))
        return "element count " + std::to_string(t->elementCount) + " want " + std::to_string(model.sets.size());
    for (int i = 0; i < t->elementCount; ++i) {
        if (BuiltSet(t->elements[i], t->width) != model.sets[static_cast<std::size_t>(i)])
            return "element " + std::to_string(i) + " differs";
    }
    return "";
}

// How a run steps: n elements per pass, in the order `order` (step within a
// pass -> element of the build order; empty = build order), passes, the
// reversed second pass, direction, lead band, and the remap of positions.
struct Stepping {
    int n = 0, passes = 1, reverse = 0, direction = 0, band = 0, leadBand = 0;
    std::vector<int> remap;  // step within a pass -> steps drawn; empty = none
    std::vector<int> order;

    int Last() const { return n * passes + band; }
    int Mapped(int p) const {
        if (remap.empty() || n == 0) return p;
        const int q = p / n, r = p % n;
        return q == passes ? p : q * n + remap[static_cast<std::size_t>(r)];
    }
    // The element step j draws (-1 beyond the passes) and its weight.
    int ElementOf(int j, int* alpha) const {
        const int pass = j / n;
        int r = j % n;
        if (reverse && pass % 2 == 1) r = n - 1 - r;
        if (direction) r = n - 1 - r;
        *alpha = pass + 1 >= passes ? 256 : std::min(j * 256 / (n * (passes - 1)), 256);
        if (pass >= passes) return -1;
        return order.empty() ? r : order[static_cast<std::size_t>(r)];
    }
};

// What every pixel shows once the steps below p are drawn: -1 the old pixel,
// -2 black (the lead band), else the weight of the new pixel. The last step
// that drew a pixel decides, and weights never fall from step to step.
inline std::vector<int> Shown(const Elements& model, const Stepping& s, int p) {
    std::vector<int> shown(static_cast<std::size_t>(model.w) * model.h, -1);
    const int lead = s.leadBand ? s.band : 0;
    for (int j = 0; j < p; ++j) {
        int alpha = 0;
        const int e = s.ElementOf(j, &alpha);
        if (e < 0) continue;
        for (int i : model.sets[static_cast<std::size_t>(e)]) shown[static_cast<std::size_t>(i)] = j >= p - lead ? -2 : alpha;
    }
    return shown;
}

// What every pixel shows once Finish has drawn position p whole: elements
// the position has passed get (pass + 1) / passes of the new pixel, the
// others pass / passes (with the reversed second pass and the direction
// deciding which are passed). A pixel that a passed element shares with
// one not passed shows the passed one's weight.
inline std::vector<int> Finished(const Elements& model, const Stepping& s, int p) {
    std::vector<int> shown(static_cast<std::size_t>(model.w) * model.h, -1);
    const int pass = p / s.n;
    const int backwards = (s.direction + (s.reverse && pass % 2 == 1 ? 1 : 0)) % 2;
    const int r = backwards ? s.n - 1 - p % s.n : p % s.n;
    for (const bool passedOnes : {false, true})
        for (int e = 0; e < s.n; ++e) {
            const bool passed = backwards ? e >= r : e < r;
            if (passed != passedOnes) continue;
            const int alpha = pass >= s.passes ? 256 : (passed ? pass + 1 : pass) * 256 / s.passes;
            for (int i : model.sets[static_cast<std::size_t>(e)]) shown[static_cast<std::size_t>(i)] = alpha;
        }
    return shown;
}

// The frame word of a pixel mixed as the renderer family mixes it: the wide
// one in 256 levels, the plain one in 17 through the blend tables.
inline DWORD Mix(DWORD fresh, DWORD old, int alpha, bool wide) {
    DWORD out = 0;
    for (int s = 0; s < 32; s += 8) {
        const int n = (fresh >> s) & 0xFF, o = (old >> s) & 0xFF;
        const int level = alpha >> 4;
        const int v = wide ? (n * alpha + o * (256 - alpha)) >> 8 : ((n * level) >> 4) + ((o * (16 - level)) >> 4);
        out |= DWORD(v & 0xFF) << s;
    }
    return out;
}

// A class built on two flat w x h frames (old pixels 1, new pixels 2) for a
// client area, without a display.
struct Offscreen {
    Offscreen(const SpanClass* cls, int direction, int variant, int w, int h, int clientW, int clientH)
        : oldPixels(static_cast<std::size_t>(w) * h, 1), newPixels(static_cast<std::size_t>(w) * h, 2) {
        from.pixels = oldPixels.data();
        to.pixels = newPixels.data();
        for (Frame* f : {&from, &to}) {
            f->width = w;
            f->height = h;
            f->pitch = 4 * w;
            f->bytesPerPixel = 4;
        }
        display.clientWidth = clientW;
        display.clientHeight = clientH;
        t = static_cast<SpanTransition*>(cls->Create(direction, variant));
        t->from = &from;
        t->to = &to;
        t->width = w;
        t->height = h;
        t->display = &display;
        result = cls->Build(t);
        cls->Describe(t, descriptor);
    }
    ~Offscreen() {
        SpanFreeElements(t);
        t->cls->Destroy(t);
    }
    std::vector<DWORD> oldPixels, newPixels;
    Frame from, to;
    DisplayContext display;
    SpanTransition* t = nullptr;
    std::int32_t result = -1;
    std::int32_t descriptor[kDescWords] = {};
};

}  // namespace wipemodel
