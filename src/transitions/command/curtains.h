// The new picture arrives in horizontal bars that start one after another:
// in the curtains every bar slides in from the same side, in the interleaved
// bars they come alternately from the left and from the right, each with its
// own eased motion. The falling bars drop the bars of the new picture from
// above with gravity, the bottom bar first. The new picture waits in slot 0
// and the old one in slot 1; each step is a list of copies.
#pragma once

#include <cstdint>

#include "transitions/command/command_base.h"

// Bar i covers the picture rows [top, bottom) and starts at position start
// (the curtains and interleaved bars).
struct BarEntry {
    std::int32_t top, bottom, start;
};

// The state the bar classes share.
struct BarsTransition : CommandTransition {
    std::int32_t slotWidth = 0, slotHeight = 0;  // larger of client and picture size
    std::int32_t originX = 0, originY = 0;       // the picture's place in the window
    std::int32_t descriptor[kDescWords] = {};
    std::int32_t oldKept = 0;                    // slot 1 holds the old picture
    std::int32_t barHeight = 0;                  // k
    std::int32_t barCount = 0;                   // nb
    BarEntry* bars = nullptr;
    DrawCommand* commands = nullptr;             // the copy list of a step
};

struct CurtainTransition : BarsTransition {
    // The curtains' side (0 from the left, 1 from the right) or the
    // interleaved bars' rule (5: bar height from the screen height, -25: a
    // 25th of the client width).
    std::int32_t parameter = 0;
    std::int32_t interleaved = 0;
    std::int32_t travel = 0;        // d, or dL for the bars from the left
    std::int32_t travelRight = 0;   // dR, the bars from the right
    std::int32_t* ease = nullptr;   // EaseBuild(d or dL, EaseSquare)
    std::int32_t* easeRight = nullptr;
};

extern const CommandClass kSsCurtainLRClass;
extern const CommandClass kSsCurtainRLClass;
extern const CommandClass kSsIntBarsSClass;
extern const CommandClass kSsIntBarsBClass;
// Complete, but not in the catalogue: nothing creates it.
extern const CommandClass kSsFallingBarsClass;
