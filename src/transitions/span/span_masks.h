// The mask-picture transitions: a grey picture, the mask, is scaled to the
// picture size and every pixel joins the element of its mask grey level, so
// the new picture appears level by level, dark parts first in direction 0
// and light parts first in direction 1. Stars, swirls, spirals, brush
// strokes, waves, checkers and the jigsaw are the same build with different
// masks: grey JPEG files in the show's mask folder, or the generated jigsaw.
#pragma once

#include <cstdint>

#include "transitions/span/span_base.h"

extern const SpanClass kSsPlasmaClass;
extern const SpanClass kSsStarburstClass;
extern const SpanClass kSsSwirlClass;
extern const SpanClass kSsFlushClass;
extern const SpanClass kSsSpiralClass;
extern const SpanClass kSsStarClass;
extern const SpanClass kSsCStarClass;
extern const SpanClass kSsBrushLRClass;
extern const SpanClass kSsBrushTBClass;
extern const SpanClass kSsSquaretClass;
extern const SpanClass kSsWavesClass;
extern const SpanClass kSsCheckersClass;
extern const SpanClass kSsCWipeLTRBClass;
extern const SpanClass kSsCWipeRTLBClass;
extern const SpanClass kSsPuzzleClass;
extern const SpanClass kSsChekdoorClass;
// The solarize wipe, which the catalogue does not register: the new picture
// appears by the brightness of its pixels, darkest first ("ssSolarizeDL",
// direction 0) or brightest first ("ssSolarizeLD", direction 1).
extern const SpanClass kSsSolarizeDLClass;

// Longest mask path, terminator included; a longer one is refused.
inline constexpr std::size_t kMaskPathSize = 260;

// The folder that prefixes every mask file name (it ends with a path
// separator). The player sets it once at start-up from show 0.
void TransSetMaskFolder(const char* folder);
const char* TransMaskFolder();

// The Build of every mask class: the descriptor, then one element per grey
// level (256) of the mask scaled to the picture, turned clockwise by `turn`
// degrees first. The mask is the file named by the part of `maskName`
// after its last backslash and slash in the mask folder, or the generated
// jigsaw for "puzzle". 0 ready, 1 when there is no mask (nothing is kept).
std::int32_t TransBuildMask(Transition* transition, const char* maskName, std::int32_t duration,
                            std::int32_t passMode, std::int32_t word2, std::int32_t word3, std::int32_t band,
                            std::int32_t turn);
