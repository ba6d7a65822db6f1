// The steps of granule decoding, each over one granule's 576 lines.
#pragma once

#include <cstdint>

#include "audio/l3_bits.h"
#include "audio/l3_granule.h"
#include "audio/l3_side_info.h"
#include "audio/l3_tables.h"

// The IMDCT and synthesis inputs carry a 2^20 scale; they are cut to integers
// toward zero first (values beyond 2^23 already are integers). `n` is a
// multiple of 4 or 2 more.
void L3TruncateInto(const float* in, float* out, int n);

inline bool L3IsShort(const L3GranuleInfo& g) { return g.windowSwitching && g.blockType == 2; }

// Reads the scale factors of one granule and channel (MPEG-1 with reuse of
// granule 0's by scfsi, MPEG-2 with its partitions). Sets g.preflag for MPEG-2.
void L3ReadScalefactors(L3Bits& bits, const L3Header& header, const L3SideInfo& side, int gr,
                        int ch, L3GranuleInfo& g, L3Scalefactors& sf);

// Lines times gain and scale factors, sign kept.
void L3Requantize(const std::int32_t* lines, int count, const L3GranuleInfo& g,
                  const L3Scalefactors& sf, const L3Bands& bands, int lowSamplingFrequency,
                  float* xr);

// Mid-side and intensity stereo over both channels of a granule.
// `rightCount` is the line count up to the right channel's last nonzero line.
void L3Stereo(float (*xr)[576], const L3Header& header, const L3GranuleInfo& right,
              const L3Scalefactors& rightSf, const L3Bands& bands, int rightCount);

// Short-block lines into window-interleaved order (a mixed block keeps its
// first 36 lines).
void L3Reorder(float* xr, const L3GranuleInfo& g, const L3Bands& bands);

// Alias-reduction butterflies between neighbouring subbands.
void L3Antialias(float* xr, const L3GranuleInfo& g);

// IMDCT, windowing and overlap-add of the 32 subbands, with frequency
// inversion; the result is 18 time slots of 32 subband samples, [slot][subband].
void L3Hybrid(const float* xr, const L3GranuleInfo& g, L3ChannelState& state, float (*slots)[32]);

// Polyphase synthesis of 18 time slots into 16-bit samples written every
// `stride` samples.
void L3Synthesize(const float (*slots)[32], L3ChannelState& state, std::int16_t* out, int stride);
