#include "transitions/span/span_fades.h"

#include <algorithm>
#include <vector>

#include "display/devices/frame.h"
#include "platform/util.h"
#include "transitions/base/engine.h"
#include "transitions/span/span_build.h"
#include "transitions/span/span_class.h"

const std::uint32_t kDissolveTaps[33] = {
    0,         0,          0x3,       0x6,       0xC,       0x14,      0x30,      0x60,      0xB8,
    0x110,     0x240,      0x500,     0xCA0,     0x1B00,    0x3500,    0x6000,    0xB400,    0x12000,
    0x20400,   0x72000,    0x90000,   0x140000,  0x300000,  0xD80000,  0xD80000,  0x1200000, 0x3880000,
    0x7200000, 0x9000000,  0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

std::int32_t TransBitLength(std::uint32_t v) {
    std::int32_t bits = 0;
    for (; v; v >>= 1) ++bits;
    return bits;
}

DissolveRegister DissolveStart(std::int32_t gw, std::int32_t gh) {
    DissolveRegister r;
    r.gw = gw;
    r.gh = gh;
    r.columnBits = TransBitLength(static_cast<std::uint32_t>(gw));
    const std::int32_t k = r.columnBits + TransBitLength(static_cast<std::uint32_t>(gh));
    r.mask = k <= 32 ? kDissolveTaps[k] : 0;
    return r;
}

bool DissolveStep(DissolveRegister* r) {
    r->state = (r->state & 1) ? (r->state >> 1) ^ r->mask : r->state >> 1;
    return r->state == 1;
}

bool DissolveCell(const DissolveRegister& r, std::int32_t* column, std::int32_t* row) {
    *column = static_cast<std::int32_t>(r.state & ((1u << r.columnBits) - 1));
    *row = static_cast<std::int32_t>(r.state >> r.columnBits);
    return *column < r.gw && *row < r.gh;
}

namespace {

// Register widths the mask table covers; each of its masks from 2 bits on
// visits every state (23 bits run the 24-bit sequence).
constexpr std::int32_t kDissolveMaxBits = 32;

struct NoneTransition : SpanTransition {
    std::int32_t cutPending = 0;
};

SpanTransition* Span(Transition* t) { return static_cast<SpanTransition*>(t); }

// ssNone ----------------------------------------------------------------

const char* NoneName(std::int32_t, std::int32_t) { return UtilGetText("ssNone"); }
Transition* NoneCreate(std::int32_t direction, std::int32_t variant) {
    Transition* t = SpanCreate<NoneTransition>(&kSsNoneClass, direction, variant, 0, 1);
    if (t) static_cast<NoneTransition*>(t)->cutPending = 1;
    return t;
}
std::int32_t NoneBuild(Transition* transition) {
    SpanSetDescriptor(Span(transition), {1, 1, 0, 0, 1, 1, 0});
    return 0;
}
std::int32_t NoneElementsAt(Transition* transition, std::int32_t, StepRunList*** list, std::int32_t* count) {
    auto* t = static_cast<NoneTransition*>(transition);
    if (t->cutPending) {
        EngShowFrame(t->to, t->display, 1, 1);
        t->cutPending = 0;
    }
    *list = nullptr;
    *count = 0;
    return 1;
}
// Finish holds the display locked already: the new frame goes straight into
// the locked memory instead of through a second lock.
std::int32_t NoneFinalElements(Transition* transition, std::int32_t, StepRunList*** list, std::int32_t* count) {
    SpanTransition* t = Span(transition);
    EngCopyFrameLocked(t->to, t->display, &t->lockList);
    *list = nullptr;
    *count = 0;
    return 1;
}

// ssDissolve -------------------------------------------------------------

const char* DissolveName(std::int32_t, std::int32_t variant) {
    return UtilGetText(variant == 2 ? "ssDissolve2" : "ssDissolve");
}
Transition* DissolveCreate(std::int32_t direction, std::int32_t variant) {
    return SpanCreate<SpanTransition>(&kSsDissolveClass, direction, variant, 1, 0);
}

std::int32_t DissolveBuild(Transition* transition) {
    SpanTransition* t = Span(transition);
    SpanSetDescriptor(t, {2000, 256, 0, 0, 2, 2, 0});
    const std::int32_t w = t->width, h = t->height;
    DissolveRegister reg = DissolveStart(w, h);
    // An empty picture, or one wider than the table's registers, is left to
    // another transition.
    if (w < 1 || h < 1 || TransBitLength(w) + TransBitLength(h) > kDissolveMaxBits) return 1;
    const std::int64_t total = static_cast<std::int64_t>(w) * h;
    const std::int64_t q = total >> 8;
    std::vector<StepRunList*> built;
    std::vector<std::pair<std::int32_t, std::int32_t>> pixels;
    // Once the register is back at 1 every pixel has been given out; later
    // elements (pictures of fewer than 256 pixels) stay empty.
    bool wrapped = false;
    for (std::int32_t i = 0; i < 256; ++i) {
        const std::int64_t quota = i < 255 ? q : total - 255 * q;
        pixels.clear();
        if (!wrapped) {
            std::int64_t taken = 0;
            do {
                std::int32_t x, y;
                if (DissolveCell(reg, &x, &y)) {
                    pixels.emplace_back(x, y);
                    ++taken;
                }
                wrapped = DissolveStep(&reg);
            } while (!wrapped && taken < quota);
            if (wrapped) pixels.emplace_back(0, 0);
        }
        built.push_back(SpanElementOfPixels(pixels, h));
    }
    if (!SpanKeepElements(t, built)) return 1;
    SpanFillPixels(t->elements, t->elementCount, t->from, t->to, h);
    return 0;
}

// ssSquares --------------------------------------------------------------

const char* SquaresName(std::int32_t, std::int32_t variant) {
    return UtilGetText(variant == 2 ? "ssSquares2" : "ssSquares");
}
Transition* SquaresCreate(std::int32_t direction, std::int32_t variant) {
    return SpanCreate<SpanTransition>(&kSsSquaresClass, direction, variant, 1, 0);
}

std::int32_t SquaresBuild(Transition* transition) {
    SpanTransition* t = Span(transition);
    const std::int32_t side = std::max(std::max(t->display->clientWidth, t->display->clientHeight) / 64, 2);
    const std::int32_t gw = (t->width + side - 1) / side, gh = (t->height + side - 1) / side;
    SpanSetDescriptor(t, {2000, gw * gh, 0, 0, 1, 2, 0});
    std::vector<StepRunList*> built;
    built.push_back(SpanBuildRect(0, 0, side, side, t->from, t->to, t->height, 0));
    DissolveRegister reg = DissolveStart(gw, gh);
    // An empty picture has no grid: a register without taps would never
    // come back to 1.
    if (gw > 0 && gh > 0) {
        do {
            std::int32_t column, row;
            if (DissolveCell(reg, &column, &row)) {
                built.push_back(SpanBuildRect(side * column, side * row, side, side, t->from, t->to, t->height, 0));
            }
        } while (!DissolveStep(&reg));
    }
    if (!SpanKeepElements(t, built)) return 1;
    SpanFillPixels(t->elements, t->elementCount, t->from, t->to, t->height);
    return 0;
}

}  // namespace

const SpanClass kSsNoneClass = {
    {&NoneName, 0, &NoneCreate, &SpanDestroy<NoneTransition>, &TransSpanBegin, &TransSpanEnd, &TransSpanDescribe, &TransSpanDraw,
     &TransSpanConfigure, &TransSpanMapPosition, &TransSpanFinish, &TransSpanReset},
    &NoneElementsAt,
    &NoneBuild,
    nullptr,
    &NoneFinalElements,
};

const SpanClass kSsDissolveClass = {
    {&DissolveName, 0, &DissolveCreate, &SpanDestroy<SpanTransition>, &TransSpanBegin, &TransSpanEnd, &TransSpanDescribe,
     &TransSpanDraw, &TransSpanConfigure, &TransSpanMapPosition, &TransSpanFinish, &TransSpanReset},
    &TransSpanStepElements,
    &DissolveBuild,
    nullptr,
    &TransSpanFinalElements,
};

const SpanClass kSsSquaresClass = {
    {&SquaresName, 0, &SquaresCreate, &SpanDestroy<SpanTransition>, &TransSpanBegin, &TransSpanEnd, &TransSpanDescribe,
     &TransSpanDraw, &TransSpanConfigure, &TransSpanMapPosition, &TransSpanFinish, &TransSpanReset},
    &TransSpanStepElements,
    &SquaresBuild,
    nullptr,
    &TransSpanFinalElements,
};
