#include "transitions/span/span_wipes_rect.h"

#include <algorithm>

#include "transitions/span/span_wipes.h"

namespace {

// The sides of a rectangle around the centre, moved outward in the picture's
// aspect ratio and held at the picture's edges.
struct CentreBox {
    explicit CentreBox(const WipeLayout& l)
        : w(l.Width()), h(l.Height()), left(w / 2), right(w / 2 + 1), top(h / 2), bottom(h / 2 + 1),
          ratio{w / 2, h / 2} {}
    void Grow() {
        const SpanRatio::Move m = ratio.Next();
        if (m.horizontal) {
            if (left > 0) --left;
            if (right < w - 1) ++right;
        }
        if (m.vertical) {
            if (top > 0) --top;
            if (bottom < h - 1) ++bottom;
        }
    }
    std::int32_t w, h, left, right, top, bottom;
    SpanRatio ratio;
};

// The outline of a rectangle growing from the centre: top, left, bottom and
// right side per cycle. Sides held at an edge come again in the next cycle.
void LayRectOut(WipeLayout& l) {
    CentreBox box(l);
    const std::int32_t cycles = std::max(l.Width(), l.Height()) / 2 + 1;
    for (std::int32_t c = 0; c < cycles; ++c) {
        l.Row(box.left, box.top, box.right - box.left + 1);
        l.Column(box.left, box.top, box.bottom - box.top + 1);
        l.Row(box.left, box.bottom, box.right - box.left + 1);
        l.Column(box.right, box.top, box.bottom - box.top + 1);
        box.Grow();
    }
}

// Four lines between the vertices of a diamond around the centre; the
// vertices move outward without limit (the lines clip).
void LayDiamond(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), cx = w / 2, cy = h / 2;
    const std::int32_t cycles = std::max(w, h) + 1;
    SpanRatio ratio{w / 2, h / 2};
    for (std::int32_t c = 0, top = cy, bottom = cy + 1, left = cx, right = cx + 1; c < cycles; ++c) {
        l.Line(cx, top, right, cy);
        l.Line(right, cy, cx, bottom);
        l.Line(cx, bottom, left, cy);
        l.Line(left, cy, cx, top);
        const SpanRatio::Move m = ratio.Next();
        right += m.horizontal;
        left -= m.horizontal;
        bottom += m.vertical;
        top -= m.vertical;
    }
}

// The inner row and column of each quadrant (upper-left, upper-right,
// lower-left, lower-right); the quadrants shrink towards the corners. The
// upper-left quadrant's sides reach row and column 0 only in cycle
// max(w, h) / 2, so the cycles run up to it: one fewer would never give the
// corner pixel (0, 0) the new picture.
void LayCornerOut(WipeLayout& l) {
    CentreBox box(l);
    const std::int32_t w = l.Width(), h = l.Height();
    const std::int32_t cycles = std::max(w, h) / 2 + 1;
    for (std::int32_t c = 0; c < cycles; ++c) {
        const std::int32_t L = box.left, R = box.right, T = box.top, B = box.bottom;
        l.Row(0, T, L + 1);
        l.Column(L, 0, T + 1);
        l.Row(R, T, w - R);
        l.Column(R, 0, T);
        l.Row(0, B, L);
        l.Column(L, B, h - B);
        l.Row(R, B, w - R);
        l.Column(R, B, h - B);
        box.Grow();
    }
}

// Band height t from the window's width: width / divisor, at least 20.
std::int32_t BandSize(const WipeLayout& l, std::int32_t divisor) { return std::max(l.ClientWidth() / divisor, 20); }

// Every band of t rows opens from its top row down at the same time.
void LayBlinds(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), t = BandSize(l, 20), bands = h / t + 1;
    l.band = bands;
    for (std::int32_t j = 0; j < t; ++j) {
        for (std::int32_t b = 0; b < bands; ++b) {
            if (j + b * t < h) l.Row(0, j + b * t, w);
        }
    }
}

void LayBillboard(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), t = BandSize(l, 20), bands = w / t + 1;
    l.band = bands;
    for (std::int32_t j = 0; j < t; ++j) {
        for (std::int32_t b = 0; b < bands; ++b) {
            if (j + b * t < w) l.Column(j + b * t, 0, h);
        }
    }
}

// Band b opens b cycles after band 0: in cycle i it takes its line i - 1 - b.
// Hands every line below `lines` to take, each once.
template <class Take>
void Cascade(std::int32_t lines, std::int32_t t, Take take) {
    std::int32_t listed = 0;
    for (std::int32_t i = 1; listed < lines; ++i) {
        for (std::int32_t b = 0; b < i; ++b) {
            const std::int32_t line = b * t + (i - 1 - b);
            if (i - 1 - b < t && line < lines) {
                take(line);
                ++listed;
            }
        }
    }
}

void LayMBlindsTB(WipeLayout& l) {
    const std::int32_t w = l.Width();
    Cascade(l.Height(), BandSize(l, 40), [&](std::int32_t row) { l.Row(0, row, w); });
}

void LayMovingBillBoardLR(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), t = BandSize(l, 40);
    l.band = w / t + 1;
    Cascade(w, t, [&](std::int32_t column) { l.Column(column, 0, h); });
}

// Duration, words 2 to 5, band (the blinds and billboards set theirs from
// the bands), drawn map, builders fill, layout.
constexpr const char* kRectOutNames[4] = {"ssRectOut", "ssRectOut2", "ssRectIn", "ssRectIn2"};
constexpr WipeShape kRectOut{2000, 1, 1, 1, 4, 8, false, false, &LayRectOut};
constexpr const char* kBlindsNames[4] = {"ssBlinds", "ssBlinds2", nullptr, nullptr};
constexpr WipeShape kBlinds{1500, 0, 0, 1, 2, 0, false, true, &LayBlinds};
constexpr const char* kMBlindsTBNames[4] = {"ssMBlindsTB", nullptr, "ssMBlindsBT", nullptr};
constexpr WipeShape kMBlindsTB{1500, 0, 0, 1, 1, 0, false, true, &LayMBlindsTB};
constexpr const char* kBillboardNames[4] = {"ssBillboard", "ssBillboard2", nullptr, nullptr};
constexpr WipeShape kBillboard{1500, 0, 0, 1, 2, 0, false, false, &LayBillboard};
constexpr const char* kMovingBillBoardLRNames[4] = {"ssMovingBillBoardLR", nullptr, "ssMovingBillBoardRL", nullptr};
constexpr WipeShape kMovingBillBoardLR{1500, 0, 0, 1, 1, 0, false, true, &LayMovingBillBoardLR};
constexpr const char* kDiamondNames[4] = {"ssDiamond", "ssDiamond2", nullptr, nullptr};
constexpr WipeShape kDiamond{2000, 0, 1, 1, 2, 4, true, false, &LayDiamond};
constexpr const char* kCornerOutNames[4] = {"ssCornerOut", nullptr, "ssCornerIn", nullptr};
constexpr WipeShape kCornerOut{2000, 1, 0, 1, 1, 8, false, false, &LayCornerOut};

}  // namespace

const SpanClass kSsRectOutClass = WipeClassTable<kRectOutNames, &kSsRectOutClass, kRectOut>();
const SpanClass kSsBlindsClass = WipeClassTable<kBlindsNames, &kSsBlindsClass, kBlinds>();
const SpanClass kSsMBlindsTBClass = WipeClassTable<kMBlindsTBNames, &kSsMBlindsTBClass, kMBlindsTB>();
const SpanClass kSsBillboardClass = WipeClassTable<kBillboardNames, &kSsBillboardClass, kBillboard>();
const SpanClass kSsMovingBillBoardLRClass =
    WipeClassTable<kMovingBillBoardLRNames, &kSsMovingBillBoardLRClass, kMovingBillBoardLR>();
const SpanClass kSsDiamondClass = WipeClassTable<kDiamondNames, &kSsDiamondClass, kDiamond>();
const SpanClass kSsCornerOutClass = WipeClassTable<kCornerOutNames, &kSsCornerOutClass, kCornerOut>();
