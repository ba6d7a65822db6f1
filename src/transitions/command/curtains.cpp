#include "transitions/command/curtains.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/util.h"
#include "transitions/base/ease.h"

namespace {

BarsTransition* Bars(Transition* t) { return static_cast<BarsTransition*>(t); }
CurtainTransition* Curtain(Transition* t) { return static_cast<CurtainTransition*>(t); }

// Slot size and the picture's place in it, as every surface class sets them.
void PlaceInSlot(BarsTransition* t) {
    const DisplayContext* d = t->display;
    t->slotWidth = std::max(d->clientWidth, t->width);
    t->slotHeight = std::max(d->clientHeight, t->height);
    t->originX = (t->slotWidth - t->width) >> 1;
    t->originY = (t->slotHeight - t->height) >> 1;
}

void SetDescriptor(BarsTransition* t, std::int32_t steps) {
    t->descriptor[DescDuration] = 2000;
    t->descriptor[DescSteps] = steps;
    t->descriptor[DescClassWord2] = 0;
    t->descriptor[DescReverseOdd] = 0;
    t->descriptor[DescClassWord4] = 1;
    t->descriptor[DescPassMode] = 1;
    t->descriptor[DescExtraSteps] = 0;
}

// The bar table of nb = (H + k - 1) / k bars of height k (bar i covers the
// picture rows [i H / nb, (i + 1) H / nb) and starts at position i k) and
// the command storage of count commands a bar. False when memory runs out.
bool MakeBars(BarsTransition* t, std::int32_t k, std::int32_t commandsPerBar) {
    t->barHeight = k;
    t->barCount = (t->height + k - 1) / k;
    const std::int32_t nb = t->barCount;
    t->bars = new (std::nothrow) BarEntry[std::size_t(nb)];
    t->commands = new (std::nothrow) DrawCommand[std::size_t(nb) * std::size_t(commandsPerBar)];
    if (!t->bars || !t->commands) return false;
    for (std::int32_t i = 0; i < nb; ++i)
        t->bars[i] = {std::int32_t(std::int64_t(i) * t->height / nb), std::int32_t(std::int64_t(i + 1) * t->height / nb),
                      i * k};
    return true;
}

void FreeBars(BarsTransition* t) {
    TransCmdFreeSlots(t, 2);
    delete[] t->bars;
    delete[] t->commands;
    t->bars = nullptr;
    t->commands = nullptr;
}

// The height of the curtains' and the thin interleaved bars: a 160th of the
// client height, at least 5 rows on a window of 230 rows or more and at least
// 2 on a smaller one; 1 without a window.
std::int32_t ScreenBarHeight(const DisplayContext* d) {
    if (d->windowless) return 1;
    const std::int32_t h = d->clientHeight;
    return std::max(h >= 230 ? 5 : 2, h / 160);
}

// A copy of the bar's rows of slot 0 between columns, placed at a window
// column.
void CopyBar(const BarsTransition* t, const BarEntry& bar, std::int32_t slotLeft, std::int32_t slotRight,
             std::int32_t windowLeft, DrawCommand* out) {
    const LONG oy = t->originY;
    CmdMakeCopy(out, 0, RECT{windowLeft, oy + bar.top, windowLeft + slotRight - slotLeft, oy + bar.bottom},
                RECT{slotLeft, bar.top, slotRight, bar.bottom});
}

// The copy list of the curtains and interleaved bars at position p.
CommandList CurtainList(CurtainTransition* t, std::int32_t p) {
    CommandList list{0, t->commands};
    const std::int32_t cw = t->slotWidth;
    for (std::int32_t i = 0; i < t->barCount; ++i) {
        const BarEntry& bar = t->bars[i];
        const std::int32_t q = p - bar.start;
        if (q < 0) continue;
        // The eased offsets never pass the travel, so every copy takes the
        // bar's leading part of the slot up to its whole travel.
        DrawCommand* out = &t->commands[list.count];
        if (!t->interleaved) {
            // Every started bar is copied, also while it has not moved yet.
            const std::int32_t d = t->travel, x = t->ease[std::min(q, d)];
            if (t->parameter == 0)
                CopyBar(t, bar, d - x, d, 0, out);
            else
                CopyBar(t, bar, 0, x, cw - x, out);
        } else if (i % 2 == 0) {
            const std::int32_t l = t->ease[std::min(q, t->travel)], o = t->originX + t->width;
            if (l == 0) continue;
            CopyBar(t, bar, o - l, o, 0, out);
        } else {
            const std::int32_t r = t->easeRight[std::min(q, t->travelRight)];
            if (r == 0) continue;
            CopyBar(t, bar, t->originX, std::min(t->originX + r, cw), cw - r, out);
        }
        ++list.count;
    }
    return list;
}

std::int32_t CurtainBuild(Transition* transition) {
    CurtainTransition* t = Curtain(transition);
    PlaceInSlot(t);
    const std::int32_t w = t->width, h = t->height, cw = t->slotWidth, ox = t->originX;
    std::int32_t slotWidth = cw, pictureX = ox;
    if (t->interleaved) {
        t->travel = ox + w;
        t->travelRight = cw - ox;
    } else {
        const std::int32_t lead = t->parameter == 0 ? ox : cw - ox - w;
        t->travel = w + lead;
        slotWidth = t->travel;
        pictureX = t->parameter == 0 ? lead : 0;
    }
    DrawCommand prepare[2];
    CmdMakeAlloc(&prepare[0], 0, slotWidth, h);
    CmdMakeFrame(&prepare[1], 0, t->to, RECT{pictureX, 0, pictureX + w, h}, RECT{0, 0, w, h});
    if (const std::int32_t r = TransCmdRun(t, CommandList{2, prepare})) return r;
    // A window narrower than 25 pixels would give the wide bars no height:
    // they are at least one row high.
    const std::int32_t k = t->parameter >= 0 ? ScreenBarHeight(t->display)
                                             : std::max(1, -(t->display->clientWidth / t->parameter));
    if (!MakeBars(t, k, 1)) return 1;
    t->ease = EaseBuild(t->travel, &EaseSquare);
    if (!t->ease) return 1;
    if (t->interleaved) {
        t->easeRight = EaseBuild(t->travelRight, &EaseSquare);
        if (!t->easeRight) return 1;
    }
    const std::int32_t reach = t->interleaved ? std::max(t->travel, t->travelRight) : t->travel;
    SetDescriptor(t, reach + (t->barCount - 1) * k);
    t->oldKept = TransCmdLoadFrame(t, t->from, w, h, 1) == 0;
    return 0;
}

void CurtainRelease(Transition* transition) {
    CurtainTransition* t = Curtain(transition);
    FreeBars(t);
    EaseFree(t->ease);
    EaseFree(t->easeRight);
    t->ease = nullptr;
    t->easeRight = nullptr;
}

std::int32_t CurtainCommandsAt(Transition* transition, std::int32_t position, CommandList* list) {
    *list = CurtainList(Curtain(transition), position);
    return 1;
}

// The whole client area black, the old picture at its place, then the bars.
std::int32_t CurtainFinalCommands(Transition* transition, std::int32_t position) {
    CurtainTransition* t = Curtain(transition);
    TransCmdBlackOut(t, 0, 0, 0, 0);
    if (t->oldKept) {
        DrawCommand old;
        CmdMakeCopy(&old, 1, RECT{t->originX, t->originY, t->originX + t->width, t->originY + t->height},
                    RECT{0, 0, t->width, t->height});
        TransCmdExec(t, old);
    }
    return TransCmdRun(t, CurtainList(t, position));
}

// Falling bars: every bar falls from above the window with gravity, scaled
// so that it falls the height H + oy in half a second; the bottom bar starts
// first and each bar above it a delay later, so that the top bar lands at the
// end of the run. Positions 0 to 1000 span the run's default duration.
CommandList FallingList(BarsTransition* t, std::int32_t p) {
    CommandList list{0, t->commands};
    const double total = t->descriptor[DescDuration] / 1000.0;
    const double time = p / 1000.0 * total;
    const double delay = (total - 0.5) / t->barCount;
    const double scale = (t->height + t->originY) * 40.0 / 49.0;
    const LONG left = t->originX, right = t->originX + t->width;
    std::int32_t mark = 0;
    for (std::int32_t i = 0; i < t->barCount; ++i) {
        const BarEntry& bar = t->bars[i];
        const double start = (t->barCount - 1 - i) * delay;
        if (time < start) continue;
        const double fall = std::floor(4.9 * scale * (time - start) * (time - start));
        const std::int32_t rest = t->originY + bar.bottom;
        const std::int32_t v = fall < rest ? std::int32_t(fall) : rest;
        const std::int32_t w = std::max(0, v - (bar.bottom - bar.top));
        const std::int32_t b = v - w;
        if (w > mark)
            CmdMakeCopy(&t->commands[list.count++], 1, RECT{left, mark, right, w}, RECT{0, mark, t->width, w});
        if (b > 0) {
            CmdMakeCopy(&t->commands[list.count++], 0, RECT{left, w, right, v},
                        RECT{0, bar.bottom - b, t->width, bar.bottom});
            mark = v;
        }
    }
    return list;
}

// Falling bars' bar height: a 35th of the client height, at least 5 rows on a
// window of 230 rows or more, else at least 2.
std::int32_t FallingBarHeight(const DisplayContext* d) {
    const std::int32_t h = d->clientHeight;
    return std::max(h >= 230 ? 5 : 2, h / 35);
}

std::int32_t FallingBuild(Transition* transition) {
    BarsTransition* t = Bars(transition);
    PlaceInSlot(t);
    SetDescriptor(t, 1000);
    const std::int32_t w = t->width, h = t->height, oy = t->originY;
    DrawCommand prepare[4];
    CmdMakeAlloc(&prepare[0], 0, w, h);
    CmdMakeFrame(&prepare[1], 0, t->to, RECT{0, 0, w, h}, RECT{0, 0, w, h});
    CmdMakeAlloc(&prepare[2], 1, w, oy + h);
    CmdMakeFrame(&prepare[3], 1, t->from, RECT{0, oy, w, oy + h}, RECT{0, 0, w, h});
    if (const std::int32_t r = TransCmdRun(t, CommandList{4, prepare})) return r;
    return MakeBars(t, FallingBarHeight(t->display), 2) ? 0 : 1;
}

std::int32_t FallingCommandsAt(Transition* transition, std::int32_t position, CommandList* list) {
    *list = FallingList(Bars(transition), position);
    return 1;
}

std::int32_t FallingFinalCommands(Transition* transition, std::int32_t position) {
    BarsTransition* t = Bars(transition);
    const std::int32_t r = TransCmdRun(t, FallingList(t, position));
    TransCmdBlackOut(t, t->originX, t->originY, t->originX + t->width, t->originY + t->height);
    return r;
}

void FallingRelease(Transition* transition) { FreeBars(Bars(transition)); }

void BarsDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy_n(Bars(transition)->descriptor, kDescWords, descriptor);
}

void BarsReset(Transition*) {}

template <class T>
void BarsDestroy(Transition* transition) {
    TransCmdDelete<T>(transition);
}

template <const CommandClass& Cls, std::int32_t Parameter, std::int32_t Interleaved>
Transition* CurtainCreate(std::int32_t, std::int32_t) {
    Transition* transition = TransCmdNew<CurtainTransition>(&Cls);
    if (transition) {
        Curtain(transition)->parameter = Parameter;
        Curtain(transition)->interleaved = Interleaved;
    }
    return transition;
}

// The falling bars keep Create's direction and variant in the descriptor,
// where nothing reads them.
Transition* FallingCreate(std::int32_t direction, std::int32_t variant) {
    Transition* transition = TransCmdNew<BarsTransition>(&kSsFallingBarsClass);
    if (transition) {
        Bars(transition)->descriptor[DescDirection] = direction;
        Bars(transition)->descriptor[DescTwoPass] = variant == 2 ? 1 : 0;
    }
    return transition;
}

const char* CurtainLRName(std::int32_t, std::int32_t) { return UtilGetText("ssCurtainLR"); }
const char* CurtainRLName(std::int32_t, std::int32_t) { return UtilGetText("ssCurtainRL"); }
const char* IntBarsSName(std::int32_t, std::int32_t) { return UtilGetText("ssIntBarsS"); }
const char* IntBarsBName(std::int32_t, std::int32_t) { return UtilGetText("ssIntBarsB"); }
const char* FallingBarsName(std::int32_t, std::int32_t) { return UtilGetText("ssFallingBars"); }

constexpr CommandClass CurtainClass(const char* (*name)(std::int32_t, std::int32_t),
                                    Transition* (*create)(std::int32_t, std::int32_t)) {
    return {{name, 1, create, &BarsDestroy<CurtainTransition>, &TransCmdBegin, &TransCmdEnd, &BarsDescribe,
             &TransCmdDrawSlot, &TransCmdConfigure, nullptr, &TransCmdFinish, &BarsReset},
            &CurtainCommandsAt, &CurtainFinalCommands, &CurtainBuild, &CurtainRelease};
}

}  // namespace

const CommandClass kSsCurtainLRClass = CurtainClass(&CurtainLRName, &CurtainCreate<kSsCurtainLRClass, 0, 0>);
const CommandClass kSsCurtainRLClass = CurtainClass(&CurtainRLName, &CurtainCreate<kSsCurtainRLClass, 1, 0>);
const CommandClass kSsIntBarsSClass = CurtainClass(&IntBarsSName, &CurtainCreate<kSsIntBarsSClass, 5, 1>);
const CommandClass kSsIntBarsBClass = CurtainClass(&IntBarsBName, &CurtainCreate<kSsIntBarsBClass, -25, 1>);
const CommandClass kSsFallingBarsClass = {
    {&FallingBarsName, 1, &FallingCreate, &BarsDestroy<BarsTransition>, &TransCmdBegin, &TransCmdEnd, &BarsDescribe,
     &TransCmdDrawSlot, &TransCmdConfigure, nullptr, &TransCmdFinish, &BarsReset},
    &FallingCommandsAt, &FallingFinalCommands, &FallingBuild, &FallingRelease};
