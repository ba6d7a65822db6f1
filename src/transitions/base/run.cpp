#include "transitions/base/run.h"

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "transitions/base/engine.h"
#include "transitions/base/registry.h"

namespace {

constexpr std::int32_t kBlendId = 171;
constexpr std::int32_t kNoneId = 1;

// The entry to try next after entry `index` (id `id`) failed to begin: the
// weighted choice again after a weighted choice, the cross-fade after a
// chosen entry, the cut after the cross-fade, -2 to give up after the cut.
std::int32_t FallbackAfter(const TransitionRegistry* registry, bool weighted, std::int32_t id) {
    if (weighted) return registry->count;
    if (id == kNoneId) return -2;
    const std::int32_t next = TransEntryIndexOfId(registry, id == kBlendId ? kNoneId : kBlendId);
    return next < 0 ? registry->count : next;
}

// A transition for the request: the entry, or the weighted choice when the
// index is at or beyond the count; when that gives none, the cross-fade, then
// the cut. *index gets the entry tried.
Transition* Choose(TransitionRegistry* registry, std::int32_t* index, bool* weighted) {
    Transition* t = nullptr;
    *weighted = *index >= registry->count;
    if (*weighted) {
        t = TransPickWeighted(registry, index);
    } else {
        // A family request becomes the entry it names, so that entry is the
        // one marked failed and the fall-back follows its id.
        *index = TransEntryResolve(registry, *index);
        t = TransEntryCreate(registry, *index);
    }
    for (std::int32_t id : {kBlendId, kNoneId}) {
        if (t) break;
        *weighted = false;
        *index = TransEntryIndexOfId(registry, id);
        if (*index >= 0) t = TransEntryCreate(registry, *index);
    }
    return t;
}

}  // namespace

std::int32_t RunStart(TransitionRun* run, std::int32_t mode, Frame* from, Frame* to, DisplayContext* display,
                      std::int32_t, std::int32_t entryIndex, std::int32_t timed, std::int32_t durationMs,
                      std::int32_t) {
    TransStepMutex();
    *run = TransitionRun{};
    run->from = from;
    run->to = to;
    run->display = display;
    HMONITOR keys[kFrameMaxPieces] = {};
    for (std::int32_t i = 0; i < from->pieceCount; ++i) keys[i] = from->pieces[i].key;
    EngDisplayOps()->SelectMonitors(display, from->pieceCount, keys);
    TransitionRegistry* registry = TransRegistry();
    for (std::int32_t i = 0; i < registry->count; ++i) registry->entries[i].failed = 0;
    std::int32_t index = entryIndex;
    std::int32_t result = 1;
    // Every failed attempt marks its entry failed, so the weighted choice
    // runs out of candidates and the chain ends after the cut: at most one
    // attempt per entry plus the two fall-backs.
    for (std::int32_t attempts = 0; attempts <= registry->count + 2; ++attempts) {
        bool weighted = false;
        Transition* t = Choose(registry, &index, &weighted);
        if (!t) return 1;
        run->transition = t;
        std::int32_t descriptor[kDescWords] = {};
        t->cls->Describe(t, descriptor);
        const std::int32_t parameters[kRunParams] = {0, 0, 0, durationMs};
        t->cls->Configure(t, parameters);
        result = t->cls->Begin(t, mode, from, to, display, run);
        if (result == 0) {
            run->entryIndex = index;
            run->animator = AnimNew();
            return AnimStart(run->animator, t, display, from, to, timed, durationMs);
        }
        const std::int32_t id = index >= 0 && index < registry->count ? registry->entries[index].id : kNoneId;
        if (index >= 0 && index < registry->count) registry->entries[index].failed = 1;
        t->cls->End(t);
        t->cls->Destroy(t);
        run->transition = nullptr;
        BufPoolFreeAll(&run->pool);
        index = FallbackAfter(registry, weighted, id);
        if (index == -2) return result;
    }
    return result;
}

std::int32_t RunStartTimed(TransitionRun* run, std::int32_t mode, Frame* from, Frame* to, DisplayContext* display,
                           std::int32_t spare, std::int32_t entryIndex, std::int32_t durationMs,
                           std::int32_t allowReduced) {
    return RunStart(run, mode, from, to, display, spare, entryIndex, 1, durationMs, allowReduced);
}

std::int32_t RunStartUntimed(TransitionRun* run, std::int32_t mode, Frame* from, Frame* to,
                             DisplayContext* display, std::int32_t spare, std::int32_t entryIndex,
                             std::int32_t durationMs, std::int32_t allowReduced) {
    return RunStart(run, mode, from, to, display, spare, entryIndex, 0, durationMs, allowReduced);
}

void RunEnd(TransitionRun* run) {
    if (run->animator) {
        AnimStop(run->animator);
        AnimFree(run->animator);
        run->animator = nullptr;
    }
    if (run->transition) {
        run->transition->cls->End(run->transition);
        run->transition->cls->Destroy(run->transition);
        run->transition = nullptr;
    }
    BufPoolFreeAll(&run->pool);
}

std::int32_t RunIsDone(const TransitionRun* run) { return run->animator ? AnimIsDone(run->animator) : 1; }

std::int32_t RunFinish(TransitionRun* run) {
    if (!run->animator) return 0;
    AnimFinish(run->animator);
    return 1;
}

void RunStep(TransitionRun* run) {
    if (run->animator && !run->animator->timed) AnimStepUntimed(run->animator);
}
