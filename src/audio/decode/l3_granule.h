// Decoding of the granules of one Layer III frame into 16-bit PCM, with the
// state that runs from frame to frame (scale factors for reuse, IMDCT overlap,
// synthesis history).
#pragma once

#include <cstdint>

#include "audio/decode/l3_bits.h"
#include "audio/decode/l3_side_info.h"

struct L3Scalefactors {
    std::uint8_t l[22];
    std::uint8_t s[13][3];
    // MPEG-2 intensity stereo: the position that marks a band as not
    // intensity-coded, (1 << slen) - 1 of the band's partition.
    std::uint8_t illegalL[22];
    std::uint8_t illegalS[13];
};

struct L3ChannelState {
    float overlap[32][18];
    float v[2048];    // synthesis history, kept twice so that no index wraps
    int vOffset;
};

struct L3DecoderState {
    L3Scalefactors scalefactors[2];
    L3ChannelState channels[2];
};

// Clears the overlap, the synthesis history and the stored scale factors.
void L3ResetState(L3DecoderState& state);

// Decodes the one (MPEG-2) or two (MPEG-1) granules of the frame from its main
// data into `out`: 576 samples per channel and granule, channels interleaved.
void DecodeGranules(const L3Header& header, const L3SideInfo& side, L3Bits& mainData,
                    L3DecoderState& state, std::int16_t* out);
