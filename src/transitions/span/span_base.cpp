#include "transitions/span/span_base.h"

#include <algorithm>

#include "display/low/cpu_caps.h"
#include "display/devices/frame.h"
#include "platform/alloc.h"
#include "transitions/base/animator.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/base/span_kernels.h"

std::int32_t LeadBandFlag = 0;

void TransSetLeadBand(std::int32_t flag) { LeadBandFlag = flag; }

namespace {

SpanTransition* Span(Transition* t) { return static_cast<SpanTransition*>(t); }
const SpanClass* ClassOf(const SpanTransition* t) { return static_cast<const SpanClass*>(t->cls); }

void StampRun(SpanTransition* t) {
    if (t->run && t->run->animator) AnimStampDraw(t->run->animator);
}

// The clip lists of the locked monitors and the wait for the refresh.
void PrepareLocked(SpanTransition* t, KeyMap* keys) {
    const DisplayOps* ops = EngDisplayOps();
    ops->ListLockKeys(keys, &t->lockList);
    ops->GetClipLists(t->display, keys);
    if (t->from->pieceCount > 0) ops->WaitFrame(t->display, t->from->pieces[0].key);
}

}  // namespace

void SpanFreeElements(SpanTransition* t) {
    if (t->elements) {
        for (std::int32_t i = 0; i < t->elementCount; ++i) SpanFreeRunList(t->elements[i]);
    }
    PlatFree(t->elements);
    PlatFree(t->output);
    PlatFree(t->remap);
    SpanFreeDrawnMap(t->drawnMap);
    t->elements = nullptr;
    t->elementCount = 0;
    t->output = nullptr;
    t->remap = nullptr;
    t->remapEnabled = 0;
    t->drawnMap = nullptr;
}

bool SpanAllocOutput(SpanTransition* t, std::int32_t n) {
    t->output = static_cast<StepRunList**>(PlatAlloc(sizeof(StepRunList*) * 2 * static_cast<std::size_t>(std::max(n, 1))));
    return t->output != nullptr;
}

std::int32_t TransSpanBegin(Transition* transition, std::int32_t mode, Frame* from, Frame* to,
                            DisplayContext* display, TransitionRun* run) {
    SpanTransition* t = Span(transition);
    const DisplayOps* ops = EngDisplayOps();
    t->finalBatchActive = t->finalBatchNext = 0;
    t->mode = mode;
    t->run = run;
    t->pool = &run->pool;
    t->display = display;
    t->width = from->width;
    t->height = from->height;
    t->from = from;
    t->to = to;
    t->currentPosition = 0;
    t->elements = nullptr;
    t->elementCount = 0;
    CpuCaps caps;
    CpuGetCaps(&caps);
    t->mmx = static_cast<std::int32_t>(caps.mmx);
    t->amd3dNow = static_cast<std::int32_t>(caps.amd3dNow);
    t->sse = static_cast<std::int32_t>(caps.intelSse);
    t->pending = 0;
    for (std::int32_t i = 0; i < from->pieceCount; ++i) {
        if (const MonitorEntry* m = ops->FindMonitor(display, from->pieces[i].key)) {
            SpanBuildBlendTables(&t->tables[i], m->bitsPerPixel, m->shifts, m->bitCounts);
        }
    }
    t->viewX = (display->clientWidth - t->width) >> 1;
    t->viewY = (display->clientHeight - t->height) >> 1;
    ops->SetViewport(display, t->viewX, t->viewY, t->width, t->height);
    BufPoolEnsure(t->pool, 0);
    BufPoolEnsure(t->pool, 1);
    const std::int32_t result = ClassOf(t)->Build(t);
    BufPoolRelease(t->pool, 0);
    BufPoolRelease(t->pool, 1);
    BufPoolEnsure(t->pool, 3);
    return result;
}

void TransSpanEnd(Transition* transition) {
    SpanTransition* t = Span(transition);
    if (t->pool) {
        for (int i = 0; i < kPoolBuffers; ++i) BufPoolRelease(t->pool, i);
    }
    if (ClassOf(t)->Release) ClassOf(t)->Release(t);
    SpanFreeElements(t);
    t->pending = 0;
    t->preparedStream = nullptr;
}

void TransSpanConfigure(Transition* transition, const std::int32_t parameters[kRunParams]) {
    std::copy(parameters, parameters + kRunParams, Span(transition)->params);
}

void TransSpanDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy(Span(transition)->descriptor, Span(transition)->descriptor + kDescWords, descriptor);
}

std::int32_t SpanLock(SpanTransition* t) {
    SpanFillLockList(&t->lockList, t->from);
    return EngDisplayOps()->Lock(t->display, &t->lockList);
}

void SpanPresent(SpanTransition* t) { EngDisplayOps()->Present(t->display, &t->lockList); }

void SpanDrawOnPieces(const BYTE* stream, DisplayContext* display, const KeyMap* keys, const LockList* lockList,
                      std::int32_t mmx, const Frame* frame, const SpanBlendTables* tables) {
    const DisplayOps* ops = EngDisplayOps();
    for (std::int32_t i = 0; i < frame->pieceCount; ++i) {
        const HMONITOR key = frame->pieces[i].key;
        const ClipSegments* clip = ops->LookupKey(keys, key);
        const MonitorEntry* monitor = ops->FindMonitor(display, key);
        PixelRef pointer;
        LONG pitch = 0;
        if (!monitor || !ops->GetLockedPointer(lockList, key, &pointer, &pitch)) continue;
        SpanRender(stream, clip, pointer, pitch, mmx, monitor->bitsPerPixel, monitor->shifts, monitor->bitCounts,
                   &tables[i]);
    }
}

void TransSpanDraw(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t) {
    SpanTransition* t = Span(transition);
    const DisplayOps* ops = EngDisplayOps();
    bool shown = false;
    if (t->pending) {
        const std::int32_t token = ops->BeginStep(t->display);
        if (!SpanLock(t)) {
            // The prepared step stays for the next call; a final call that
            // cannot show it leaves the repaint to the caller.
            if (final && t->run) t->run->finalNotShown = 1;
            return;
        }
        KeyMap keys;
        PrepareLocked(t, &keys);
        if (!final) StampRun(t);
        SpanDrawOnPieces(t->preparedStream, t->display, &keys, &t->lockList, t->mmx, t->from, t->tables);
        while (!t->preparedLast) {
            StepRunList** list = nullptr;
            std::int32_t count = 0;
            t->preparedLast = ClassOf(t)->ElementsAt(t, t->preparedPosition, &list, &count);
            const BYTE* stream = SpanCompile(list, count, t->pool);
            SpanDrawOnPieces(stream, t->display, &keys, &t->lockList, t->mmx, t->from, t->tables);
        }
        SpanPresent(t);
        if (token) ops->EndStep(t->display, 1);
        shown = true;
    }
    if (final) {
        // The end state is on screen only when the step just shown was
        // prepared for this very position; an earlier failed lock left an
        // older step pending, and the caller has to repaint.
        if ((!shown || t->preparedPosition != position) && t->run) t->run->finalNotShown = 1;
        t->pending = 0;
        return;
    }
    StepRunList** list = nullptr;
    std::int32_t count = 0;
    const std::int32_t last = ClassOf(t)->ElementsAt(t, position, &list, &count);
    t->preparedStream = SpanCompile(list, count, t->pool);
    t->preparedPosition = position;
    t->preparedLast = last;
    // Without memory for the stream nothing is pending; the steps are listed
    // again from the unchanged position by the next call.
    t->pending = t->preparedStream ? 1 : 0;
    if (t->pending) t->currentPosition = position;
}

void TransSpanFinish(Transition* transition, std::int32_t position) {
    SpanTransition* t = Span(transition);
    const DisplayOps* ops = EngDisplayOps();
    if (SpanLock(t)) {
        const bool setAside = t->pending && t->preparedStream;
        if (setAside) BufPoolSetAside(t->pool, 3);
        KeyMap keys;
        PrepareLocked(t, &keys);
        ops->SetViewport(t->display, std::max(0, (t->display->clientWidth - t->width) >> 1),
                         std::max(0, (t->display->clientHeight - t->height) >> 1), t->width, t->height);
        for (std::int32_t last = 0; !last;) {
            StepRunList** list = nullptr;
            std::int32_t count = 0;
            last = ClassOf(t)->FinalElements(t, position, &list, &count);
            const BYTE* stream = SpanCompile(list, count, t->pool);
            SpanDrawOnPieces(stream, t->display, &keys, &t->lockList, t->mmx, t->from, t->tables);
        }
        if (setAside) BufPoolRestore(t->pool, 3);
        SpanPresent(t);
    }
    EngPaintBorder(t->display, t->width, t->height);
    // The border follows the clamped origin; the steps still to come lock
    // the picture where Begin placed it, so a picture larger than the window
    // stays centred and cut on both sides.
    ops->SetViewport(t->display, t->viewX, t->viewY, t->width, t->height);
}

std::int32_t TransSpanMapPosition(Transition* transition, std::int32_t p) {
    const SpanTransition* t = Span(transition);
    const std::int32_t n = t->elementCount;
    if (!t->remapEnabled || n <= 0) return p;
    const std::int32_t q = p / n, r = p % n;
    if (q == t->params[ParamPasses]) return p;
    return q * n + t->remap[r];
}

void TransSpanReset(Transition* transition) { Span(transition)->currentPosition = 0; }

std::int32_t SpanStepIndex(std::int32_t step, std::int32_t n, const std::int32_t parameters[kRunParams],
                           std::int32_t* alpha) {
    const std::int32_t passes = parameters[ParamPasses];
    const std::int32_t pass = step / n;
    std::int32_t r = step % n;
    if (parameters[ParamReverseOdd] && (pass & 1)) r = n - 1 - r;
    if (parameters[ParamDirection]) r = n - 1 - r;
    if (pass >= passes) r += n;
    if (pass + 1 >= passes || passes == 1) {
        *alpha = 256;
    } else {
        const std::int64_t a = static_cast<std::int64_t>(step) * 256 / (static_cast<std::int64_t>(n) * (passes - 1));
        *alpha = static_cast<std::int32_t>(std::min<std::int64_t>(a, 256));
    }
    return r;
}

namespace {

void Append(SpanTransition* t, std::int32_t& count, std::int32_t step, bool black) {
    const std::int32_t n = t->elementCount;
    if (count >= 2 * n) return;
    std::int32_t alpha = 0;
    const std::int32_t k = SpanStepIndex(step, n, t->params, &alpha);
    if (k < 0 || k >= n) return;
    StepRunList* e = t->elements[k];
    if (black) {
        e->state = SpanStateColour;
        e->colour = 0;
    } else {
        e->state = alpha == 256 ? SpanStateNew : SpanStateMix;
        e->alpha = alpha;
    }
    t->output[count++] = e;
}

}  // namespace

std::int32_t TransSpanStepElements(Transition* transition, std::int32_t p, StepRunList*** list,
                                   std::int32_t* count) {
    SpanTransition* t = Span(transition);
    const std::int32_t c = t->currentPosition, band = t->bandWidth;
    std::int32_t appended = 0;
    if (t->elementCount > 0) {
        const std::int32_t lead = band > 0 && LeadBandFlag == 1 ? band : 0;
        for (std::int32_t j = std::max(c - lead, 0); j < p - lead; ++j) Append(t, appended, j, false);
        for (std::int32_t j = std::max(p - lead, 0); j < p; ++j) Append(t, appended, j, true);
    }
    *list = t->output;
    *count = appended;
    return 1;
}

std::int32_t SpanFinalAlpha(std::int32_t e, std::int32_t p, const SpanTransition* t) {
    const std::int32_t n = t->elementCount, passes = t->params[ParamPasses];
    const std::int32_t pass = p / n;
    if (pass >= passes) return 256;
    std::int32_t d = t->params[ParamDirection];
    if (t->params[ParamReverseOdd] && (pass & 1)) d = 1 - d;
    std::int32_t r = p % n;
    if (d) r = n - 1 - r;
    const bool covered = d == 0 ? e < r : e >= r;
    return (covered ? pass + 1 : pass) * 256 / passes;
}

std::int32_t TransSpanFinalElements(Transition* transition, std::int32_t p, StepRunList*** list,
                                    std::int32_t* count) {
    SpanTransition* t = Span(transition);
    const std::int32_t n = t->elementCount, passes = t->params[ParamPasses];
    // Elements may share pixels (straight lines that take no drawn-map
    // pixels, rows taken twice, the corners of outlines). The elements the
    // position has not reached weigh least, so they come first and those it
    // has reached draw over them; a batch holds one weight only, since a
    // stream draws its new pixels before its mixed ones. After the last pass
    // every element weighs the same.
    const std::int32_t pass = n > 0 ? p / n : passes;
    const std::int32_t behind = pass >= passes ? 256 : pass * 256 / passes;
    // Slots 0 to n - 1 walk the elements behind, slots n to 2n - 1 the others.
    auto wanted = [&](std::int32_t slot, std::int32_t* alpha) {
        *alpha = SpanFinalAlpha(slot % n, p, t);
        return (*alpha == behind) == (slot < n);
    };
    std::int32_t slot = t->finalBatchActive ? t->finalBatchNext : 0;
    t->finalBatchActive = 1;
    std::int32_t listed = 0, alpha = 0;
    for (; slot < 2 * n && listed < 10; ++slot) {
        if (slot == n && listed > 0) break;
        if (!wanted(slot, &alpha)) continue;
        StepRunList* e = t->elements[slot % n];
        e->state = alpha == 256 ? SpanStateNew : SpanStateMix;
        e->alpha = alpha;
        t->output[listed++] = e;
    }
    while (slot < 2 * n && !wanted(slot, &alpha)) ++slot;
    *list = t->output;
    *count = listed;
    if (slot >= 2 * n) {
        t->finalBatchActive = 0;
        return 1;
    }
    t->finalBatchNext = slot;
    return 0;
}
