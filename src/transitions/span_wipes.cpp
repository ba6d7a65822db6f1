#include "transitions/span_wipes.h"

#include <algorithm>

#include "transitions/span_build.h"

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

std::int32_t WipeFinalElements(Transition* transition, std::int32_t position, StepRunList*** list,
                               std::int32_t* count) {
    SpanTransition* t = static_cast<SpanTransition*>(transition);
    const std::int32_t n = t->elementCount, passes = t->params[ParamPasses];
    // The weight of the elements not reached; the reached ones weigh more,
    // except after the last pass, where every element is new.
    const std::int32_t pass = n > 0 ? position / n : passes;
    const std::int32_t behind = pass >= passes ? 256 : pass * 256 / passes;
    // The cursor walks the elements twice: first those at the lower weight,
    // then the others.
    auto wanted = [&](std::int32_t slot, std::int32_t* alpha) {
        *alpha = SpanFinalAlpha(slot % n, position, t);
        return (*alpha == behind) == (slot < n);
    };
    std::int32_t slot = t->finalBatchActive ? t->finalBatchNext : 0;
    t->finalBatchActive = 1;
    std::int32_t listed = 0, alpha = 0;
    for (; slot < 2 * n && listed < 10; ++slot) {
        if (slot == n && listed > 0) break;  // a batch holds one weight only
        if (!wanted(slot, &alpha)) continue;
        StepRunList* e = t->elements[slot % n];
        e->state = alpha == 256 ? SpanStateNew : SpanStateMix;
        e->alpha = alpha;
        t->output[listed++] = e;
    }
    while (slot < 2 * n && !wanted(slot, &alpha)) ++slot;
    *list = t->output;
    *count = listed;
    if (slot >= 2 * n) {
        t->finalBatchActive = 0;
        return 1;
    }
    t->finalBatchNext = slot;
    return 0;
}
