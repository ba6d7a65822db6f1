// The Layer I/II polyphase synthesis filter bank, in 16- and 32-bit fixed
// point: the matrixing of a block's 32 subband samples into the history, and
// the window of 16 products per output.
//
// A SynthesisFilter comes in eight kinds, each at full rate (32 outputs per
// block) or half rate (16: outputs 1, 3, ... 31 of the full filter):
//   0, 1  the history in floats, the window summed in extended precision;
//   2-4   the history in 32-bit integers, the window in plain code, in a
//         loop over arranged coefficients, or unrolled for each ring position;
//   5, 6  the history in 16 bits, the window in plain code, or unrolled with
//         each product split into high and low halves;
//   7     the frame decoders' kind: 16-bit matrixing with one multiply-high
//         per subband and output, the history in 16 bits, and the window
//         summed in pairs, in SSE2.
// Kinds 0 to 6 share a matrixing through tables of products that needs no
// multiplication; those tables are allocated with the filter.
#pragma once

#include <cstdint>

// The history of both channels, which the ring position walks backwards a
// block at a time; it carries the 16-block history across frames. Each kind
// keeps it in its own representation, each block stored twice, a ring's
// length apart, so that the window reads the ring without wrapping.
struct SynthesisRing {
    std::int32_t position = 0;
    alignas(16) std::int16_t values[2][2048] = {};   // kinds 5 to 7
    alignas(16) std::int32_t words[2][1024] = {};    // kinds 2 to 4
    alignas(16) float floats[2][1024] = {};          // kinds 0 and 1
};

class SynthesisFilter {
public:
    virtual ~SynthesisFilter() = default;
    SynthesisFilter() = default;
    SynthesisFilter(const SynthesisFilter&) = delete;
    SynthesisFilter& operator=(const SynthesisFilter&) = delete;

    // Turns one channel's block of subband samples (1.0 = 16384; subbands
    // from `count` on are silent) into 32 PCM samples (16 at half rate),
    // written `step` samples apart. Sums beyond the 16-bit range saturate.
    // Kind 7 writes a stereo pair (step 2) in two passes: channel 0 leaves
    // its samples in groups of four at the start of each 16-byte stretch,
    // channel 1 interleaves its own with them, so channel 0 goes first.
    virtual void Synthesize(int channel, const std::int32_t* samples, std::int16_t* out, int step,
                            std::int32_t count, SynthesisRing& ring) = 0;
    // Moves the ring position back one block; once per block, before the
    // channels' Synthesize calls.
    virtual void StepRing(std::int32_t& position) = 0;
};

// The kind the frame decoders ask for.
inline constexpr int kSynthKindFrame = 7;

// A new filter of the kind (0 to 7) and rate; null for another kind or when
// memory runs out.
SynthesisFilter* SynthCreateFilter(int kind, bool halfRate);

using SynthesisFactory = SynthesisFilter* (*)(int kind, bool halfRate);
