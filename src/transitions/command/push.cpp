#include "transitions/command/push.h"

#include <algorithm>

#include "platform/util.h"
#include "transitions/base/ease.h"
#include "transitions/command/copy_list.h"

namespace {

struct PushKind {
    const char* name;
    std::int32_t reverse, vertical, split;
};

enum PushIndex { PushLR, PushRL, PushTB, PushBT, SPushLR, SPushRL, SPushTB, SPushBT };

constexpr PushKind kKinds[] = {
    {"ssPushLR", 0, 0, 0},  {"ssPushRL", 1, 0, 0},  {"ssPushTB", 0, 1, 0},  {"ssPushBT", 1, 1, 0},
    {"ssSPushLR", 0, 0, 1}, {"ssSPushRL", 1, 0, 1}, {"ssSPushTB", 0, 1, 1}, {"ssSPushBT", 1, 1, 1},
};

struct PushTransition : CommandTransition {
    std::int32_t reverse = 0, vertical = 0, split = 0;
    std::int32_t cw = 0, ch = 0;       // slot 0: the larger of client and picture
    std::int32_t descriptor[kDescWords] = {};
    CopyList copies;
    std::int32_t* ease = nullptr;      // n + 1 eased positions
    std::int32_t n = 0;
    std::int32_t ox = 0, oy = 0;       // the picture's place in the slot
    std::int32_t drawn = 0;            // eased position the slot holds strips up to
};

PushTransition* Push(Transition* t) { return static_cast<PushTransition*>(t); }

std::int32_t Eased(const PushTransition* t, std::int32_t position) {
    return t->ease[std::clamp(position, 0, t->n)];
}

// The strip of the to-frame that moving from d to p reveals, over the rows
// [y0, y1) (horizontal motion) or the columns [x0, x1) (vertical motion);
// reverse 0 enters at the left or top edge.
std::int32_t PushStrip(const PushTransition* t, std::int32_t reverse, std::int32_t from, std::int32_t to,
                       std::int32_t d, std::int32_t p, DrawCommand* out) {
    const std::int32_t extent = t->vertical ? t->ch : t->cw;
    const std::int32_t a = reverse ? d : extent - p, b = reverse ? p : extent - d;
    const Frame* f = t->to;
    if (t->vertical) return TransCmdStrip(f, from, a, to, b, t->ox, t->oy, t->width, t->height, out);
    return TransCmdStrip(f, a, from, b, to, t->ox, t->oy, t->width, t->height, out);
}

// The copies of the horizontal push of one direction over the window rows
// [y0, y1), band by band from y0.
void CopyRowsHorizontal(PushTransition* t, std::int32_t reverse, std::int32_t p, std::int32_t y0, std::int32_t y1) {
    const std::int32_t cw = t->cw;
    ForBands(y0, y1, TransCmdBandHeight(t), [&](std::int32_t y, std::int32_t y2) {
        if (!reverse) {
            if (p > 0) t->copies.Copy(0, RECT{0, y, p, y2}, RECT{cw - p, y, cw, y2});
            if (p < cw) t->copies.Copy(0, RECT{p, y, cw, y2}, RECT{0, y, cw - p, y2});
        } else {
            if (p < cw) t->copies.Copy(0, RECT{0, y, cw - p, y2}, RECT{p, y, cw, y2});
            if (p > 0) t->copies.Copy(0, RECT{cw - p, y, cw, y2}, RECT{0, y, p, y2});
        }
    });
}

// The bands of the vertical push of one direction over the columns [x0, x1),
// in the push's order: reverse 0 (down) the window rows [0, p), then
// [p, ch); reverse 1 (up) the window rows [0, ch - p), then [ch - p, ch).
// Each band is a window row range and the slot row it starts from.
struct VerticalBands {
    std::int32_t ranges[2][3];         // window first, window end, slot row of the window's first row
    std::int32_t range = 0, y = 0;
};

VerticalBands StartVertical(const PushTransition* t, std::int32_t reverse, std::int32_t p) {
    const std::int32_t ch = t->ch;
    VerticalBands v;
    if (!reverse) {
        v.ranges[0][0] = 0, v.ranges[0][1] = p, v.ranges[0][2] = ch - p;
        v.ranges[1][0] = p, v.ranges[1][1] = ch, v.ranges[1][2] = 0;
    } else {
        v.ranges[0][0] = 0, v.ranges[0][1] = ch - p, v.ranges[0][2] = p;
        v.ranges[1][0] = ch - p, v.ranges[1][1] = ch, v.ranges[1][2] = 0;
    }
    v.y = v.ranges[0][0];
    return v;
}

// Emits the next band over the columns [x0, x1); false when none is left.
bool NextVertical(PushTransition* t, VerticalBands* v, std::int32_t x0, std::int32_t x1) {
    while (v->range < 2 && v->y >= v->ranges[v->range][1]) {
        if (++v->range < 2) v->y = v->ranges[v->range][0];
    }
    if (v->range == 2) return false;
    const std::int32_t* r = v->ranges[v->range];
    const std::int32_t y2 = std::min(v->y + TransCmdBandHeight(t), r[1]);
    const std::int32_t s = r[2] + (v->y - r[0]);
    t->copies.Copy(0, RECT{x0, v->y, x1, y2}, RECT{x0, s, x1, s + (y2 - v->y)});
    v->y = y2;
    return true;
}

// The row (horizontal split pushes) or column (vertical) where the two
// halves of a split push part: the picture's middle, for the strips of the
// new picture and for the copies alike, so no row moves with one half while
// holding the other half's content.
std::int32_t SplitAt(const PushTransition* t) {
    return t->vertical ? t->ox + (t->width >> 1) : t->oy + (t->height >> 1);
}

void BuildCopies(PushTransition* t, std::int32_t p) {
    t->copies.Clear();
    const std::int32_t cw = t->cw, ch = t->ch;
    if (!t->vertical) {
        if (!t->split) {
            CopyRowsHorizontal(t, t->reverse, p, 0, ch);
        } else {
            CopyRowsHorizontal(t, t->reverse, p, 0, SplitAt(t));
            CopyRowsHorizontal(t, 1 - t->reverse, p, SplitAt(t), ch);
        }
        return;
    }
    if (!t->split) {
        VerticalBands v = StartVertical(t, t->reverse, p);
        while (NextVertical(t, &v, 0, cw)) {
        }
        return;
    }
    // The half moving down (reverse 0) and the half moving up, interleaved.
    const std::int32_t mid = SplitAt(t);
    const bool leftDown = t->reverse == 0;
    VerticalBands down = StartVertical(t, 0, p), up = StartVertical(t, 1, p);
    const std::int32_t downX0 = leftDown ? 0 : mid, downX1 = leftDown ? mid : cw;
    const std::int32_t upX0 = leftDown ? mid : 0, upX1 = leftDown ? cw : mid;
    bool more = true;
    while (more) {
        const bool a = NextVertical(t, &down, downX0, downX1);
        const bool b = NextVertical(t, &up, upX0, upX1);
        more = a || b;
    }
}

std::int32_t PushBuild(Transition* transition) {
    PushTransition* t = Push(transition);
    t->cw = std::max(t->display->clientWidth, t->width);
    t->ch = std::max(t->display->clientHeight, t->height);
    t->n = t->vertical ? t->ch : t->cw;
    std::fill_n(t->descriptor, kDescWords, 0);
    t->descriptor[DescDuration] = 2000;
    t->descriptor[DescSteps] = t->n;
    t->descriptor[DescClassWord4] = 1;
    t->descriptor[DescPassMode] = 1;
    t->ease = EaseBuild(t->n, &EaseCubic);
    if (!t->ease) return 1;
    // Two copies a band (horizontal) or one a band of each range, for each half.
    if (!t->copies.Reserve(t->ch, TransCmdBandHeight(t), 2, t->split ? 2 : 1, 4)) return 1;
    t->ox = (t->cw - t->width) >> 1;
    t->oy = (t->ch - t->height) >> 1;
    DrawCommand build[2];
    CmdMakeAlloc(&build[0], 0, t->cw, t->ch);
    CmdMakeFrame(&build[1], 0, t->from, RECT{t->ox, t->oy, t->ox + t->width, t->oy + t->height},
                 RECT{0, 0, t->width, t->height});
    t->drawn = 0;
    return TransCmdRun(t, CommandList{2, build});
}

std::int32_t PushCommandsAt(Transition* transition, std::int32_t position, CommandList* list) {
    PushTransition* t = Push(transition);
    const std::int32_t p = Eased(t, position), d = t->drawn;
    if (p > d) {
        DrawCommand strips[10];
        std::int32_t count = 0;
        const std::int32_t first = t->vertical ? t->ox : t->oy;
        const std::int32_t size = t->vertical ? t->width : t->height;
        if (!t->split) {
            count = PushStrip(t, t->reverse, first, first + size, d, p, strips);
        } else {
            const std::int32_t mid = SplitAt(t);
            count = PushStrip(t, t->reverse, first, mid, d, p, strips);
            count += PushStrip(t, 1 - t->reverse, mid, first + size, d, p, strips + count);
        }
        TransCmdRun(t, CommandList{count, strips});
        t->drawn = p;
    }
    BuildCopies(t, p);
    *list = t->copies.List();
    return 1;
}

std::int32_t PushFinalCommands(Transition* transition, std::int32_t position) {
    PushTransition* t = Push(transition);
    BuildCopies(t, Eased(t, position));
    TransCmdRun(t, t->copies.List());
    TransCmdBlackOut(t, 0, 0, t->cw, t->ch);
    return 0;
}

void PushRelease(Transition* transition) {
    PushTransition* t = Push(transition);
    TransCmdFreeSlots(t, 1);
    EaseFree(t->ease);
    t->ease = nullptr;
    t->copies.Release();
}

void PushDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy_n(Push(transition)->descriptor, kDescWords, descriptor);
}

template <int K>
const char* PushName(std::int32_t, std::int32_t) {
    return UtilGetText(kKinds[K].name);
}

template <int K>
Transition* PushCreate(std::int32_t, std::int32_t);

template <int K>
constexpr CommandClass PushClass() {
    return CommandClass{{&PushName<K>, 1, &PushCreate<K>, &TransCmdDelete<PushTransition>, &TransCmdBegin,
                         &TransCmdEnd, &PushDescribe, &TransCmdDrawSlot, &TransCmdConfigure, nullptr,
                         &TransCmdFinish, nullptr},
                        &PushCommandsAt,
                        &PushFinalCommands,
                        &PushBuild,
                        &PushRelease};
}

}  // namespace

const CommandClass kSsPushLRClass = PushClass<PushLR>();
const CommandClass kSsPushRLClass = PushClass<PushRL>();
const CommandClass kSsPushTBClass = PushClass<PushTB>();
const CommandClass kSsPushBTClass = PushClass<PushBT>();
const CommandClass kSsSPushLRClass = PushClass<SPushLR>();
const CommandClass kSsSPushRLClass = PushClass<SPushRL>();
const CommandClass kSsSPushTBClass = PushClass<SPushTB>();
const CommandClass kSsSPushBTClass = PushClass<SPushBT>();

namespace {

const CommandClass* const kClasses[] = {&kSsPushLRClass,  &kSsPushRLClass,  &kSsPushTBClass,  &kSsPushBTClass,
                                        &kSsSPushLRClass, &kSsSPushRLClass, &kSsSPushTBClass, &kSsSPushBTClass};

template <int K>
Transition* PushCreate(std::int32_t, std::int32_t) {
    Transition* t = TransCmdNew<PushTransition>(kClasses[K]);
    if (!t) return nullptr;
    PushTransition* p = Push(t);
    p->reverse = kKinds[K].reverse;
    p->vertical = kKinds[K].vertical;
    p->split = kKinds[K].split;
    return t;
}

}  // namespace
