#include "transitions/span/span_wipes_radial.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/alloc.h"
#include "transitions/span/span_build.h"
#include "transitions/span/span_class.h"

namespace {

// The angle constants the sweeps were tuned with (not the exact fractions of
// pi): a full turn, half a turn and a quarter turn.
constexpr double kTurn = 6.283184;
constexpr double kHalfTurn = 3.141592;
constexpr double kQuarterTurn = 1.570796;

constexpr const char* kCircleOutNames[4] = {"ssCircleOut", "ssCircleOut2", "ssCircleIn", "ssCircleIn2"};
constexpr const char* kCircleOutIntNames[4] = {"ssCircleOutInt", nullptr, nullptr, nullptr};
constexpr const char* kRadarNames[4] = {"ssRadarCW", "ssRadarCW2", "ssRadarCCW", "ssRadarCCW2"};
constexpr const char* kDRadarNames[4] = {"ssDRadarCW", "ssDRadarCW2", "ssDRadarCCW", "ssDRadarCCW2"};
constexpr const char* kCircleBTNames[4] = {"ssCircleBT", "ssCircleBT2", "ssCircleTB", "ssCircleTB2"};
constexpr const char* kCircleLRNames[4] = {"ssCircleLR", "ssCircleLR2", "ssCircleRL", "ssCircleRL2"};
constexpr const char* kCircleLRFNames[4] = {"ssCircleLRF", "ssCircleLRF2", "ssCircleRLF", "ssCircleRLF2"};
constexpr const char* kFanBNames[4] = {"ssFanBClose", "ssFanBClose2", "ssFanBOpen", "ssFanBOpen2"};
constexpr const char* kFanTNames[4] = {"ssFanTClose", "ssFanTClose2", "ssFanTOpen", "ssFanTOpen2"};

SpanTransition* Span(Transition* t) { return static_cast<SpanTransition*>(t); }

// The interleaved rings keep their own walk: a cursor over the rings going
// out (even groups) and coming back in (odd groups), and the same walk for
// the complete pictures of Finish, which may take several batches.
struct CircleIntTransition : SpanTransition {
    std::int32_t ringCount = 0;
    std::int32_t groupSize = 0;
    std::int32_t ringCursor = 0;
    std::int32_t ringsGiven = 0;  // by the walk of the steps, one per step
    std::int32_t finalResume = 0, finalCursor = 0, finalGiven = 0;
};

// The picture's geometry and the elements built so far, each line with the
// angle that orders it in its sweep.
struct Shape {
    SpanTransition* t;
    std::int32_t w, h, cx, cy;
    std::vector<StepRunList*> built;
    std::vector<double> angles;

    void Ring(std::int32_t x, std::int32_t y, std::int32_t radius) {
        built.push_back(SpanBuildRing(x, y, radius, t->from, t->to, t->drawnMap, h, 0));
    }
    void Line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, double angle) {
        built.push_back(SpanBuildLine(x0, y0, x1, y1, t->from, t->to, t->drawnMap, h, 0));
        angles.push_back(angle);
    }
};

std::int32_t RingCount(std::int32_t w, std::int32_t h) {
    const double diagonal = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    return static_cast<std::int32_t>(std::floor(diagonal)) / 2 + 1;
}

// Step j of a pass draws the elements whose angle lies below j x sweep / n:
// remap[j] is the first element at or beyond that angle (the angles rise in
// build order, so the cursor never moves back).
bool MakeRemap(SpanTransition* t, const std::vector<double>& angles, double sweep) {
    const std::int32_t n = t->elementCount;
    t->remap = static_cast<std::int32_t*>(PlatAlloc(sizeof(std::int32_t) * static_cast<std::size_t>(n)));
    if (!t->remap) return false;
    std::int32_t k = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const double target = j * sweep / n;
        while (k < n && angles[static_cast<std::size_t>(k)] < target) ++k;
        t->remap[j] = k;
    }
    t->remapEnabled = 1;
    return true;
}

// The Build every radial class shares: the descriptor, a drawn map, the
// class's elements in build order, their pixel words and, for the sweeps
// (sweep > 0), the remap table. An empty picture is left to another class.
std::int32_t BuildShape(Transition* transition, const SpanDescriptorWords& words, double sweep,
                        void (*geometry)(Shape&)) {
    SpanTransition* t = Span(transition);
    SpanSetDescriptor(t, words);
    if (t->width < 1 || t->height < 1) return 1;
    t->drawnMap = SpanNewDrawnMap(t->width, t->height);
    if (!t->drawnMap) return 1;
    Shape shape{t, t->width, t->height, t->width / 2, t->height / 2, {}, {}};
    geometry(shape);
    if (!SpanKeepElements(t, shape.built)) return 1;
    SpanFillPixels(t->elements, t->elementCount, t->from, t->to, t->height);
    if (sweep > 0 && !MakeRemap(t, shape.angles, sweep)) return 1;
    return 0;
}

// The pixels no ring reached join the last element, so that the last step
// completes the new picture: the corners just beyond the last centred ring
// of many sizes (one pixel of a 1280 x 1024 picture), and the edge row or
// column that a circle of radius 0 or 1 stopping at centre 1 never touches.
void GiveRestToLast(Shape& s) {
    StepRunList* last = s.built.empty() ? nullptr : s.built.back();
    if (!last) return;
    std::vector<std::pair<std::int32_t, std::int32_t>> pixels;
    for (std::int32_t y = 0, k = 0; y < s.h; ++y) {
        for (std::int32_t i = 0; i < last->rowCounts[y]; ++i) pixels.emplace_back(last->entries[k++].x, y);
    }
    const std::size_t taken = pixels.size();
    const BYTE* owned = s.t->drawnMap->bytes;
    for (std::int32_t y = 0; y < s.h; ++y) {
        for (std::int32_t x = 0; x < s.w; ++x) {
            if (!owned[static_cast<std::size_t>(y) * s.w + x]) pixels.emplace_back(x, y);
        }
    }
    if (pixels.size() == taken) return;
    s.built.back() = SpanElementOfPixels(pixels, s.h);
    SpanFreeRunList(last);
}

// Geometries -------------------------------------------------------------

void CentreRings(Shape& s) {
    const std::int32_t rings = RingCount(s.w, s.h);
    for (std::int32_t r = 0; r < rings; ++r) s.Ring(s.cx, s.cy, r);
    GiveRestToLast(s);
}

// A circle of radius cx rising from below the picture to centre row 1.
void RisingCircle(Shape& s) {
    for (std::int32_t y = s.h + s.cx; y >= 1; --y) s.Ring(s.cx, y, s.cx);
    GiveRestToLast(s);
}

// A circle of radius cy moving right from centre column -cy.
void CircleMovingRight(Shape& s) {
    for (std::int32_t x = -s.cy; x < s.w; ++x) s.Ring(x, s.cy, s.cy);
}

// A circle of radius cy moving left from beyond the right edge to column 1.
void CircleMovingLeft(Shape& s) {
    for (std::int32_t x = s.w + s.cy; x >= 1; --x) s.Ring(x, s.cy, s.cy);
    GiveRestToLast(s);
}

// A beam from the centre to every border pixel, clockwise on the screen from
// twelve o'clock; the angle is measured clockwise from straight up.
void RadarBeams(Shape& s) {
    const std::int32_t w = s.w, h = s.h, cx = s.cx, cy = s.cy;
    const auto angle = [&](std::int32_t px, std::int32_t py) {
        return std::atan2(static_cast<double>(px - cx), static_cast<double>(cy - py));
    };
    for (std::int32_t x = cx; x < w; ++x) s.Line(cx, cy, x, 0, angle(x, 0));
    for (std::int32_t y = 1; y < h; ++y) s.Line(cx, cy, w - 1, y, angle(w - 1, y));
    for (std::int32_t x = w - 1; x >= 0; --x) {
        const double a = angle(x, h - 1);
        s.Line(cx, cy, x, h - 1, a < 0 ? a + kTurn : a);
    }
    for (std::int32_t y = h - 2; y >= 0; --y) s.Line(cx, cy, 0, y, angle(0, y) + kTurn);
    for (std::int32_t x = 1; x < cx; ++x) s.Line(cx, cy, x, 0, angle(x, 0) + kTurn);
}

// A diameter from a border pixel to the opposite one, turning clockwise
// through half a turn.
void Diameters(Shape& s) {
    const std::int32_t w = s.w, h = s.h, cx = s.cx, cy = s.cy;
    for (std::int32_t i = 0; cx + i < w; ++i) {
        s.Line(cx + i, 0, w - 1 - cx - i, h - 1, std::atan2(static_cast<double>(i), static_cast<double>(cy)));
    }
    for (std::int32_t y = 1; y < h; ++y) {
        s.Line(w - 1, y, 0, h - 1 - y, std::atan2(static_cast<double>(w - 1 - cx), static_cast<double>(cy - y)));
    }
    for (std::int32_t x = w - 2; x >= cx; --x) {
        s.Line(x, h - 1, w - 1 - x, 0, std::atan2(static_cast<double>(x - cx), static_cast<double>(cy - h + 1)));
    }
}

// Two halves sweeping up from the bottom corners about the pivot (cx, h - 1)
// and meeting on the vertical centre line; the angle is the one at the pivot
// from the bottom edge.
void BottomFan(Shape& s) {
    const std::int32_t w = s.w, h = s.h, cx = s.cx;
    for (std::int32_t y = h - 1; y >= 0; --y) {
        const double a = std::atan2(static_cast<double>(-cx), static_cast<double>(h - 1 - y)) + kQuarterTurn;
        s.Line(0, y, cx, h - 1, a);
        s.Line(cx, h - 1, w - 1, y, a);
    }
    for (std::int32_t x = 1; x < cx; ++x) {
        const double a = std::atan2(static_cast<double>(x - cx), static_cast<double>(h - 1)) + kQuarterTurn;
        s.Line(x, 0, cx, h - 1, a);
        s.Line(w - 1 - x, 0, cx, h - 1, a);
    }
    s.Line(cx, 0, cx, h - 1, kQuarterTurn);
}

// The mirror image about the pivot (cx, 0), sweeping down from the top corners.
void TopFan(Shape& s) {
    const std::int32_t w = s.w, h = s.h, cx = s.cx;
    for (std::int32_t y = 0; y < h; ++y) {
        const double a = -std::atan2(static_cast<double>(-cx), static_cast<double>(-y)) - kQuarterTurn;
        s.Line(0, y, cx, 0, a);
        s.Line(cx, 0, w - 1, y, a);
    }
    for (std::int32_t x = 1; x < cx; ++x) {
        const double a = -std::atan2(static_cast<double>(x - cx), static_cast<double>(1 - h)) - kQuarterTurn;
        s.Line(x, h - 1, cx, 0, a);
        s.Line(w - 1 - x, h - 1, cx, 0, a);
    }
    s.Line(cx, 0, cx, h - 1, kQuarterTurn);
}

// Classes ----------------------------------------------------------------

std::int32_t CircleOutBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 1, 1, 4, 2}, 0, &CentreRings); }
std::int32_t RadarBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 0, 1, 4, 2}, kTurn, &RadarBeams); }
std::int32_t DRadarBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 0, 1, 4, 3}, kHalfTurn, &Diameters); }
std::int32_t CircleBTBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 1, 2, 2, 2}, 0, &RisingCircle); }
std::int32_t CircleLRBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 1, 2, 2, 2}, 0, &CircleMovingRight); }
std::int32_t CircleLRFBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 1, 2, 2, 2}, 0, &CircleMovingLeft); }
std::int32_t FanBBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 1, 1, 2, 2}, kQuarterTurn, &BottomFan); }
std::int32_t FanTBuild(Transition* t) { return BuildShape(t, {2000, 0, 1, 1, 1, 2, 2}, kQuarterTurn, &TopFan); }

// Interleaved rings ------------------------------------------------------

CircleIntTransition* CircleInt(Transition* t) { return static_cast<CircleIntTransition*>(t); }

std::int32_t CircleIntBuild(Transition* transition) {
    CircleIntTransition* t = CircleInt(transition);
    const std::int32_t result = BuildShape(t, {2000, 0, 0, 0, 1, 1, 0}, 0, &CentreRings);
    t->ringCount = t->elementCount;
    t->groupSize = t->display->clientHeight >= 230 ? 8 : 3;
    t->ringCursor = 0;
    t->ringsGiven = 0;
    t->finalResume = 0;
    return result;
}

// The next ring of the walk from the cursor: rings 0 to n - 1 going out,
// taking those of even groups, then n - 1 down to 0 coming in, taking those
// of odd groups. False when the walk is over.
bool NextRing(const CircleIntTransition* t, std::int32_t* cursor, std::int32_t* ring) {
    const std::int32_t rings = t->ringCount;
    while (*cursor < 2 * rings) {
        const std::int32_t q = (*cursor)++;
        const std::int32_t phase = q < rings ? 0 : 1;
        const std::int32_t candidate = phase ? 2 * rings - q - 1 : q;
        if ((candidate / t->groupSize) % 2 == phase) {
            *ring = candidate;
            return true;
        }
    }
    return false;
}

// One ring per new step, at full weight. Steps whose stream could not be
// made are listed again from the unchanged current position, so the walk
// first goes back to the rings of the steps drawn so far.
std::int32_t CircleIntElementsAt(Transition* transition, std::int32_t position, StepRunList*** list,
                                 std::int32_t* count) {
    CircleIntTransition* t = CircleInt(transition);
    std::int32_t ring = 0;
    if (t->ringsGiven != t->currentPosition) {
        t->ringCursor = 0;
        t->ringsGiven = 0;
        while (t->ringsGiven < t->currentPosition && NextRing(t, &t->ringCursor, &ring)) ++t->ringsGiven;
    }
    std::int32_t given = 0;
    for (std::int32_t step = t->currentPosition; step < position; ++step) {
        if (!NextRing(t, &t->ringCursor, &ring)) break;
        ++t->ringsGiven;
        StepRunList* e = t->elements[ring];
        e->state = SpanStateNew;
        t->output[given++] = e;
    }
    *list = t->output;
    *count = given;
    return 1;
}

// The complete picture of a position in batches of at most 100 rings: the
// rings the walk gives before the position's count are new, the others old.
std::int32_t CircleIntFinalElements(Transition* transition, std::int32_t position, StepRunList*** list,
                                    std::int32_t* count) {
    constexpr std::int32_t kBatch = 100;
    CircleIntTransition* t = CircleInt(transition);
    if (!t->finalResume) {
        t->finalResume = 1;
        t->finalCursor = 0;
        t->finalGiven = 0;
    }
    std::int32_t batch = 0, ring = 0;
    while (batch < kBatch && NextRing(t, &t->finalCursor, &ring)) {
        StepRunList* e = t->elements[ring];
        e->state = t->finalGiven < position ? SpanStateNew : SpanStateMix;
        e->alpha = 0;
        ++t->finalGiven;
        t->output[batch++] = e;
    }
    *list = t->output;
    *count = batch;
    if (t->finalGiven < t->ringCount && t->finalCursor < 2 * t->ringCount) return 0;
    t->finalResume = 0;
    return 1;
}

}  // namespace

const SpanClass kSsCircleOutClass = SpanClassTable<kCircleOutNames, &kSsCircleOutClass>(&CircleOutBuild);
const SpanClass kSsCircleOutIntClass = SpanClassTable<kCircleOutIntNames, &kSsCircleOutIntClass, CircleIntTransition>(
    &CircleIntBuild, &CircleIntElementsAt, &CircleIntFinalElements);
const SpanClass kSsRadarCWClass = SpanClassTable<kRadarNames, &kSsRadarCWClass>(&RadarBuild);
const SpanClass kSsDRadarCWClass = SpanClassTable<kDRadarNames, &kSsDRadarCWClass>(&DRadarBuild);
const SpanClass kSsCircleBTClass = SpanClassTable<kCircleBTNames, &kSsCircleBTClass>(&CircleBTBuild);
const SpanClass kSsCircleLRClass = SpanClassTable<kCircleLRNames, &kSsCircleLRClass>(&CircleLRBuild);
const SpanClass kSsCircleLRFClass = SpanClassTable<kCircleLRFNames, &kSsCircleLRFClass>(&CircleLRFBuild);
const SpanClass kSsFanBCloseClass = SpanClassTable<kFanBNames, &kSsFanBCloseClass>(&FanBBuild);
const SpanClass kSsFanTCloseClass = SpanClassTable<kFanTNames, &kSsFanTCloseClass>(&FanTBuild);
