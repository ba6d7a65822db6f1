// The simple wipes (family ssSimpleWipes): ten span classes whose elements
// are straight columns, rows or lines, so that the new picture comes in by
// one or two straight edges: left to right, top to bottom, diagonally from a
// corner, from two corners towards the diagonal between them, in two halves
// running opposite ways, or from both edges towards the middle. Direction 1
// runs the same elements backwards.
#pragma once

#include "transitions/span/span_base.h"

extern const SpanClass kSsWipeLRClass;
extern const SpanClass kSsWipeTBClass;
extern const SpanClass kSsWipeLTRBClass;
extern const SpanClass kSsWipeLBRTClass;
extern const SpanClass kSsDoubleWipeLRRLClass;
extern const SpanClass kSsDoubleWipeTBBTClass;
extern const SpanClass kSsWipeDIULLRClass;
extern const SpanClass kSsWipeDILLURClass;
extern const SpanClass kSsCloseHClass;
extern const SpanClass kSsCloseVClass;
