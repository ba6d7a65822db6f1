// The Layer III frame header and side information, read from the bytes that
// follow the sync.
#pragma once

#include <cstdint>

#include "audio/decode/l3_bits.h"

struct L3Header {
    int lowSamplingFrequency = 0;   // 1 for MPEG-2 (half rates)
    int crc = 0;                    // a 16-bit CRC follows the header
    int bitRateIndex = 0;
    int samplingIndex = 0;          // 0 to 2 within the version's table
    int padding = 0;
    int mode = 0;                   // 3 = single channel
    int modeExtension = 0;          // bit 1 mid-side, bit 0 intensity stereo
    int sampleRate = 0;
    int bitRate = 0;                // bits per second, -1 for index 0 or 15
    int channels = 0;
    int granules = 0;               // 2 (MPEG-1) or 1 (MPEG-2)
};

struct L3GranuleInfo {
    int part23Length = 0;
    int bigValues = 0;
    int globalGain = 0;
    int scalefacCompress = 0;
    int windowSwitching = 0;
    int blockType = 0;
    int mixedBlock = 0;
    int tableSelect[3] = {0, 0, 0};
    int subblockGain[3] = {0, 0, 0};
    int region0Count = 0;
    int region1Count = 0;
    int preflag = 0;
    int scalefacScale = 0;
    int count1Table = 0;
};

struct L3SideInfo {
    int mainDataBegin = 0;
    int scfsi[2][4] = {};
    L3GranuleInfo gr[2][2];   // [granule][channel]
};

// Layer III bit rates in kbit/s by [MPEG-2][index]; 0 for the free format and
// the forbidden index 15.
extern const int kL3BitRates[2][16];

// Header length in bytes for the version and channel count: 4-byte header,
// 2 bytes of CRC when present, and the side information.
int L3SideInfoBytes(int lowSamplingFrequency, int channels);

// Reads the 32 header bits (sync included) and the CRC when present. False for
// a sampling index of 3.
bool L3ParseHeader(L3Bits& bits, L3Header& header);

// Reads the side information that follows the header. False when it is
// rejected (a window-switching granule with the reserved block type 0).
bool ParseSideInfo(L3Bits& bits, const L3Header& header, L3SideInfo& side);
