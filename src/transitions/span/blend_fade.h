// The cross-fade "ssBlend": every pixel redrawn at every step as a mix of the
// two frames, weighted along an S-shaped easing curve, in three interleaved
// thirds of the rows per refresh on displays without a fast blend.
#pragma once

#include <cstdint>

#include "display/devices/ddraw_surface.h"
#include "host/base.h"
#include "transitions/base/trans_class.h"
#include "transitions/span/blend_kernels.h"

struct ClipSegments;

extern const TransitionClass kSsBlendClass;

// The blend of one monitor: rows passIndex, passIndex + passCount, ... of
// the picture, each pixel from x f + to x (256 - f) over 256.
void SpanBlendFrames(std::int32_t fromWeight, std::int32_t passIndex, std::int32_t passCount, const DWORD* from,
                     std::int32_t fromPitch, const DWORD* to, std::int32_t toPitch, PixelRef target, LONG targetPitch,
                     std::int32_t width, std::int32_t height, std::int32_t mmx, std::int32_t bitsPerPixel,
                     const std::int32_t shifts[3], const std::int32_t widths[3], const ClipSegments* clip,
                     BlendWeightTables* tables);
