#include "transitions/span/span_class.h"

#include <algorithm>

#include "platform/alloc.h"
#include "platform/util.h"

const char* SpanNameOf(const char* const names[4], std::int32_t direction, std::int32_t variant) {
    const char* const* pair = names + 2 * (direction & 1);
    const char* name = variant == 2 && pair[1] ? pair[1] : pair[0];
    return UtilGetText(name ? name : names[0]);
}

void SpanSetDescriptor(SpanTransition* t, const SpanDescriptorWords& words) {
    std::int32_t* d = t->descriptor;
    d[DescDuration] = words.duration;
    d[DescSteps] = words.steps;
    d[DescClassWord2] = words.word2;
    d[DescReverseOdd] = words.reverseOdd;
    d[DescClassWord4] = words.word4;
    d[DescPassMode] = words.passMode;
    d[DescExtraSteps] = words.extraSteps;
    t->bandWidth = words.extraSteps;
    t->remapEnabled = 0;
}

bool SpanKeepElements(SpanTransition* t, std::vector<StepRunList*>& built) {
    const bool complete = std::find(built.begin(), built.end(), nullptr) == built.end();
    t->elements = static_cast<StepRunList**>(PlatAlloc(sizeof(StepRunList*) * std::max<std::size_t>(built.size(), 1)));
    if (!complete || !t->elements || !SpanAllocOutput(t, static_cast<std::int32_t>(built.size()))) {
        for (StepRunList* e : built) SpanFreeRunList(e);
        PlatFree(t->elements);
        t->elements = nullptr;
        return false;
    }
    std::copy(built.begin(), built.end(), t->elements);
    t->elementCount = static_cast<std::int32_t>(built.size());
    t->descriptor[DescSteps] = t->elementCount;
    return true;
}

StepRunList* SpanElementOfPixels(const std::vector<std::pair<std::int32_t, std::int32_t>>& pixels,
                                 std::int32_t rows) {
    StepRunList* e = SpanNewRunList(static_cast<std::int32_t>(pixels.size()), rows);
    if (!e) return nullptr;
    std::fill(e->rowCounts, e->rowCounts + rows, WORD{0});
    for (const auto& p : pixels) e->rowCounts[p.second] += 1;
    // A counting sort by row: each pixel goes to its row's next entry, so the
    // pixels of one row keep their order.
    std::vector<std::int32_t> next(static_cast<std::size_t>(std::max(rows, 1)));
    for (std::int32_t y = 0, at = 0; y < rows; at += e->rowCounts[y], ++y) next[static_cast<std::size_t>(y)] = at;
    for (const auto& p : pixels) e->entries[next[static_cast<std::size_t>(p.second)]++].x = static_cast<WORD>(p.first);
    return e;
}
