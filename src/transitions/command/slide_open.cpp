#include "transitions/command/slide_open.h"

#include <algorithm>

#include "platform/util.h"
#include "transitions/base/ease.h"

namespace {

SlideOpenTransition* Open(Transition* t) { return static_cast<SlideOpenTransition*>(t); }

// The displacements of the parts at an eased position: the halves move by p,
// the corners' quarters by p along the longer half and proportionally less
// along the shorter one.
struct Motion {
    std::int32_t px, py;
};

Motion MotionAt(const SlideOpenTransition* t, std::int32_t position) {
    const std::int32_t p = t->ease[std::clamp(position, 0, t->n)];
    if (!t->corners) return t->vertical ? Motion{0, p} : Motion{p, 0};
    if (t->m1x < t->m1y) return Motion{std::int32_t(std::int64_t(p) * t->m1x / t->m1y), p};
    return Motion{p, std::int32_t(std::int64_t(p) * t->m1y / t->m1x)};
}

RECT At(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { return RECT{x, y, x + w, y + h}; }

// The strip of the new picture that gives the slot rectangle its content;
// the new picture stands at its final place, which in slot coordinates is
// (ox, 0) for the horizontal halves, (0, oy) for the vertical ones and
// (ox, oy) for the corners.
std::int32_t Strip(const SlideOpenTransition* t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                   DrawCommand* out) {
    const std::int32_t px = t->vertical ? 0 : t->originX, py = t->vertical || t->corners ? t->originY : 0;
    return TransCmdStrip(t->to, x0, y0, x1, y1, px, py, t->width, t->height, out);
}

// Draws the strips of the new picture that the parts at (px, py) reveal and
// moves the frontiers out to them; they never move back.
void RevealNewPicture(SlideOpenTransition* t, Motion m) {
    DrawCommand strips[20];
    std::int32_t count = 0;
    const std::int32_t slotW = t->area.right - t->area.left, slotH = t->area.bottom - t->area.top;
    if (!t->vertical) {
        const std::int32_t l = t->m1x - m.px, r = std::max(t->m1x, t->m2x + m.px);
        if (l < t->left) {
            count += Strip(t, l, 0, t->left, slotH, strips + count);
            t->left = l;
        }
        if (r > t->right) {
            count += Strip(t, t->right, 0, r, slotH, strips + count);
            t->right = r;
        }
    }
    if (t->vertical || t->corners) {
        const std::int32_t u = t->m1y - m.py, d = std::max(t->m1y, t->m2y + m.py);
        if (u < t->top) {
            count += Strip(t, 0, u, slotW, t->top, strips + count);
            t->top = u;
        }
        if (d > t->bottom) {
            count += Strip(t, 0, t->bottom, slotW, d, strips + count);
            t->bottom = d;
        }
    }
    if (count) TransCmdRun(t, CommandList{count, strips});
}

// How far a far part has moved from home (d = displacement + m2 - m1, 0 at
// home) and whether a step copies it: on an odd extent the halves start
// moving one step apart, and the far half of the two-half slides is copied
// only once it has moved (the screen still shows it at home), the corners'
// from home on. A repaint draws the far parts at home too, so that it
// redraws the whole window. -1 when no copy is made.
std::int32_t FarShift(const SlideOpenTransition* t, std::int32_t d, std::int32_t m2, bool repaint) {
    if (repaint) d = std::max(d, 0);
    const bool moved = repaint || (t->corners ? d >= 0 : d > 0);
    return moved && d < m2 ? d : -1;
}

// The copies of the horizontal parts over the window rows [y, y2), taken
// from the slot rows from slotY on: the old left part moved left by px, the
// revealed columns [l, r) (from the slot rows of these window rows), and the
// old right part moved right.
void CopyColumns(SlideOpenTransition* t, std::int32_t px, std::int32_t l, std::int32_t r, std::int32_t y,
                 std::int32_t y2, std::int32_t slotY, bool repaint) {
    const std::int32_t cw = t->slotWidth, h = y2 - y, m1 = t->m1x, m2 = t->m2x, top = t->area.top;
    if (px < m1) t->copies.Copy(0, At(0, y, m1 - px, h), At(cw - m1 + px, slotY, m1 - px, h));
    if (l < r) t->copies.Copy(0, RECT{l, y, r, y2}, RECT{l, y - top, r, y2 - top});
    const std::int32_t far = FarShift(t, px + m2 - m1, m2, repaint);
    if (far >= 0) t->copies.Copy(0, At(m1 + far, y, m2 - far, h), At(0, slotY, m2 - far, h));
}

void BuildCopies(SlideOpenTransition* t, Motion m, bool repaint) {
    t->copies.Clear();
    const std::int32_t band = TransCmdBandHeight(t), ch = t->slotHeight;
    if (!t->corners && !t->vertical) {
        const std::int32_t oy = t->originY, a = t->m1x - m.px, b = std::max(t->m1x, t->m2x + m.px);
        ForBands(oy, oy + t->height, band,
                 [&](std::int32_t y, std::int32_t y2) { CopyColumns(t, m.px, a, b, y, y2, y - oy, repaint); });
        return;
    }
    if (t->vertical) {
        const std::int32_t ox = t->originX, w = t->width, m1 = t->m1y, m2 = t->m2y, p = m.py;
        const std::int32_t a = m1 - p, b = std::max(m1, m2 + p), far = FarShift(t, p + m2 - m1, m2, repaint);
        // The window rows [first, end) from the slot rows shift further on.
        const auto rows = [&](std::int32_t first, std::int32_t end, std::int32_t shift) {
            ForBands(first, end, band, [&](std::int32_t y, std::int32_t y2) {
                t->copies.Copy(0, RECT{ox, y, ox + w, y2}, RECT{0, y + shift, w, y2 + shift});
            });
        };
        if (a > 0) rows(0, a, ch - m1 + p);
        if (b > a) rows(a, b, 0);
        if (far >= 0) rows(m1 + far, ch, -(m1 + far));
        return;
    }
    const std::int32_t far = FarShift(t, m.py + t->m2y - t->m1y, t->m2y, repaint);
    if (m.py < t->m1y)
        ForBands(0, t->m1y - m.py, band, [&](std::int32_t y, std::int32_t y2) {
            CopyColumns(t, m.px, t->left, t->right, y, y2, y + ch - t->m1y + m.py, repaint);
        });
    if (t->top < t->bottom)
        ForBands(t->top, t->bottom, band, [&](std::int32_t y, std::int32_t y2) {
            t->copies.Copy(0, RECT{0, y, t->slotWidth, y2}, RECT{0, y, t->slotWidth, y2});
        });
    if (far >= 0)
        ForBands(t->m1y + far, ch, band, [&](std::int32_t y, std::int32_t y2) {
            CopyColumns(t, m.px, t->left, t->right, y, y2, y - (t->m1y + far), repaint);
        });
}

std::int32_t SlideOpenBuild(Transition* transition) {
    SlideOpenTransition* t = Open(transition);
    const DisplayContext* d = t->display;
    const std::int32_t w = t->width, h = t->height;
    const std::int32_t cw = std::max(d->clientWidth, w), ch = std::max(d->clientHeight, h);
    t->slotWidth = cw;
    t->slotHeight = ch;
    t->originX = (cw - w) >> 1;
    t->originY = (ch - h) >> 1;
    t->m1x = (cw + 1) >> 1;
    t->m2x = cw - t->m1x;
    t->m1y = (ch + 1) >> 1;
    t->m2y = ch - t->m1y;
    // The old picture splits at the window's middle line, so that its parts
    // start where the picture stands. (ox + (W + 1) / 2 would miss the middle
    // by one for an even picture in a margin of odd width.)
    t->splitX = std::clamp(t->m1x - t->originX, 0, w);
    t->splitY = std::clamp(t->m1y - t->originY, 0, h);
    if (t->corners) {
        t->area = RECT{0, 0, cw, ch};
        t->n = std::max(t->m1x, t->m1y);
    } else if (t->vertical) {
        t->area = At(t->originX, 0, w, ch);
        t->n = t->m1y;
    } else {
        t->area = At(0, t->originY, cw, h);
        t->n = t->m1x;
    }
    t->descriptor[DescDuration] = 2000;
    t->descriptor[DescSteps] = t->n;
    t->descriptor[DescClassWord4] = 1;
    t->descriptor[DescPassMode] = 1;
    t->ease = EaseBuildIn(t->n, &EaseCubic);
    const std::int32_t band = TransCmdBandHeight(t);
    const bool room = t->corners ? t->copies.Reserve(ch, band, 3, 3, 0)
                      : t->vertical ? t->copies.Reserve(ch, band, 1, 3, 0)
                                    : t->copies.Reserve(h, band, 3, 1, 0);
    if (!t->ease || !room) return 1;
    const std::int32_t qx = t->splitX, qy = t->splitY, slotW = t->area.right - t->area.left;
    const std::int32_t slotH = t->area.bottom - t->area.top;
    DrawCommand build[5];
    std::int32_t count = 0;
    CmdMakeAlloc(&build[count++], 0, slotW, slotH);
    const auto part = [&](std::int32_t x, std::int32_t y, const RECT& source) {
        CmdMakeFrame(&build[count++], 0, t->from, At(x, y, source.right - source.left, source.bottom - source.top),
                     source);
    };
    // Every part goes to the far end of the slot, where the copies find it as
    // it moves out.
    if (t->corners) {
        part(0, 0, RECT{qx, qy, w, h});
        part(cw - qx, 0, RECT{0, qy, qx, h});
        part(0, ch - qy, RECT{qx, 0, w, qy});
        part(cw - qx, ch - qy, RECT{0, 0, qx, qy});
    } else if (t->vertical) {
        part(0, 0, RECT{0, qy, w, h});
        part(0, ch - qy, RECT{0, 0, w, qy});
    } else {
        part(0, 0, RECT{qx, 0, w, h});
        part(cw - qx, 0, RECT{0, 0, qx, h});
    }
    t->left = t->right = t->m1x;
    t->top = t->bottom = t->m1y;
    return TransCmdRun(t, CommandList{count, build});
}

std::int32_t SlideOpenCommandsAt(Transition* transition, std::int32_t position, CommandList* list) {
    SlideOpenTransition* t = Open(transition);
    const Motion m = MotionAt(t, position);
    RevealNewPicture(t, m);
    BuildCopies(t, m, false);
    *list = t->copies.List();
    return 1;
}

// The copies of the position over the slot as it stands, the far parts also
// before they move, then black around the slot's area.
std::int32_t SlideOpenFinalCommands(Transition* transition, std::int32_t position) {
    SlideOpenTransition* t = Open(transition);
    BuildCopies(t, MotionAt(t, position), true);
    TransCmdRun(t, t->copies.List());
    TransCmdBlackOut(t, t->area.left, t->area.top, t->area.right, t->area.bottom);
    return 0;
}

void SlideOpenRelease(Transition* transition) {
    SlideOpenTransition* t = Open(transition);
    TransCmdFreeSlots(t, 1);
    EaseFree(t->ease);
    t->ease = nullptr;
    t->copies.Release();
}

void SlideOpenDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy_n(Open(transition)->descriptor, kDescWords, descriptor);
}

template <const CommandClass& Cls, std::int32_t Vertical, std::int32_t Corners>
Transition* SlideOpenCreate(std::int32_t direction, std::int32_t variant) {
    Transition* transition = TransCmdNew<SlideOpenTransition>(&Cls);
    if (!transition) return nullptr;
    SlideOpenTransition* t = Open(transition);
    t->vertical = Vertical;
    t->corners = Corners;
    // The corners keep Create's direction and variant, where nothing reads
    // them.
    if (Corners) {
        t->descriptor[DescDirection] = direction;
        t->descriptor[DescTwoPass] = variant == 2 ? 1 : 0;
    }
    return transition;
}

const char* SlideOpenHName(std::int32_t, std::int32_t) { return UtilGetText("ssSlideOpenH"); }
const char* SlideOpenVName(std::int32_t, std::int32_t) { return UtilGetText("ssSlideOpenV"); }
const char* SlideOpenCornersName(std::int32_t, std::int32_t) { return UtilGetText("ssSlideOpenCorners"); }

constexpr CommandClass SlideOpenClass(const char* (*name)(std::int32_t, std::int32_t),
                                      Transition* (*create)(std::int32_t, std::int32_t)) {
    return {{name, 1, create, &TransCmdDelete<SlideOpenTransition>, &TransCmdBegin, &TransCmdEnd,
             &SlideOpenDescribe, &TransCmdDrawSlot, &TransCmdConfigure, nullptr, &TransCmdFinish, nullptr},
            &SlideOpenCommandsAt, &SlideOpenFinalCommands, &SlideOpenBuild, &SlideOpenRelease};
}

}  // namespace

const CommandClass kSsSlideOpenHClass =
    SlideOpenClass(&SlideOpenHName, &SlideOpenCreate<kSsSlideOpenHClass, 0, 0>);
const CommandClass kSsSlideOpenVClass =
    SlideOpenClass(&SlideOpenVName, &SlideOpenCreate<kSsSlideOpenVClass, 1, 0>);
const CommandClass kSsSlideOpenCornersClass =
    SlideOpenClass(&SlideOpenCornersName, &SlideOpenCreate<kSsSlideOpenCornersClass, 0, 1>);
