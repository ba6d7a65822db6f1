// The span fades: the immediate cut "ssNone" (also the engine's fall-back of
// last resort) and the pseudo-random reveals "ssDissolve" (pixel by pixel)
// and "ssSquares" (square by square), whose cells come in the order of a
// Galois shift register over the cell coordinates.
#pragma once

#include <cstdint>

#include "transitions/span/span_base.h"

extern const SpanClass kSsNoneClass;
extern const SpanClass kSsDissolveClass;
extern const SpanClass kSsSquaresClass;

// The feedback masks of the register by number of state bits (0 to 32).
extern const std::uint32_t kDissolveTaps[33];
// The number of binary digits of v.
std::int32_t TransBitLength(std::uint32_t v);

// The register over a grid of gw x gh cells: the cells in visiting order
// from state 1 until it returns to 1 (cell (0, 0) never comes).
struct DissolveRegister {
    std::uint32_t state = 1;
    std::uint32_t mask = 0;
    std::int32_t columnBits = 0;
    std::int32_t gw = 0, gh = 0;
};
DissolveRegister DissolveStart(std::int32_t gw, std::int32_t gh);
// Steps once; true when the new state is back at 1.
bool DissolveStep(DissolveRegister* r);
// The current state's cell; false when it lies outside the grid.
bool DissolveCell(const DissolveRegister& r, std::int32_t* column, std::int32_t* row);
