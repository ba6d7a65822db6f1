// The rectangle wipes (family ssRectWipes): seven span classes built from
// rows, columns and straight outlines: a rectangle and a diamond growing from
// the centre, a cross growing from the centre until the four corners go
// last, and blinds and billboards that open many bands at once, either all
// together or one band after the other.
#pragma once

#include "transitions/span/span_base.h"

extern const SpanClass kSsRectOutClass;
extern const SpanClass kSsBlindsClass;
extern const SpanClass kSsMBlindsTBClass;
extern const SpanClass kSsBillboardClass;
extern const SpanClass kSsMovingBillBoardLRClass;
extern const SpanClass kSsDiamondClass;
extern const SpanClass kSsCornerOutClass;
