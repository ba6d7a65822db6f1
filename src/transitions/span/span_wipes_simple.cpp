#include "transitions/span/span_wipes_simple.h"

#include <algorithm>

#include "transitions/span/span_wipes.h"

namespace {

void LayWipeLR(WipeLayout& l) {
    for (std::int32_t x = 0; x < l.Width(); ++x) l.Column(x, 0, l.Height());
}

void LayWipeTB(WipeLayout& l) {
    for (std::int32_t y = 0; y < l.Height(); ++y) l.Row(0, y, l.Width());
}

// Lines from the top edge to the left edge, moving away from the upper-left
// corner in the picture's aspect ratio.
void LayWipeLTRB(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), n = std::max(2 * w, 2 * h);
    SpanRatio ratio{2 * w, 2 * h};
    for (std::int32_t k = 0, i = 0, j = 0; k < n; ++k) {
        l.Line(i, 0, 0, j);
        const SpanRatio::Move m = ratio.Next();
        i += m.horizontal;
        j += m.vertical;
    }
}

// Lines from the left edge to the bottom edge, moving away from the
// lower-left corner.
void LayWipeLBRT(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), n = std::max(2 * w, 2 * h);
    SpanRatio ratio{2 * w, 2 * h};
    for (std::int32_t k = 0, i = 0, f = h - 1; k < n; ++k) {
        l.Line(0, f, i, h - 1);
        const SpanRatio::Move m = ratio.Next();
        i += m.horizontal;
        f -= m.vertical;
    }
}

void LayDoubleWipeLRRL(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height();
    for (std::int32_t i = 0; i < w; ++i) {
        l.Column(i, 0, h / 2);
        l.Column(w - 1 - i, h / 2, h - h / 2);
    }
}

void LayDoubleWipeTBBT(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height();
    for (std::int32_t i = 0; i < h; ++i) {
        l.Row(0, i, w / 2);
        l.Row(w / 2, h - 1 - i, w - w / 2);
    }
}

// Two edges from the upper-left and the lower-right corner, meeting on the
// diagonal between the other two corners.
void LayWipeDIULLR(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), cycles = std::max(w, h);
    SpanRatio ratio{2 * w, 2 * h};
    for (std::int32_t c = 0, i = 0, j = 0, g = w - 1, k = h - 1; c < cycles; ++c) {
        l.Line(i, 0, 0, j);
        l.Line(g, h - 1, w - 1, k);
        const SpanRatio::Move m = ratio.Next();
        i += m.horizontal;
        g -= m.horizontal;
        j += m.vertical;
        k -= m.vertical;
    }
}

// Two edges from the lower-left and the upper-right corner.
void LayWipeDILLUR(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height(), cycles = std::max(w, h);
    SpanRatio ratio{2 * w, 2 * h};
    for (std::int32_t c = 0, f = h - 1, i = 0, k = w - 1, j = 0; c < cycles; ++c) {
        l.Line(0, f, i, h - 1);
        l.Line(w - 1, j, k, 0);
        const SpanRatio::Move m = ratio.Next();
        i += m.horizontal;
        k -= m.horizontal;
        j += m.vertical;
        f -= m.vertical;
    }
}

void LayCloseH(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height();
    for (std::int32_t j = 0; j < w / 2; ++j) {
        l.Column(j, 0, h);
        l.Column(w - 1 - j, 0, h);
    }
    if (w % 2) l.Column(w / 2, 0, h);
}

void LayCloseV(WipeLayout& l) {
    const std::int32_t w = l.Width(), h = l.Height();
    for (std::int32_t j = 0; j < h / 2; ++j) {
        l.Row(0, j, w);
        l.Row(0, h - 1 - j, w);
    }
    if (h % 2) l.Row(0, h / 2, w);
}

// Durations 2000 ms, the second pass running back; pass mode 4 for the two
// plain wipes, 2 for the rest; bands of 2 steps, 4 for the double wipes.
constexpr WipeShape Simple(std::int32_t passMode, std::int32_t band, bool drawnMap, bool builderFills,
                           void (*lay)(WipeLayout&)) {
    return WipeShape{2000, 1, 1, 1, passMode, band, drawnMap, builderFills, lay};
}

constexpr const char* kWipeLRNames[4] = {"ssWipeLR", "ssWipeLR2", "ssWipeRL", "ssWipeRL2"};
constexpr WipeShape kWipeLR = Simple(4, 2, false, false, &LayWipeLR);
constexpr const char* kWipeTBNames[4] = {"ssWipeTB", "ssWipeTB2", "ssWipeBT", "ssWipeBT2"};
constexpr WipeShape kWipeTB = Simple(4, 2, false, true, &LayWipeTB);
constexpr const char* kWipeLTRBNames[4] = {"ssWipeLTRB", "ssWipeLTRB2", "ssWipeRBLF", "ssWipeRBLF2"};
constexpr WipeShape kWipeLTRB = Simple(2, 2, true, false, &LayWipeLTRB);
constexpr const char* kWipeLBRTNames[4] = {"ssWipeLBRT", "ssWipeLBRT2", "ssWipeRTLB", "ssWipeRTLB2"};
constexpr WipeShape kWipeLBRT = Simple(2, 2, true, false, &LayWipeLBRT);
constexpr const char* kDoubleWipeLRRLNames[4] = {"ssDoubleWipeLRRL", "ssDoubleWipeLRRL2", "ssDoubleWipeRLLR", "ssDoubleWipeRLLR2"};
constexpr WipeShape kDoubleWipeLRRL = Simple(2, 4, false, false, &LayDoubleWipeLRRL);
constexpr const char* kDoubleWipeTBBTNames[4] = {"ssDoubleWipeTBBT", "ssDoubleWipeTBBT2", "ssDoubleWipeBTTB", "ssDoubleWipeBTTB2"};
constexpr WipeShape kDoubleWipeTBBT = Simple(2, 4, false, true, &LayDoubleWipeTBBT);
constexpr const char* kWipeDIULLRNames[4] = {"ssWipeDIULLR", "ssWipeDIULLR2", "ssWipeDOULLR", "ssWipeDOULLR2"};
constexpr WipeShape kWipeDIULLR = Simple(2, 2, true, false, &LayWipeDIULLR);
constexpr const char* kWipeDILLURNames[4] = {"ssWipeDILLUR", "ssWipeDILLUR2", "ssWipeDOLLUR", "ssWipeDOLLUR2"};
constexpr WipeShape kWipeDILLUR = Simple(2, 2, true, false, &LayWipeDILLUR);
constexpr const char* kCloseHNames[4] = {"ssCloseH", "ssCloseH2", "ssOpenH", "ssOpenH2"};
constexpr WipeShape kCloseH = Simple(2, 2, false, false, &LayCloseH);
constexpr const char* kCloseVNames[4] = {"ssCloseV", "ssCloseV2", "ssOpenV", "ssOpenV2"};
constexpr WipeShape kCloseV = Simple(2, 2, false, false, &LayCloseV);

}  // namespace

const SpanClass kSsWipeLRClass = WipeClassTable<kWipeLRNames, &kSsWipeLRClass, kWipeLR>();
const SpanClass kSsWipeTBClass = WipeClassTable<kWipeTBNames, &kSsWipeTBClass, kWipeTB>();
const SpanClass kSsWipeLTRBClass = WipeClassTable<kWipeLTRBNames, &kSsWipeLTRBClass, kWipeLTRB>();
const SpanClass kSsWipeLBRTClass = WipeClassTable<kWipeLBRTNames, &kSsWipeLBRTClass, kWipeLBRT>();
const SpanClass kSsDoubleWipeLRRLClass = WipeClassTable<kDoubleWipeLRRLNames, &kSsDoubleWipeLRRLClass, kDoubleWipeLRRL>();
const SpanClass kSsDoubleWipeTBBTClass = WipeClassTable<kDoubleWipeTBBTNames, &kSsDoubleWipeTBBTClass, kDoubleWipeTBBT>();
const SpanClass kSsWipeDIULLRClass = WipeClassTable<kWipeDIULLRNames, &kSsWipeDIULLRClass, kWipeDIULLR>();
const SpanClass kSsWipeDILLURClass = WipeClassTable<kWipeDILLURNames, &kSsWipeDILLURClass, kWipeDILLUR>();
const SpanClass kSsCloseHClass = WipeClassTable<kCloseHNames, &kSsCloseHClass, kCloseH>();
const SpanClass kSsCloseVClass = WipeClassTable<kCloseVNames, &kSsCloseVClass, kCloseV>();
