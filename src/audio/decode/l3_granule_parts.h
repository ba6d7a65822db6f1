// The steps of granule decoding, each over one granule's 576 lines.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "audio/decode/l3_bits.h"
#include "audio/decode/l3_granule.h"
#include "audio/decode/l3_side_info.h"
#include "audio/decode/l3_tables.h"

// The IMDCT and synthesis inputs carry a 2^20 scale; they are cut to integers
// toward zero first (values beyond 2^23 already are integers).
inline __m128 L3Truncate4(__m128 v) {
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(8388608.0f));
    const __m128 cut = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    return _mm_or_ps(_mm_and_ps(small, cut), _mm_andnot_ps(small, v));
}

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
// inversion; the result is 18 time slots of each subband, [subband][slot].
void L3Hybrid(const float* xr, const L3GranuleInfo& g, L3ChannelState& state, float (*subbands)[18]);

// Polyphase synthesis of the 18 time slots of the subbands into 16-bit
// samples written every `stride` samples.
void L3Synthesize(const float (*subbands)[18], L3ChannelState& state, std::int16_t* out, int stride);
