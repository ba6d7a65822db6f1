// The span transition base: a span class cuts the picture into elements (the
// pixels one step changes), ordered once at Begin; each step draws the next
// elements from the new picture straight into the locked screen memory of
// every monitor the picture covers. The base owns Begin, End, Draw,
// Configure, MapPosition, Finish and Reset, the step routines that turn a
// position into a list of elements (one- and two-pass alpha, the lead band,
// the final batches of ten) and the pipelining of Draw: each call shows the
// step the previous call prepared, right after the refresh wait, and then
// prepares the next one while the display is unlocked.
#pragma once

#include <cstdint>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "transitions/base/blend_tables.h"
#include "transitions/base/buffer_pool.h"
#include "transitions/base/run_list.h"
#include "transitions/base/trans_class.h"

// 1: span transitions draw their newest band of steps black before it takes
// the new picture. The player sets it once from show 0, before any run.
extern std::int32_t LeadBandFlag;
// Sets it, from show 0 of the show set.
void TransSetLeadBand(std::int32_t flag);

struct SpanClass : TransitionClass {
    // The elements to draw to reach the position; 1 when no further batch
    // follows for it.
    std::int32_t (*ElementsAt)(Transition* transition, std::int32_t position, StepRunList*** list,
                               std::int32_t* count);
    // Builds the elements; 0 ready, anything else refuses the run.
    std::int32_t (*Build)(Transition* transition);
    void (*Release)(Transition* transition);  // may be null
    // The complete picture of the position in batches; 1 with the last.
    std::int32_t (*FinalElements)(Transition* transition, std::int32_t position, StepRunList*** list,
                                  std::int32_t* count);
};

struct SpanTransition : Transition {
    std::int32_t width = 0, height = 0;
    Frame* from = nullptr;
    Frame* to = nullptr;
    std::int32_t currentPosition = 0;
    StepRunList** elements = nullptr;   // in step order
    std::int32_t elementCount = 0;
    DrawnMap* drawnMap = nullptr;
    DisplayContext* display = nullptr;
    std::int32_t viewX = 0, viewY = 0;  // the viewport origin Begin set, the picture centred
    LockList lockList;
    std::int32_t mmx = 0, amd3dNow = 0, sse = 0;
    std::int32_t params[kRunParams] = {};
    StepRunList** output = nullptr;     // room for 2 x steps per pass
    std::int32_t bandWidth = 0;
    std::int32_t pending = 0;
    std::int32_t preparedPosition = 0;
    std::int32_t preparedLast = 0;
    const BYTE* preparedStream = nullptr;  // in pool buffer 3
    std::int32_t remapEnabled = 0;
    std::int32_t* remap = nullptr;      // step within a pass -> step to draw
    std::int32_t finalBatchActive = 0, finalBatchNext = 0;
    BufferPool* pool = nullptr;
    TransitionRun* run = nullptr;
    std::int32_t descriptor[kDescWords] = {};
    // This run's blend tables, one set per piece of the picture, so that
    // every monitor is blended in its own layout.
    SpanBlendTables tables[kFrameMaxPieces];
};

// Base operations of every span class.
std::int32_t TransSpanBegin(Transition* transition, std::int32_t mode, Frame* from, Frame* to,
                            DisplayContext* display, TransitionRun* run);
void TransSpanEnd(Transition* transition);
void TransSpanDraw(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t timed);
void TransSpanConfigure(Transition* transition, const std::int32_t parameters[kRunParams]);
std::int32_t TransSpanMapPosition(Transition* transition, std::int32_t position);
void TransSpanFinish(Transition* transition, std::int32_t position);
void TransSpanReset(Transition* transition);
void TransSpanDescribe(Transition* transition, std::int32_t descriptor[kDescWords]);

// Step routines.
std::int32_t TransSpanStepElements(Transition* transition, std::int32_t position, StepRunList*** list,
                                   std::int32_t* count);
// The complete picture of a position in batches of at most ten elements, 1
// with the last: the elements the position has not reached first, then
// those it has, never both in one batch.
std::int32_t TransSpanFinalElements(Transition* transition, std::int32_t position, StepRunList*** list,
                                    std::int32_t* count);
std::int32_t SpanStepIndex(std::int32_t step, std::int32_t n, const std::int32_t parameters[kRunParams],
                           std::int32_t* alpha);
std::int32_t SpanFinalAlpha(std::int32_t element, std::int32_t position, const SpanTransition* transition);

// Display steps.
std::int32_t SpanLock(SpanTransition* transition);
void SpanPresent(SpanTransition* transition);
// tables: one set per piece of the frame.
void SpanDrawOnPieces(const BYTE* stream, DisplayContext* display, const KeyMap* keys, const LockList* lockList,
                      std::int32_t mmx, const Frame* frame, const SpanBlendTables* tables);

// Frees the element array, the output array, the drawn map and the remap table.
void SpanFreeElements(SpanTransition* transition);
// Allocates the output array for n steps per pass; false when memory runs out.
bool SpanAllocOutput(SpanTransition* transition, std::int32_t n);
