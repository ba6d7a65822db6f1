#include "host/desktop/rect_set.h"

#include <algorithm>

namespace host {

namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The x spans of a set that cover the band [top, bottom): the set is banded,
// so a rectangle either covers the whole band or none of it.
std::vector<std::pair<LONG, LONG>> SpansIn(const std::vector<RECT>& rects, LONG top, LONG bottom) {
    std::vector<std::pair<LONG, LONG>> spans;
    for (const RECT& r : rects) {
        if (r.top >= bottom) break;
        if (r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
    }
    return spans;
}

bool Inside(const std::vector<std::pair<LONG, LONG>>& spans, LONG x) {
    for (const auto& [l, r] : spans)
        if (x >= l && x < r) return true;
    return false;
}

}  // namespace

RectSet::RectSet(const RECT& rect) {
    if (!Empty(rect)) rects_.push_back(rect);
}

RectSet RectSet::FromRects(const std::vector<RECT>& rects) {
    RectSet out;
    for (const RECT& r : rects) out = out.Union(RectSet(r));
    return out;
}

RECT RectSet::Bounds() const {
    if (rects_.empty()) return RECT{};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool RectSet::Contains(LONG x, LONG y) const {
    for (const RECT& r : rects_)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

long long RectSet::Area() const {
    long long area = 0;
    for (const RECT& r : rects_) area += (long long)(r.right - r.left) * (r.bottom - r.top);
    return area;
}

// Cuts the plane into bands at every top and bottom edge of both sets; in
// each band the x edges of both sets split it into pieces that are either
// wholly inside or wholly outside each operand, so the operation is decided
// per piece. Adjacent pieces and equal neighbouring bands are merged, which
// gives the canonical form.
RectSet RectSet::Combine(const RectSet& a, const RectSet& b, Op op) {
    std::vector<LONG> ys;
    for (const auto* set : {&a, &b})
        for (const RECT& r : set->rects_) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    RectSet out;
    std::vector<std::pair<LONG, LONG>> previous;
    std::size_t previousStart = 0;
    LONG previousBottom = 0;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG top = ys[i], bottom = ys[i + 1];
        const auto spansA = SpansIn(a.rects_, top, bottom);
        const auto spansB = SpansIn(b.rects_, top, bottom);
        std::vector<LONG> xs;
        for (const auto* spans : {&spansA, &spansB})
            for (const auto& [l, r] : *spans) {
                xs.push_back(l);
                xs.push_back(r);
            }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

        std::vector<std::pair<LONG, LONG>> spans;
        for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
            const bool inA = Inside(spansA, xs[k]);
            const bool inB = Inside(spansB, xs[k]);
            bool in = false;
            switch (op) {
            case Op::And: in = inA && inB; break;
            case Op::Or: in = inA || inB; break;
            case Op::Diff: in = inA && !inB; break;
            case Op::Xor: in = inA != inB; break;
            }
            if (!in) continue;
            if (!spans.empty() && spans.back().second == xs[k])
                spans.back().second = xs[k + 1];
            else
                spans.emplace_back(xs[k], xs[k + 1]);
        }
        if (spans.empty()) {
            previous.clear();
            continue;
        }
        if (!previous.empty() && previousBottom == top && spans == previous) {
            for (std::size_t k = previousStart; k < out.rects_.size(); ++k) out.rects_[k].bottom = bottom;
        } else {
            previousStart = out.rects_.size();
            for (const auto& [l, r] : spans) out.rects_.push_back(RECT{l, top, r, bottom});
            previous = spans;
        }
        previousBottom = bottom;
    }
    return out;
}

RectSet RectSet::Intersect(const RectSet& other) const { return Combine(*this, other, Op::And); }
RectSet RectSet::Union(const RectSet& other) const { return Combine(*this, other, Op::Or); }
RectSet RectSet::Subtract(const RectSet& other) const { return Combine(*this, other, Op::Diff); }
RectSet RectSet::Xor(const RectSet& other) const { return Combine(*this, other, Op::Xor); }

void RectSet::Offset(LONG dx, LONG dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

bool operator==(const RectSet& a, const RectSet& b) { return a.rects_ == b.rects_; }

}  // namespace host
