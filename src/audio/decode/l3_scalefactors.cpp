// Scale factors of MPEG-1 (slen1/slen2 with scfsi reuse) and MPEG-2 (partitions
// chosen by scalefac_compress, intensity-stereo partitions for the right channel).

#include <cstring>

#include "audio/decode/l3_granule_parts.h"

namespace {

void ReadMpeg1(L3Bits& bits, const L3SideInfo& side, int gr, int ch, const L3GranuleInfo& g,
               L3Scalefactors& sf) {
    const int slen1 = kL3Slen[0][g.scalefacCompress];
    const int slen2 = kL3Slen[1][g.scalefacCompress];
    if (L3IsShort(g)) {
        int band = 0;
        if (g.mixedBlock) {
            for (; band < 8; ++band) sf.l[band] = static_cast<std::uint8_t>(bits.Read(slen1));
            band = 3;
        }
        for (; band < 12; ++band)
            for (int w = 0; w < 3; ++w)
                sf.s[band][w] = static_cast<std::uint8_t>(bits.Read(band < 6 ? slen1 : slen2));
        for (int w = 0; w < 3; ++w) sf.s[12][w] = 0;
        return;
    }
    constexpr int kGroups[5] = {0, 6, 11, 16, 21};
    for (int k = 0; k < 4; ++k) {
        if (gr == 1 && side.scfsi[ch][k]) continue;   // granule 0's values stay
        for (int band = kGroups[k]; band < kGroups[k + 1]; ++band)
            sf.l[band] = static_cast<std::uint8_t>(bits.Read(k < 2 ? slen1 : slen2));
    }
    sf.l[21] = 0;
}

// Scale-factor lengths and partition table of an MPEG-2 granule.
int Mpeg2Lengths(int compress, bool intensityRight, int slen[4], int& preflag) {
    preflag = 0;
    if (intensityRight) {
        const int c = compress >> 1;
        if (c < 180) {
            slen[0] = c / 36, slen[1] = c % 36 / 6, slen[2] = c % 36 % 6, slen[3] = 0;
            return 3;
        }
        if (c < 244) {
            const int d = c - 180;
            slen[0] = d % 64 >> 4, slen[1] = d % 16 >> 2, slen[2] = d % 4, slen[3] = 0;
            return 4;
        }
        const int d = c - 244;
        slen[0] = d / 3, slen[1] = d % 3, slen[2] = 0, slen[3] = 0;
        return 5;
    }
    if (compress < 400) {
        slen[0] = (compress >> 4) / 5, slen[1] = (compress >> 4) % 5;
        slen[2] = (compress & 15) >> 2, slen[3] = compress & 3;
        return 0;
    }
    if (compress < 500) {
        const int d = compress - 400;
        slen[0] = (d >> 2) / 5, slen[1] = (d >> 2) % 5, slen[2] = d & 3, slen[3] = 0;
        return 1;
    }
    const int d = compress - 500;
    slen[0] = d / 3, slen[1] = d % 3, slen[2] = 0, slen[3] = 0;
    preflag = 1;
    return 2;
}

void ReadMpeg2(L3Bits& bits, const L3Header& header, int ch, L3GranuleInfo& g, L3Scalefactors& sf) {
    const bool intensityRight = ch == 1 && (header.modeExtension & 1);
    int slen[4];
    const int table = Mpeg2Lengths(g.scalefacCompress, intensityRight, slen, g.preflag);
    const int kind = L3IsShort(g) ? (g.mixedBlock ? 2 : 1) : 0;
    const std::uint8_t* counts = kL3PartitionBands[table][kind];

    std::memset(sf.illegalL, 0, sizeof sf.illegalL);
    std::memset(sf.illegalS, 0, sizeof sf.illegalS);
    // The values come in band order: long bands (all of them, or the first six
    // of a mixed block), then short bands three windows at a time.
    const int longCount = kind == 0 ? 22 : kind == 2 ? 6 : 0;
    int longBand = 0;
    int shortBand = kind == 2 ? 3 : 0;
    int window = 0;
    for (int p = 0; p < 4; ++p) {
        const std::uint8_t illegal = static_cast<std::uint8_t>((1 << slen[p]) - 1);
        for (int k = 0; k < counts[p]; ++k) {
            const std::uint8_t value = static_cast<std::uint8_t>(bits.Read(slen[p]));
            if (longBand < longCount) {
                sf.l[longBand] = value;
                sf.illegalL[longBand++] = illegal;
                continue;
            }
            sf.s[shortBand][window] = value;
            sf.illegalS[shortBand] = illegal;
            if (++window == 3) window = 0, ++shortBand;
        }
    }
    for (; longBand < 22; ++longBand) sf.l[longBand] = 0;
    for (; shortBand < 13; ++shortBand)
        for (int w = 0; w < 3; ++w) sf.s[shortBand][w] = 0;
}

}  // namespace

void L3ReadScalefactors(L3Bits& bits, const L3Header& header, const L3SideInfo& side, int gr,
                        int ch, L3GranuleInfo& g, L3Scalefactors& sf) {
    if (header.lowSamplingFrequency)
        ReadMpeg2(bits, header, ch, g, sf);
    else
        ReadMpeg1(bits, side, gr, ch, g, sf);
}
