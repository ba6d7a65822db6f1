// A region of the plane held as a set of non-overlapping rectangles.
//
// The rectangles are kept in one canonical banded form: sorted top to bottom,
// then left to right; rectangles of one band share top and bottom; touching
// rectangles in a band are merged, and vertically adjacent bands with the same
// spans are merged. Two sets covering the same pixels are therefore equal, and
// Rects() can be handed out directly as a clip list. Edges follow RECT
// conventions: left/top inside, right/bottom outside.
#pragma once

#include <vector>

#include "host/base.h"

namespace host {

class RectSet {
public:
    RectSet() = default;
    // The set of one rectangle (empty when the rectangle is empty).
    explicit RectSet(const RECT& rect);
    // The union of any rectangles, overlapping or not.
    static RectSet FromRects(const std::vector<RECT>& rects);

    bool IsEmpty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    // The smallest rectangle holding the set; all zero when empty.
    RECT Bounds() const;
    bool Contains(LONG x, LONG y) const;
    // Number of pixels covered.
    long long Area() const;

    RectSet Intersect(const RectSet& other) const;
    RectSet Union(const RectSet& other) const;
    RectSet Subtract(const RectSet& other) const;
    RectSet Xor(const RectSet& other) const;
    RectSet Intersect(const RECT& rect) const { return Intersect(RectSet(rect)); }
    RectSet Subtract(const RECT& rect) const { return Subtract(RectSet(rect)); }
    void Offset(LONG dx, LONG dy);

    friend bool operator==(const RectSet&, const RectSet&);

private:
    enum class Op { And, Or, Diff, Xor };
    static RectSet Combine(const RectSet& a, const RectSet& b, Op op);
    std::vector<RECT> rects_;
};

}  // namespace host
