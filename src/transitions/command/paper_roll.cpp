#include "transitions/command/paper_roll.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/util.h"
#include "transitions/base/engine.h"

namespace {

PaperTransition* Paper(Transition* t) { return static_cast<PaperTransition*>(t); }

constexpr double kHalfPi = 1.570796;
constexpr double kThreeHalfPi = 4.712388;
constexpr std::int32_t kFull = 256;

// The brightness of a line across the roll at u (0 on the middle line, 1 at
// the edge): 64 at the edges up to 256 in the middle. A half of one entry
// has no spread (its divisor R - 1 is 0) and shows the edge shade.
std::int32_t RollShade(std::int32_t i, std::int32_t radius, bool fromEdge) {
    if (radius < 2) return 64;
    const double f = double(i) / double(radius - 1);
    const double u = fromEdge ? 1.0 - f : f;
    const auto v = static_cast<std::int32_t>(192.0 * std::sqrt(std::max(0.0, 1.0 - u * u)));
    return 64 + std::min(192, std::max(0, v));
}

// Entries 0 to R - 1 are the half of the roll away from the laid-down
// picture, R to 2R - 1 the half toward it; each maps its line to the place
// on the paper that the cylinder shows there.
void BuildRollTable(RollEntry* roll, std::int32_t radius) {
    const double r = radius;
    for (std::int32_t i = 0; i < radius; ++i) {
        roll[i].offset = static_cast<std::int32_t>(r * (kThreeHalfPi - 1.0) - r * std::asin(1.0 - double(i) / r));
        roll[i].shade = RollShade(i, radius, true);
        roll[radius + i].offset = static_cast<std::int32_t>(r * (std::asin(double(i) / r) + kHalfPi) - r);
        roll[radius + i].shade = RollShade(i, radius, false);
    }
}

// Where one line of the picture takes its pixels from at a step.
struct LineSource {
    const Frame* frame;
    std::int32_t line;
    std::int32_t shade;
};

// The geometry of one step, in lines counted in the roll's own direction.
struct StepBand {
    std::int32_t position;  // p
    std::int32_t start;     // s = p - 2R: the roll covers [s, p)
    std::int32_t skip;      // leading entries that map beyond the picture
    std::int32_t lo, hi;    // the lines rendered
    std::int32_t middle;    // m: flat new picture before, the roll from here
    std::int32_t end;       // e: the roll's end; the old picture from here
};

std::int32_t Extent(const PaperTransition* t) { return t->vertical ? t->height : t->width; }

// The line in the slot (and in the frames) of a line counted in the roll's
// direction: the reverse classes count from the right or the bottom.
std::int32_t Physical(const PaperTransition* t, std::int32_t line) {
    return t->reverse ? Extent(t) - 1 - line : line;
}

StepBand BandAt(const PaperTransition* t, std::int32_t p, bool final) {
    const std::int32_t extent = Extent(t), entries = 2 * t->radius;
    StepBand b{};
    b.position = p;
    b.start = p - entries;
    while (b.skip < entries && p + t->roll[b.skip].offset >= extent) ++b.skip;
    const std::int32_t i0 = std::max(b.skip, -b.start), i1 = std::min(entries, extent - b.start);
    b.lo = std::min(final ? 0 : t->previousStart, b.start + i0);
    b.end = b.start + i1;
    b.hi = final ? extent : b.end;
    b.middle = std::max(b.lo, std::min(b.start + i0, b.end));
    return b;
}

LineSource SourceOf(const PaperTransition* t, const StepBand& b, std::int32_t line) {
    if (line >= b.end) return {t->from, line, kFull};
    if (line >= b.middle) {
        const RollEntry& entry = t->roll[line - b.start];
        const std::int32_t paper = b.position + entry.offset;
        if (paper >= 0 && paper < Extent(t)) return {t->to, paper, entry.shade};
    }
    return {t->to, line, kFull};
}

RollKernelParams KernelParams(const PaperTransition* t, const DisplayBuffer* slot) {
    RollKernelParams k;
    std::copy_n(t->widths, 3, k.bitCounts);
    std::copy_n(t->shifts, 3, k.shifts);
    k.colour = 0;
    k.bitsPerPixel = slot->bytesPerPixel * 8;
    k.tables = &t->blendTables;
    return k;
}

const BYTE* FrameRow(const Frame* f, std::int32_t row) {
    return reinterpret_cast<const BYTE*>(f->pixels) + std::ptrdiff_t(row) * f->pitch;
}

// Vertical rolls: one row kernel per rendered row, with its source row and
// shade.
void RenderRows(const PaperTransition* t, const StepBand& b, const DisplayBuffer* slot, const BufferLock& lock) {
    const RollKernelFn kernel = KrnPickRollRow(t->mmx, t->amd3dNow, t->sse);
    RollKernelParams k = KernelParams(t, slot);
    k.count = t->width;
    for (std::int32_t line = b.lo; line < b.hi; ++line) {
        const LineSource src = SourceOf(t, b, line);
        k.shade = src.shade;
        k.sourcePitch = src.frame->pitch;
        kernel(lock.pointer + std::ptrdiff_t(Physical(t, line)) * lock.pitch, FrameRow(src.frame, Physical(t, src.line)),
               &k);
    }
}

// Horizontal rolls: the columns of the roll itself go into the pair table
// (shaded kernels) or the offset table (plain kernel) and are gathered row
// by row from the new frame; the flat parts beside it, the new picture laid
// down before the roll and the old one after it, are copied as rows.
void RenderColumns(PaperTransition* t, const StepBand& b, const DisplayBuffer* slot, const BufferLock& lock) {
    const bool shaded = t->mmx != 0;
    const RollKernelFn gather = KrnPickRollGather(t->mmx, t->amd3dNow, t->sse);
    const RollKernelFn copy = KrnPickRollRow(t->mmx, t->amd3dNow, t->sse);
    const std::int32_t extent = Extent(t);
    // Physical columns of the lines [lo, hi) counted in the roll's direction.
    auto columns = [&](std::int32_t lo, std::int32_t hi) { return t->reverse ? extent - hi : lo; };
    const std::int32_t rollLo = b.middle, rollHi = std::max(b.middle, std::min(b.hi, b.end));
    const std::int32_t first = columns(rollLo, rollHi);
    for (std::int32_t column = first; column < first + (rollHi - rollLo); ++column) {
        const LineSource src = SourceOf(t, b, t->reverse ? extent - 1 - column : column);
        const std::int32_t offset = 4 * Physical(t, src.line);
        if (shaded)
            t->pairs[column - first] = {offset, src.shade | (src.shade << 16)};
        else
            t->offsets[column - first] = offset;
    }
    struct Flat {
        const Frame* frame;
        std::int32_t lo, hi;
    };
    const Flat flats[2] = {{t->to, b.lo, std::min(b.middle, b.hi)}, {t->from, std::max(b.lo, b.end), b.hi}};
    RollKernelParams g = KernelParams(t, slot);
    g.firstColumn = first;
    g.count = rollHi - rollLo;
    g.pairs = t->pairs;
    g.offsets = t->offsets;
    g.sourcePitch = t->to->pitch;
    RollKernelParams c = KernelParams(t, slot);
    c.shade = kFull;
    const std::ptrdiff_t bytes = slot->bytesPerPixel;
    for (std::int32_t row = 0; row < t->height; ++row) {
        BYTE* target = lock.pointer + std::ptrdiff_t(row) * lock.pitch;
        if (g.count > 0) gather(target, FrameRow(t->to, row), &g);
        for (const Flat& flat : flats) {
            if (flat.lo >= flat.hi) continue;
            const std::int32_t x = columns(flat.lo, flat.hi);
            c.count = flat.hi - flat.lo;
            c.sourcePitch = flat.frame->pitch;
            copy(target + x * bytes, FrameRow(flat.frame, row) + 4 * std::ptrdiff_t(x), &c);
        }
    }
}

std::int32_t PaperBuild(Transition* transition) {
    PaperTransition* t = Paper(transition);
    const DisplayContext* d = t->display;
    t->slotWidth = std::max(d->clientWidth, t->width);
    t->slotHeight = std::max(d->clientHeight, t->height);
    t->originX = (t->slotWidth - t->width) >> 1;
    t->originY = (t->slotHeight - t->height) >> 1;
    std::fill_n(t->descriptor, kDescWords, 0);
    t->descriptor[DescDuration] = 2000;
    t->descriptor[DescSteps] = Extent(t);
    t->descriptor[DescClassWord4] = 1;
    t->descriptor[DescPassMode] = 1;
    t->radius = t->slotWidth / 32;
    // Both frames must have the picture size: the kernels read whole rows of
    // either.
    if (!t->to || t->to->width != t->width || t->to->height != t->height) return 1;
    t->roll = new (std::nothrow) RollEntry[std::size_t(2 * t->radius)];
    t->pairs = new (std::nothrow) RollPair[std::size_t(t->width)];
    t->offsets = new (std::nothrow) std::int32_t[std::size_t(t->width)];
    if (!t->roll || !t->pairs || !t->offsets) return 1;
    BuildRollTable(t->roll, t->radius);
    t->previousStart = 0;
    DrawCommand alloc;
    CmdMakeAlloc(&alloc, 0, t->width, t->height);
    return TransCmdExec(t, alloc);
}

void PaperRelease(Transition* transition) {
    PaperTransition* t = Paper(transition);
    TransCmdFreeSlots(t, 1);
    delete[] t->roll;
    delete[] t->pairs;
    delete[] t->offsets;
    t->roll = nullptr;
    t->pairs = nullptr;
    t->offsets = nullptr;
}

std::int32_t PaperCommandsAt(Transition* transition, std::int32_t position, CommandList* list) {
    return PaperStep(Paper(transition), position, list, 0);
}

std::int32_t PaperFinalCommands(Transition* transition, std::int32_t position) {
    PaperTransition* t = Paper(transition);
    CommandList list;
    PaperStep(t, position, &list, 1);
    const std::int32_t r = TransCmdRun(t, list);
    TransCmdBlackOut(t, t->originX, t->originY, t->originX + t->width, t->originY + t->height);
    return r;
}

void PaperReset(Transition* transition) {
    PaperTransition* t = Paper(transition);
    t->previousStart = 0;
    t->pending = 0;
}

void PaperDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy_n(Paper(transition)->descriptor, kDescWords, descriptor);
}

void PaperDestroy(Transition* transition) { TransCmdDelete<PaperTransition>(transition); }

template <const CommandClass& Cls, std::int32_t Vertical, std::int32_t Reverse>
Transition* PaperCreate(std::int32_t, std::int32_t) {
    Transition* transition = TransCmdNew<PaperTransition>(&Cls);
    if (transition) {
        Paper(transition)->vertical = Vertical;
        Paper(transition)->reverse = Reverse;
    }
    return transition;
}

const char* PaperLRName(std::int32_t, std::int32_t) { return UtilGetText("ssPaperLR"); }
const char* PaperRLName(std::int32_t, std::int32_t) { return UtilGetText("ssPaperRL"); }
const char* PaperTBName(std::int32_t, std::int32_t) { return UtilGetText("ssPaperTB"); }
const char* PaperBTName(std::int32_t, std::int32_t) { return UtilGetText("ssPaperBT"); }

constexpr CommandClass PaperClass(const char* (*name)(std::int32_t, std::int32_t),
                                  Transition* (*create)(std::int32_t, std::int32_t)) {
    return {{name, 1, create, &PaperDestroy, &TransCmdBegin, &TransCmdEnd, &PaperDescribe, &TransCmdDrawSlot,
             &TransCmdConfigure, nullptr, &TransCmdFinish, &PaperReset},
            &PaperCommandsAt, &PaperFinalCommands, &PaperBuild, &PaperRelease};
}

}  // namespace

std::int32_t PaperStep(PaperTransition* t, std::int32_t position, CommandList* list, std::int32_t final) {
    list->count = 0;
    list->commands = &t->command;
    DisplayBuffer* slot = t->slots ? t->slots[0] : nullptr;
    if (!slot || !t->roll) return 1;
    const StepBand b = BandAt(t, position, final != 0);
    const DisplayOps* ops = EngDisplayOps();
    BufferLock lock;
    if (ops->LockBuffer(t->display, slot, &lock, t->monitorKey)) return 1;
    if (b.lo < b.hi) {
        if (t->vertical)
            RenderRows(t, b, slot, lock);
        else
            RenderColumns(t, b, slot, lock);
    }
    ops->UnlockBuffer(t->display, slot, &lock, t->monitorKey);
    if (!final && b.start + b.skip >= 0) t->previousStart = b.start + b.skip;
    const std::int32_t extent = Extent(t);
    const std::int32_t lo = t->reverse ? extent - b.hi : b.lo, hi = t->reverse ? extent - b.lo : b.hi;
    if (lo >= hi || t->width <= 0 || t->height <= 0) return 1;
    const LONG ox = t->originX, oy = t->originY;
    if (t->vertical)
        CmdMakeCopy(&t->command, 0, RECT{ox, oy + lo, ox + t->width, oy + hi}, RECT{0, lo, t->width, hi});
    else
        CmdMakeCopy(&t->command, 0, RECT{ox + lo, oy, ox + hi, oy + t->height}, RECT{lo, 0, hi, t->height});
    list->count = 1;
    return 1;
}

const CommandClass kSsPaperLRClass = PaperClass(&PaperLRName, &PaperCreate<kSsPaperLRClass, 0, 0>);
const CommandClass kSsPaperRLClass = PaperClass(&PaperRLName, &PaperCreate<kSsPaperRLClass, 0, 1>);
const CommandClass kSsPaperTBClass = PaperClass(&PaperTBName, &PaperCreate<kSsPaperTBClass, 1, 0>);
const CommandClass kSsPaperBTClass = PaperClass(&PaperBTName, &PaperCreate<kSsPaperBTClass, 1, 1>);
