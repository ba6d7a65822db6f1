// The radial wipes: rings growing from the centre (out, or out and back in
// by interleaved groups), a circle sliding up or across the picture, a radar
// beam or a whole diameter turning around the centre, and fans sweeping from
// the bottom or top edge to the vertical centre line. The beams and fans
// have more border pixels along the long sides than along the short ones,
// so each also makes a remap table through which the steps sweep at an even
// angular speed.
#pragma once

#include "transitions/span/span_base.h"

extern const SpanClass kSsCircleOutClass;
extern const SpanClass kSsCircleOutIntClass;
extern const SpanClass kSsRadarCWClass;
extern const SpanClass kSsDRadarCWClass;
extern const SpanClass kSsCircleBTClass;
extern const SpanClass kSsCircleLRClass;
extern const SpanClass kSsCircleLRFClass;
extern const SpanClass kSsFanBCloseClass;
extern const SpanClass kSsFanTCloseClass;
