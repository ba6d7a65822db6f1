// The Layer I/II polyphase synthesis filter bank, in 16- and 32-bit fixed
// point: the matrixing of a block's 32 subband samples with 16-bit cosines
// into 16-bit history values, and the window of 16 products per output
// summed in 32 bits.
//
// The history of each channel is a ring of 1024 16-bit values, 64 per block,
// which the ring position walks backwards a block at a time; it carries the
// 16-block history across frames. Each block is stored twice, at its place
// and 1024 values on, so the window reads the ring without wrapping.
#pragma once

#include <cstdint>

struct SynthesisRing {
    std::int32_t position = 0;
    std::int16_t values[2][2048] = {};
};

// Moves the ring position back one block (0 becomes 960); once per block,
// before the channels' SynthesisFilter calls.
inline void SynthStepRing(SynthesisRing& ring) { ring.position = (ring.position - 64) & 1023; }

// Turns one channel's block of subband samples (1.0 = 16384; subbands from
// `count` on are silent) into 32 PCM samples, written `step` samples apart.
// The sample is doubled into 16 bits, so magnitudes of 1.0 and more wrap.
// Sums beyond the 16-bit range saturate.
void SynthFilterBlock(const std::int32_t* samples, std::int32_t count, SynthesisRing& ring, int channel,
                      std::int16_t* out, int step);
