// What every span class does the same way: its creation with the direction
// and variant recorded in the descriptor, its destruction, its name by
// direction and variant, the descriptor words its Build fills, taking over
// the elements it built, and its table of operations.
#pragma once

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "transitions/span/span_base.h"

// A zeroed transition of the class; descriptor word 7 = direction, word 8 = 1
// for variant 2, words 9 and 10 as given. Null when memory runs out.
template <class T>
Transition* SpanCreate(const SpanClass* cls, std::int32_t direction, std::int32_t variant,
                       std::int32_t wantsReduced = 0, std::int32_t isCut = 0) {
    T* t = new (std::nothrow) T{};
    if (!t) return nullptr;
    t->cls = cls;
    t->descriptor[DescDirection] = direction;
    t->descriptor[DescTwoPass] = variant == 2 ? 1 : 0;
    t->descriptor[DescWantsReduced] = wantsReduced;
    t->descriptor[DescSpare] = isCut;
    return t;
}

template <class T>
void SpanDestroy(Transition* t) {
    delete static_cast<T*>(t);
}

// Descriptor words 0 to 6 as a Build fills them.
struct SpanDescriptorWords {
    std::int32_t duration, steps, word2, reverseOdd, word4, passMode, extraSteps;
};

// The class's name for (direction, variant) from its names indexed by
// 2 x direction + variant - 1; a missing second variant falls back on the
// first, a missing direction on direction 0.
const char* SpanNameOf(const char* const names[4], std::int32_t direction, std::int32_t variant);

// Words 0 to 6; the band width is word 6 and the remap is off.
void SpanSetDescriptor(SpanTransition* t, const SpanDescriptorWords& words);

// An element of the given (x, y) pixels, without pixel words, in row order
// and in list order within a row. Null when memory runs out.
StepRunList* SpanElementOfPixels(const std::vector<std::pair<std::int32_t, std::int32_t>>& pixels,
                                 std::int32_t rows);

// Takes ownership of the built elements and makes the output array; the
// element count becomes descriptor word 1. False (with everything freed)
// when one of them could not be made.
bool SpanKeepElements(SpanTransition* t, std::vector<StepRunList*>& built);

template <const char* const* Names>
const char* SpanNamed(std::int32_t direction, std::int32_t variant) {
    return SpanNameOf(Names, direction, variant);
}

template <const SpanClass* Class, class T = SpanTransition>
Transition* SpanCreateOf(std::int32_t direction, std::int32_t variant) {
    return SpanCreate<T>(Class, direction, variant);
}

using SpanElementsFn = std::int32_t (*)(Transition*, std::int32_t, StepRunList***, std::int32_t*);

// The table of a span class named by Names (indexed as for SpanNameOf) whose
// objects are T: the base operations, the class's Build and, unless given,
// the base's step and final element routines.
template <const char* const* Names, const SpanClass* Class, class T = SpanTransition>
constexpr SpanClass SpanClassTable(std::int32_t (*build)(Transition*),
                                   SpanElementsFn elements = &TransSpanStepElements,
                                   SpanElementsFn final = &TransSpanFinalElements) {
    return SpanClass{{&SpanNamed<Names>, 0, &SpanCreateOf<Class, T>, &SpanDestroy<T>, &TransSpanBegin,
                      &TransSpanEnd, &TransSpanDescribe, &TransSpanDraw, &TransSpanConfigure,
                      &TransSpanMapPosition, &TransSpanFinish, &TransSpanReset},
                     elements,
                     build,
                     nullptr,
                     final};
}
