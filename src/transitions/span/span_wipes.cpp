#include "transitions/span/span_wipes.h"

#include <algorithm>

#include "transitions/span/span_build.h"

WipeLayout::WipeLayout(SpanTransition* t, DrawnMap* map, std::int32_t fill) : t_(t), map_(map), fill_(fill) {}

void WipeLayout::Column(std::int32_t x, std::int32_t firstRow, std::int32_t length) {
    const std::int32_t top = std::max(firstRow, 0), bottom = std::min(firstRow + length, t_->height);
    const bool inside = x >= 0 && x < t_->width && top < bottom;
    built_.push_back(inside ? SpanBuildColumn(x, top, bottom - top, t_->from, t_->to, t_->height, fill_)
                            : SpanBuildRow(0, 0, 0, t_->from, t_->to, t_->height, fill_));
}

void WipeLayout::Row(std::int32_t firstX, std::int32_t row, std::int32_t length) {
    const std::int32_t left = std::max(firstX, 0), right = std::min(firstX + length, t_->width);
    const bool inside = row >= 0 && row < t_->height && left < right;
    built_.push_back(inside ? SpanBuildRow(left, row, right - left, t_->from, t_->to, t_->height, fill_)
                            : SpanBuildRow(0, 0, 0, t_->from, t_->to, t_->height, fill_));
}

void WipeLayout::Line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    built_.push_back(SpanBuildLine(x0, y0, x1, y1, t_->from, t_->to, map_, t_->height, fill_));
}

SpanRatio::Move SpanRatio::Next() {
    if (q < p) {
        acc += q;
        if (acc < p) return {true, false};
        acc -= p;
        return {true, true};
    }
    acc += p;
    if (acc < q) return {false, true};
    acc -= q;
    return {true, true};
}

std::int32_t WipeBuild(SpanTransition* t, const WipeShape& shape) {
    // A picture without pixels has nothing to wipe in; another transition
    // takes the run.
    if (t->width < 1 || t->height < 1) return 1;
    if (shape.drawnMap) {
        t->drawnMap = SpanNewDrawnMap(t->width, t->height);
        if (!t->drawnMap) return 1;
    }
    WipeLayout layout(t, t->drawnMap, shape.builderFills ? 1 : 0);
    layout.band = shape.band;
    shape.lay(layout);
    SpanSetDescriptor(t, {shape.duration, layout.Count(), shape.word2, shape.reverseOdd, shape.word4, shape.passMode,
                          layout.band});
    if (!SpanKeepElements(t, layout.Built())) return 1;
    if (!shape.builderFills) SpanFillPixels(t->elements, t->elementCount, t->from, t->to, t->height);
    return 0;
}
