#include "transitions/command/slide.h"

#include <algorithm>

#include "platform/util.h"
#include "transitions/base/ease.h"
#include "transitions/command/copy_list.h"

namespace {

enum SlideShape { SlideSide, SlideDouble, SlideCorner, SlideCloseH, SlideCloseV, SlideCloseCorners };

struct SlideKind {
    const char* name;
    SlideShape shape;
    std::int32_t reverse, vertical;
};

enum SlideIndex {
    SlideLR, SlideRL, SlideTB, SlideBT, DSlideLR, DSlideRL, DSlideTB, DSlideBT,
    SlideLT, SlideRT, SlideLB, SlideRB, CloseH, CloseV, CloseCorners,
};

constexpr SlideKind kKinds[] = {
    {"ssSlideLR", SlideSide, 0, 0},       {"ssSlideRL", SlideSide, 1, 0},
    {"ssSlideTB", SlideSide, 0, 1},       {"ssSlideBT", SlideSide, 1, 1},
    {"ssDSlideLR", SlideDouble, 0, 0},    {"ssDSlideRL", SlideDouble, 1, 0},
    {"ssDSlideTB", SlideDouble, 0, 1},    {"ssDSlideBT", SlideDouble, 1, 1},
    {"ssSlideLT", SlideCorner, 0, 0},     {"ssSlideRT", SlideCorner, 1, 0},
    {"ssSlideLB", SlideCorner, 0, 1},     {"ssSlideRB", SlideCorner, 1, 1},
    {"ssSlideCloseH", SlideCloseH, 0, 0}, {"ssSlideCloseV", SlideCloseV, 0, 1},
    {"ssSlideCloseCorners", SlideCloseCorners, 0, 0},
};

struct SlideTransition : CommandTransition {
    SlideShape shape = SlideSide;
    std::int32_t reverse = 0, vertical = 0;
    std::int32_t cw = 0, ch = 0;       // the larger of client and picture
    std::int32_t ox = 0, oy = 0;       // the picture's place in the window
    std::int32_t sw = 0, sh = 0;       // slot 0
    std::int32_t placeX = 0, placeY = 0;  // the new picture's place in slot 0
    std::int32_t descriptor[kDescWords] = {};
    std::int32_t* ease = nullptr;      // n + 1 eased positions
    std::int32_t n = 0;
    std::int32_t oldKept = 0;          // slot 1 holds the old picture
    std::int32_t k = 0;                // double slides: near margin - far margin (0 or -1)
    std::int32_t m1x = 0, m2x = 0, m1y = 0, m2y = 0;  // closing slides: the halves of cw and ch
    CopyList copies;
};

SlideTransition* Slide(Transition* t) { return static_cast<SlideTransition*>(t); }

// Copies of slot 0 to the window over the window rows [y0, y1), band by band;
// row y shows slot row y + rowShift, column x (of [x0, x1)) slot column x +
// columnShift.
void CopyBands(SlideTransition* t, std::int32_t x0, std::int32_t x1, std::int32_t columnShift, std::int32_t y0,
               std::int32_t y1, std::int32_t rowShift) {
    if (x0 >= x1) return;
    ForBands(y0, y1, TransCmdBandHeight(t), [&](std::int32_t y, std::int32_t y2) {
        t->copies.Copy(0, RECT{x0, y, x1, y2}, RECT{x0 + columnShift, y + rowShift, x1 + columnShift, y2 + rowShift});
    });
}

void CopiesSide(SlideTransition* t, std::int32_t p) {
    const std::int32_t W = t->width, H = t->height;
    if (!t->vertical) {
        if (!t->reverse) CopyBands(t, 0, p, t->sw - p, t->oy, t->oy + H, -t->oy);
        else CopyBands(t, t->cw - p, t->cw, p - t->cw, t->oy, t->oy + H, -t->oy);
    } else {
        if (!t->reverse) CopyBands(t, t->ox, t->ox + W, -t->ox, 0, p, t->sh - p);
        else CopyBands(t, t->ox, t->ox + W, -t->ox, t->ch - p, t->ch, p - t->ch);
    }
}

void CopiesDoubleHorizontal(SlideTransition* t, std::int32_t p) {
    const std::int32_t W = t->width, H = t->height, ox = t->ox, oy = t->oy, cw = t->cw;
    const std::int32_t a = p + t->k;
    // Halves: slot rows [first, end) at the window rows [oy + first, oy + end).
    const std::int32_t halves[2][2] = {{0, H >> 1}, {H >> 1, H}};
    for (int half = 0; half < 2; ++half) {
        const std::int32_t first = halves[half][0], end = halves[half][1];
        if (first >= end) continue;
        const bool fromLeft = (half == 0) == (t->reverse == 0);
        if (fromLeft) CopyBands(t, 0, a, W + ox - a, oy + first, oy + end, -oy);
        else CopyBands(t, cw - p, cw, ox + p - cw, oy + first, oy + end, -oy);
    }
}

void CopiesDoubleVertical(SlideTransition* t, std::int32_t p) {
    const std::int32_t W = t->width, H = t->height, ox = t->ox, oy = t->oy, ch = t->ch;
    const std::int32_t a = p + t->k, b = TransCmdBandHeight(t);
    // The half entering from the top: the left one for reverse 0.
    const std::int32_t mid = ox + (W >> 1);
    const std::int32_t topX0 = t->reverse ? mid : ox, topX1 = t->reverse ? ox + W : mid;
    const std::int32_t bottomX0 = t->reverse ? ox : mid, bottomX1 = t->reverse ? mid : ox + W;
    auto top = [&](std::int32_t y) {
        if (topX0 < topX1)
            t->copies.Copy(0, RECT{topX0, y, topX1, std::min(y + b, a)},
                           RECT{topX0 - ox, H + oy - a + y, topX1 - ox, H + oy - a + std::min(y + b, a)});
    };
    auto bottom = [&](std::int32_t y) {
        const std::int32_t s = oy + y - (ch - p);
        if (bottomX0 < bottomX1)
            t->copies.Copy(0, RECT{bottomX0, y, bottomX1, std::min(y + b, ch)},
                           RECT{bottomX0 - ox, s, bottomX1 - ox, s + std::min(y + b, ch) - y});
    };
    // The top half's bands above the bottom half's range, then one of each in
    // turn, then the rest of the bottom half.
    std::int32_t yt = 0, yb = ch - p;
    for (; yt < a && yt < ch - p; yt += b) top(yt);
    for (; yt < a && yb < ch; yt += b, yb += b) {
        top(yt);
        bottom(yb);
    }
    for (; yt < a; yt += b) top(yt);
    for (; yb < ch; yb += b) bottom(yb);
}

// The displacements of a slide towards a corner of extents (ex, ey) at p.
void CornerSteps(std::int32_t p, std::int32_t ex, std::int32_t ey, std::int32_t* px, std::int32_t* py) {
    if (ex < ey) {
        *px = std::int32_t(std::int64_t(p) * ex / ey);
        *py = p;
    } else {
        *px = p;
        *py = std::int32_t(std::int64_t(p) * ey / ex);
    }
}

void CopiesCorner(SlideTransition* t, std::int32_t p) {
    std::int32_t px, py;
    CornerSteps(p, t->sw, t->sh, &px, &py);
    const std::int32_t x0 = t->reverse ? t->cw - px : 0, shiftX = t->reverse ? px - t->cw : t->sw - px;
    if (!t->vertical) CopyBands(t, x0, x0 + px, shiftX, 0, py, t->sh - py);
    else CopyBands(t, x0, x0 + px, shiftX, t->ch - py, t->ch, py - t->ch);
}

void CopiesCloseH(SlideTransition* t, std::int32_t p) {
    const std::int32_t m1 = t->m1x, d = p + t->m2x - m1, cw = t->cw;
    ForBands(t->oy, t->oy + t->height, TransCmdBandHeight(t), [&](std::int32_t y, std::int32_t y2) {
        const std::int32_t s = y - t->oy, s2 = y2 - t->oy;
        if (p > 0) t->copies.Copy(0, RECT{0, y, p, y2}, RECT{m1 - p, s, m1, s2});
        if (d > 0) t->copies.Copy(0, RECT{cw - d, y, cw, y2}, RECT{m1, s, m1 + d, s2});
    });
}

void CopiesCloseV(SlideTransition* t, std::int32_t p) {
    const std::int32_t m1 = t->m1y, d = p + t->m2y - m1, ch = t->ch;
    const std::int32_t x0 = t->ox, x1 = t->ox + t->width;
    if (p > 0) CopyBands(t, x0, x1, -t->ox, 0, p, m1 - p);
    if (d > 0) CopyBands(t, x0, x1, -t->ox, ch - d, ch, m1 - (ch - d));
}

void CopiesCloseCorners(SlideTransition* t, std::int32_t p) {
    std::int32_t px, py;
    CornerSteps(p, t->m1x, t->m1y, &px, &py);
    const std::int32_t fx = px + t->m2x - t->m1x, fy = py + t->m2y - t->m1y, cw = t->cw, ch = t->ch;
    auto rows = [&](std::int32_t y0, std::int32_t y1, std::int32_t shift) {
        ForBands(y0, y1, TransCmdBandHeight(t), [&](std::int32_t y, std::int32_t y2) {
            if (px > 0) t->copies.Copy(0, RECT{0, y, px, y2}, RECT{t->m1x - px, y + shift, t->m1x, y2 + shift});
            if (fx > 0) t->copies.Copy(0, RECT{cw - fx, y, cw, y2}, RECT{t->m1x, y + shift, t->m1x + fx, y2 + shift});
        });
    };
    rows(0, py, t->m1y - py);
    if (fy > 0) rows(ch - fy, ch, t->m1y - (ch - fy));
}

void BuildCopies(SlideTransition* t, std::int32_t position) {
    const std::int32_t p = t->ease[std::clamp(position, 0, t->n)];
    t->copies.Clear();
    switch (t->shape) {
        case SlideSide: CopiesSide(t, p); break;
        case SlideDouble:
            if (t->vertical) CopiesDoubleVertical(t, p);
            else CopiesDoubleHorizontal(t, p);
            break;
        case SlideCorner: CopiesCorner(t, p); break;
        case SlideCloseH: CopiesCloseH(t, p); break;
        case SlideCloseV: CopiesCloseV(t, p); break;
        case SlideCloseCorners: CopiesCloseCorners(t, p); break;
    }
}

// Slot 0's size, the new picture's place in it and n, by class.
void Measure(SlideTransition* t) {
    const std::int32_t W = t->width, H = t->height, cw = t->cw, ch = t->ch, ox = t->ox, oy = t->oy;
    t->m1x = (cw + 1) >> 1, t->m2x = cw - t->m1x;
    t->m1y = (ch + 1) >> 1, t->m2y = ch - t->m1y;
    switch (t->shape) {
        case SlideSide:
            t->sw = t->vertical ? W : t->reverse ? cw - ox : W + ox;
            t->sh = !t->vertical ? H : t->reverse ? ch - oy : H + oy;
            t->placeX = t->vertical || t->reverse ? 0 : ox;
            t->placeY = !t->vertical || t->reverse ? 0 : oy;
            t->n = t->vertical ? t->sh : t->sw;
            break;
        case SlideDouble: {
            const std::int32_t f = t->vertical ? oy : ox;
            const std::int32_t h = t->vertical ? ch - oy - H : cw - ox - W;
            t->sw = t->vertical ? W : cw;
            t->sh = t->vertical ? ch : H;
            t->placeX = t->vertical ? 0 : ox;
            t->placeY = t->vertical ? oy : 0;
            t->k = f - h;
            t->n = (t->vertical ? H : W) + std::max(f, h);
            break;
        }
        case SlideCorner:
            t->sw = t->reverse ? cw - ox : W + ox;
            t->sh = t->vertical ? ch - oy : H + oy;
            t->placeX = t->reverse ? 0 : ox;
            t->placeY = t->vertical ? 0 : oy;
            t->n = std::max(t->sw, t->sh);
            break;
        case SlideCloseH:
            t->sw = cw, t->sh = H, t->placeX = ox, t->placeY = 0, t->n = t->m1x;
            break;
        case SlideCloseV:
            t->sw = W, t->sh = ch, t->placeX = 0, t->placeY = oy, t->n = t->m1y;
            break;
        case SlideCloseCorners:
            t->sw = cw, t->sh = ch, t->placeX = ox, t->placeY = oy, t->n = std::max(t->m1x, t->m1y);
            break;
    }
}

std::int32_t SlideBuild(Transition* transition) {
    SlideTransition* t = Slide(transition);
    t->cw = std::max(t->display->clientWidth, t->width);
    t->ch = std::max(t->display->clientHeight, t->height);
    t->ox = (t->cw - t->width) >> 1;
    t->oy = (t->ch - t->height) >> 1;
    Measure(t);
    t->descriptor[DescDuration] = 2000;
    t->descriptor[DescSteps] = t->n;
    t->descriptor[DescClassWord2] = 0;
    t->descriptor[DescReverseOdd] = 0;
    t->descriptor[DescClassWord4] = 1;
    t->descriptor[DescPassMode] = 1;
    t->descriptor[DescExtraSteps] = 0;
    const bool closing = t->shape == SlideCloseH || t->shape == SlideCloseV || t->shape == SlideCloseCorners;
    t->ease = closing ? EaseBuildIn(t->n, &EaseCubic) : EaseBuild(t->n, &EaseCubic);
    if (!t->ease) return 1;
    // At most two copies a band of two row ranges.
    if (!t->copies.Reserve(t->ch, TransCmdBandHeight(t), 2, 2, 8)) return 1;
    DrawCommand build[2];
    CmdMakeAlloc(&build[0], 0, t->sw, t->sh);
    CmdMakeFrame(&build[1], 0, t->to, RECT{t->placeX, t->placeY, t->placeX + t->width, t->placeY + t->height},
                 RECT{0, 0, t->width, t->height});
    if (const std::int32_t r = TransCmdRun(t, CommandList{2, build})) return r;
    t->oldKept = TransCmdLoadFrame(t, t->from, t->width, t->height, 1) == 0 ? 1 : 0;
    return 0;
}

std::int32_t SlideCommandsAt(Transition* transition, std::int32_t position, CommandList* list) {
    SlideTransition* t = Slide(transition);
    BuildCopies(t, position);
    *list = t->copies.List();
    return 1;
}

std::int32_t SlideFinalCommands(Transition* transition, std::int32_t position) {
    SlideTransition* t = Slide(transition);
    TransCmdBlackOut(t, 0, 0, 0, 0);
    if (t->oldKept) {
        DrawCommand old;
        CmdMakeCopy(&old, 1, RECT{t->ox, t->oy, t->ox + t->width, t->oy + t->height}, RECT{0, 0, t->width, t->height});
        TransCmdExec(t, old);
    }
    BuildCopies(t, position);
    return TransCmdRun(t, t->copies.List());
}

void SlideRelease(Transition* transition) {
    SlideTransition* t = Slide(transition);
    TransCmdFreeSlots(t, 2);
    EaseFree(t->ease);
    t->ease = nullptr;
    t->copies.Release();
}

void SlideDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy_n(Slide(transition)->descriptor, kDescWords, descriptor);
}

template <int K>
const char* SlideName(std::int32_t, std::int32_t) {
    return UtilGetText(kKinds[K].name);
}

template <int K>
Transition* SlideCreate(std::int32_t direction, std::int32_t variant);

template <int K>
constexpr CommandClass SlideClass() {
    return CommandClass{{&SlideName<K>, 1, &SlideCreate<K>, &TransCmdDelete<SlideTransition>, &TransCmdBegin,
                         &TransCmdEnd, &SlideDescribe, &TransCmdDrawSlot, &TransCmdConfigure, nullptr,
                         &TransCmdFinish, nullptr},
                        &SlideCommandsAt,
                        &SlideFinalCommands,
                        &SlideBuild,
                        &SlideRelease};
}

}  // namespace

const CommandClass kSsSlideLRClass = SlideClass<SlideLR>();
const CommandClass kSsSlideRLClass = SlideClass<SlideRL>();
const CommandClass kSsSlideTBClass = SlideClass<SlideTB>();
const CommandClass kSsSlideBTClass = SlideClass<SlideBT>();
const CommandClass kSsDSlideLRClass = SlideClass<DSlideLR>();
const CommandClass kSsDSlideRLClass = SlideClass<DSlideRL>();
const CommandClass kSsDSlideTBClass = SlideClass<DSlideTB>();
const CommandClass kSsDSlideBTClass = SlideClass<DSlideBT>();
const CommandClass kSsSlideLTClass = SlideClass<SlideLT>();
const CommandClass kSsSlideRTClass = SlideClass<SlideRT>();
const CommandClass kSsSlideLBClass = SlideClass<SlideLB>();
const CommandClass kSsSlideRBClass = SlideClass<SlideRB>();
const CommandClass kSsSlideCloseHClass = SlideClass<CloseH>();
const CommandClass kSsSlideCloseVClass = SlideClass<CloseV>();
const CommandClass kSsSlideCloseCornersClass = SlideClass<CloseCorners>();

namespace {

const CommandClass* const kClasses[] = {
    &kSsSlideLRClass,  &kSsSlideRLClass,  &kSsSlideTBClass,     &kSsSlideBTClass,     &kSsDSlideLRClass,
    &kSsDSlideRLClass, &kSsDSlideTBClass, &kSsDSlideBTClass,    &kSsSlideLTClass,     &kSsSlideRTClass,
    &kSsSlideLBClass,  &kSsSlideRBClass,  &kSsSlideCloseHClass, &kSsSlideCloseVClass, &kSsSlideCloseCornersClass,
};

template <int K>
Transition* SlideCreate(std::int32_t direction, std::int32_t variant) {
    Transition* t = TransCmdNew<SlideTransition>(kClasses[K]);
    if (!t) return nullptr;
    SlideTransition* s = Slide(t);
    s->shape = kKinds[K].shape;
    s->reverse = kKinds[K].reverse;
    s->vertical = kKinds[K].vertical;
    // The corner closing keeps Create's direction and variant, without effect
    // in a class of one pass.
    if (K == CloseCorners) {
        s->descriptor[DescDirection] = direction;
        s->descriptor[DescTwoPass] = variant == 2 ? 1 : 0;
    }
    return t;
}

}  // namespace
