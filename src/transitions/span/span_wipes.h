// What the wipe families (simple wipes, rectangle wipes) share: the layout
// into which a Build appends its columns, rows and lines in build order, the
// ratio step that advances two coordinates in the ratio of two extents, and
// the Build of a wipe made from its descriptor words and its layout.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/span/span_base.h"
#include "transitions/span/span_class.h"

// The elements of one Build in build order. Column and row runs are clipped
// to the picture (an element may end with no entries), so a shape whose
// sides start or are held outside a tiny picture never leaves it.
class WipeLayout {
public:
    WipeLayout(SpanTransition* t, DrawnMap* map, std::int32_t fill);
    void Column(std::int32_t x, std::int32_t firstRow, std::int32_t length);
    void Row(std::int32_t firstX, std::int32_t row, std::int32_t length);
    // Takes only the pixels no earlier line of the layout took.
    void Line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    std::int32_t Width() const { return t_->width; }
    std::int32_t Height() const { return t_->height; }
    std::int32_t ClientWidth() const { return t_->display->clientWidth; }
    std::int32_t Count() const { return static_cast<std::int32_t>(built_.size()); }
    std::vector<StepRunList*>& Built() { return built_; }

    // Steps of the lead band, when the shape sets them from its size.
    std::int32_t band = 0;

private:
    SpanTransition* t_;
    DrawnMap* map_;
    std::int32_t fill_;
    std::vector<StepRunList*> built_;
};

// Advances a horizontal and a vertical set of coordinates in the ratio of
// the extents p (horizontal) and q (vertical) with one accumulator: the
// longer extent's axis moves on every step, the other one whenever the
// accumulator reaches the longer extent. A tie counts as a longer vertical
// extent, so a square moves both axes on every step.
struct SpanRatio {
    std::int32_t p, q, acc = 0;
    struct Move {
        bool horizontal, vertical;
    };
    Move Next();
};

// One wipe class: descriptor words 0 and 2 to 6 (word 1 is the element
// count; a layout may set the band itself), whether its lines need a drawn
// map, and whether the builders fill the pixel words (else SpanFillPixels
// fills them after the layout).
struct WipeShape {
    std::int32_t duration, word2, reverseOdd, word4, passMode, band;
    bool drawnMap;
    bool builderFills;
    void (*lay)(WipeLayout& layout);
};

// Runs a shape's Build on the transition; 0 ready, 1 for a picture without
// pixels or when memory ran out.
std::int32_t WipeBuild(SpanTransition* t, const WipeShape& shape);

template <const WipeShape& Shape>
std::int32_t WipeBuildOf(Transition* t) {
    return WipeBuild(static_cast<SpanTransition*>(t), Shape);
}

// The class table of a wipe.
template <const char* const* Names, const SpanClass* Class, const WipeShape& Shape>
constexpr SpanClass WipeClassTable() {
    return SpanClassTable<Names, Class>(&WipeBuildOf<Shape>);
}
