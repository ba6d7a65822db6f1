// The opening slides: the old picture splits in the middle, into two halves
// or four quarters, and the parts slide apart towards the edges like doors,
// revealing the new picture, which stands still at its place. Build stores
// the old picture's parts at the far ends of slot 0; each step draws the
// newly revealed strips of the new picture into the middle of the slot, and
// band-wise copies show the parts at their moved places.
#pragma once

#include <cstdint>

#include "transitions/command/command_base.h"
#include "transitions/command/copy_list.h"

struct SlideOpenTransition : CommandTransition {
    std::int32_t vertical = 0;           // ssSlideOpenV; the corners have no direction
    std::int32_t corners = 0;            // ssSlideOpenCorners
    std::int32_t slotWidth = 0, slotHeight = 0;  // larger of client and picture size
    std::int32_t originX = 0, originY = 0;       // the picture's place in the window
    RECT area{};                         // the part of the window slot 0 covers
    // The halves of the motion extents: m1 = (extent + 1) >> 1, m2 the rest
    // (x from the slot width, y from the slot height).
    std::int32_t m1x = 0, m2x = 0, m1y = 0, m2y = 0;
    // The old picture's split column and row: the picture line at the
    // window's middle line.
    std::int32_t splitX = 0, splitY = 0;
    std::int32_t descriptor[kDescWords] = {};
    CopyList copies;
    std::int32_t* ease = nullptr;        // EaseBuildIn(n, EaseCubic)
    std::int32_t n = 0;
    // How far the new picture has been drawn into the slot: columns
    // [left, right) and rows [top, bottom), all starting at the middle.
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

extern const CommandClass kSsSlideOpenHClass;
extern const CommandClass kSsSlideOpenVClass;
extern const CommandClass kSsSlideOpenCornersClass;
