// Two wipes from the top with a ragged front, built column by column: the
// front of "ssSineTB" is a sine wave travelling sideways while it descends,
// that of "ssRandomTB" advances each column in random jumps drawn from the
// engine's generator (the one of the weighted choice), so its list differs
// from run to run. Direction 1 reveals from the bottom up.
#pragma once

#include "transitions/span/span_base.h"

extern const SpanClass kSsSineTBClass;
extern const SpanClass kSsRandomTBClass;
