// The cross-fade's kernels: each writes the updated rows of one monitor
// (rows passIndex, passIndex + passCount, ...) as a mix of the two frames.
// The wide members (MMX, AMD, SSE) mix every byte in 256 levels with SSE2
// and compute exactly what KrnBlendPixelWide computes; they differ only in
// how they prefetch the next updated row. The plain members mix through two
// weight tables made per call. The clip members draw only the visible
// columns of each row. BlendPortable and BlendPortableClip are a portable
// form of another mix that nothing calls.
#pragma once

#include <cstdint>

#include "display/devices/ddraw_surface.h"
#include "host/base.h"

struct ClipSegments;

// Per-call weight tables of the plain members.
struct BlendWeightTables {
    DWORD from8[256], to8[256];         // (v x f) >> 8, (v x t) >> 8
    DWORD from16[3][64], to16[3][64];   // the same placed in a 16-bit pixel
};

// One monitor's blend. Both frames are addressed with the from-frame's pitch.
struct BlendJob {
    std::int32_t fromWeight = 256;  // f, 0 to 256; the new frame weighs 256 - f
    std::int32_t passIndex = 0, passCount = 1;
    const DWORD* from = nullptr;
    const DWORD* to = nullptr;
    std::int32_t pitch = 0;
    PixelRef target;
    LONG targetPitch = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t bitsPerPixel = 32;  // 32, 24 or 16; any other depth draws nothing
    const std::int32_t* shifts = nullptr;  // blue, green, red of a 16-bit pixel
    const std::int32_t* widths = nullptr;
    const ClipSegments* clip = nullptr;    // the clip members' segments
    BlendWeightTables* tables = nullptr;   // the plain members' scratch
};

using BlendKernelFn = void (*)(const BlendJob& job);

// The wide members' mix of one pixel word: each byte (from x f + to x (256 - f)) >> 8.
DWORD KrnBlendPixelWide(DWORD from, DWORD to, DWORD fromWeight);

void KrnBlendMmx(const BlendJob& job);
void KrnBlendAmd(const BlendJob& job);  // prefetches into every cache level
void KrnBlendSse(const BlendJob& job);  // prefetches with PREFETCHT0
void KrnBlendMmxClip(const BlendJob& job);
void KrnBlendAmdClip(const BlendJob& job);
void KrnBlendSseClip(const BlendJob& job);
void KrnBlend(const BlendJob& job);
void KrnBlendClip(const BlendJob& job);

// Each byte from + ((to - from) x (256 - f) >> 8); 16-bit pixels from
// channels the frames hold already reduced.
void BlendPortable(const BlendJob& job);
void BlendPortableClip(const BlendJob& job);

// The member for the capability words: with MMX the AMD member when 3DNow is
// set, else the SSE member when SSE is set, else the MMX member; without MMX
// the plain member; the clip form of each when clipped.
BlendKernelFn KrnPickBlend(std::uint32_t mmx, std::uint32_t amd3dNow, std::uint32_t intelSse, bool clipped);
