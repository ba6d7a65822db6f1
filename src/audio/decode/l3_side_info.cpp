#include "audio/decode/l3_side_info.h"

const int kL3BitRates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

namespace {

constexpr int kSampleRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

bool ParseGranule(L3Bits& bits, int lowSamplingFrequency, L3GranuleInfo& g) {
    g.part23Length = static_cast<int>(bits.Read(12));
    g.bigValues = static_cast<int>(bits.Read(9));
    if (g.bigValues > 288) g.bigValues = 288;
    g.globalGain = static_cast<int>(bits.Read(8));
    g.scalefacCompress = static_cast<int>(bits.Read(lowSamplingFrequency ? 9 : 4));
    g.windowSwitching = static_cast<int>(bits.Read(1));
    if (g.windowSwitching) {
        g.blockType = static_cast<int>(bits.Read(2));
        g.mixedBlock = static_cast<int>(bits.Read(1));
        g.tableSelect[0] = static_cast<int>(bits.Read(5));
        g.tableSelect[1] = static_cast<int>(bits.Read(5));
        g.tableSelect[2] = 0;
        for (int& gain : g.subblockGain) gain = static_cast<int>(bits.Read(3));
        g.region0Count = (g.blockType == 2 && !g.mixedBlock) ? 8 : 7;
        g.region1Count = 20 - g.region0Count;
        if (g.blockType == 0) return false;
    } else {
        g.blockType = 0;
        g.mixedBlock = 0;
        for (int& table : g.tableSelect) table = static_cast<int>(bits.Read(5));
        for (int& gain : g.subblockGain) gain = 0;
        g.region0Count = static_cast<int>(bits.Read(4));
        g.region1Count = static_cast<int>(bits.Read(3));
    }
    // MPEG-2 has no preflag bit: it follows from scalefac_compress.
    g.preflag = lowSamplingFrequency ? 0 : static_cast<int>(bits.Read(1));
    g.scalefacScale = static_cast<int>(bits.Read(1));
    g.count1Table = static_cast<int>(bits.Read(1));
    return true;
}

}  // namespace

int L3SideInfoBytes(int lowSamplingFrequency, int channels) {
    if (lowSamplingFrequency) return channels == 1 ? 9 : 17;
    return channels == 1 ? 17 : 32;
}

bool L3ParseHeader(L3Bits& bits, L3Header& h) {
    bits.Skip(12);
    h.lowSamplingFrequency = bits.Read(1) == 0 ? 1 : 0;
    bits.Skip(2);
    h.crc = bits.Read(1) == 0 ? 1 : 0;
    h.bitRateIndex = static_cast<int>(bits.Read(4));
    h.samplingIndex = static_cast<int>(bits.Read(2));
    if (h.samplingIndex == 3) return false;
    h.sampleRate = kSampleRates[h.lowSamplingFrequency][h.samplingIndex];
    const int kbits = kL3BitRates[h.lowSamplingFrequency][h.bitRateIndex];
    h.bitRate = kbits == 0 ? -1 : kbits * 1000;
    h.padding = static_cast<int>(bits.Read(1));
    bits.Skip(1);
    h.mode = static_cast<int>(bits.Read(2));
    h.channels = h.mode == 3 ? 1 : 2;
    h.modeExtension = static_cast<int>(bits.Read(2));
    bits.Skip(4);
    if (h.crc) bits.Skip(16);
    h.granules = h.lowSamplingFrequency ? 1 : 2;
    return true;
}

bool ParseSideInfo(L3Bits& bits, const L3Header& h, L3SideInfo& side) {
    const int channels = h.channels;
    if (h.lowSamplingFrequency) {
        side.mainDataBegin = static_cast<int>(bits.Read(8));
        bits.Skip(channels == 1 ? 1 : 2);
    } else {
        side.mainDataBegin = static_cast<int>(bits.Read(9));
        bits.Skip(channels == 1 ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch)
            for (int& band : side.scfsi[ch]) band = static_cast<int>(bits.Read(1));
    }
    for (int gr = 0; gr < h.granules; ++gr)
        for (int ch = 0; ch < channels; ++ch)
            if (!ParseGranule(bits, h.lowSamplingFrequency, side.gr[gr][ch])) return false;
    return true;
}
