// Direct blits: bitmap rows written straight into the primary surfaces under
// a window, converted into each monitor's pixel format and kept off the parts
// that other windows cover.
#pragma once

#include <cstdint>

#include "display/pal_blit.h"

// Switches direct drawing on (1) or off (0); returns the previous setting.
std::int32_t BlitEnable(std::int32_t on);

// While band-wise drawing is active, draws the DIB rows of a presentation and
// returns 1; otherwise draws nothing and returns 0.
std::int32_t BlitDrawRows(const PalBlitArgs& a);

// Enlarges a DIB straight into every monitor it overlaps; 1 when it drew on
// all of them, 0 when the caller must draw it another way.
std::int32_t BlitStretchDib(const PalBlitArgs& a);
