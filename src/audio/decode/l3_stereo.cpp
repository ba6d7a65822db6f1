// Stereo processing of a two-channel granule. The mode-extension bits apply in
// every two-channel mode: bit 0 intensity stereo, bit 1 mid-side.

#include <cmath>

#include "audio/decode/l3_granule_parts.h"

namespace {

constexpr float kInvSqrt2 = 0.707106782373095f;
constexpr int kNone = -1;   // a line that is not intensity-coded

// Intensity positions of the bands from `firstBand` on of one short window
// (or of the long bands when `window` is -1).
struct Positions {
    const L3Header& header;
    const L3Scalefactors& sf;
    const L3Bands& bands;
    signed char* pos;

    // A band's position, or kNone when it marks the band as not intensity-coded.
    int Value(int value, int illegal) const {
        if (header.lowSamplingFrequency) return value == illegal ? kNone : value;
        return value >= 7 ? kNone : value;
    }
    // The top band (21 long, 12 short) has no scale factor of its own: it
    // takes the position of the band below (none when that one's is the
    // illegal position). When intensity coding begins at the top band itself,
    // MPEG-2 gives it position 0, equal weights; MPEG-1 reads the band below's
    // scale factor as the position.
    int Top(bool first, int below, int belowValue, int belowIllegal) const {
        if (!first) return below;
        return header.lowSamplingFrequency ? 0 : Value(belowValue, belowIllegal);
    }
    void Long(int firstBand, int lastBand) const {
        int p = kNone;
        for (int b = firstBand; b < lastBand; ++b) {
            p = b < 21 ? Value(sf.l[b], sf.illegalL[b]) : Top(b == firstBand, p, sf.l[20], sf.illegalL[20]);
            for (int i = bands.longBands[b]; i < bands.longBands[b + 1]; ++i)
                pos[i] = static_cast<signed char>(p);
        }
    }
    void Short(int window, int firstBand) const {
        int p = kNone;
        for (int b = firstBand; b < 13; ++b) {
            p = b < 12 ? Value(sf.s[b][window], sf.illegalS[b])
                       : Top(b == firstBand, p, sf.s[11][window], sf.illegalS[11]);
            const int width = bands.shortBands[b + 1] - bands.shortBands[b];
            const int start = 3 * bands.shortBands[b] + window * width;
            for (int i = start; i < start + width; ++i) pos[i] = static_cast<signed char>(p);
        }
    }
};

// The band after the one that holds the last nonzero line of a short window
// among bands [firstBand, 13); firstBand when the window is silent there.
int FirstSilentShortBand(const float* right, const L3Bands& bands, int window, int firstBand) {
    for (int b = 12; b >= firstBand; --b) {
        const int width = bands.shortBands[b + 1] - bands.shortBands[b];
        const int start = 3 * bands.shortBands[b] + window * width;
        for (int i = start; i < start + width; ++i)
            if (right[i] != 0.0f) return b + 1;
    }
    return firstBand;
}

int FirstSilentLongBand(int rightCount, const L3Bands& bands, int bandLimit) {
    int b = 0;
    while (b < bandLimit && bands.longBands[b] < rightCount) ++b;
    return b;
}

void IntensityPositions(const float* right, const L3Header& header, const L3GranuleInfo& g,
                        const L3Scalefactors& sf, const L3Bands& bands, int rightCount,
                        signed char* pos) {
    const Positions positions{header, sf, bands, pos};
    if (!L3IsShort(g)) {
        positions.Long(FirstSilentLongBand(rightCount, bands, 22), 22);
        return;
    }
    const int firstShort = g.mixedBlock ? 3 : 0;
    bool anyShortSound = false;
    for (int w = 0; w < 3; ++w) {
        const int b = FirstSilentShortBand(right, bands, w, firstShort);
        anyShortSound = anyShortSound || b > firstShort;
        positions.Short(w, b);
    }
    // A mixed block whose short part is silent: intensity reaches into the
    // long bands of its first 36 lines too.
    if (g.mixedBlock && !anyShortSound) {
        const int longBands = header.lowSamplingFrequency ? 6 : 8;
        positions.Long(FirstSilentLongBand(rightCount, bands, longBands), longBands);
    }
}

void IntensityFactors(const L3Header& header, const L3GranuleInfo& right, int p, float& kl, float& kr) {
    if (!header.lowSamplingFrequency) {
        kl = L3GetTables().isRatio[p][0];
        kr = L3GetTables().isRatio[p][1];
        return;
    }
    const double i0 = (right.scalefacCompress & 1) ? 0.70710678118654752 : 0.84089641525371454;
    kl = kr = 1.0f;
    if (p == 0) return;
    if (p & 1)
        kl = static_cast<float>(std::pow(i0, (p + 1) / 2));
    else
        kr = static_cast<float>(std::pow(i0, p / 2));
}

}  // namespace

void L3Stereo(float (*xr)[576], const L3Header& header, const L3GranuleInfo& right,
              const L3Scalefactors& rightSf, const L3Bands& bands, int rightCount) {
    const bool midSide = (header.modeExtension & 2) != 0;
    signed char pos[576];
    for (signed char& p : pos) p = kNone;
    if (header.modeExtension & 1)
        IntensityPositions(xr[1], header, right, rightSf, bands, rightCount, pos);
    for (int i = 0; i < 576; ++i) {
        const float l = xr[0][i];
        const float r = xr[1][i];
        if (pos[i] != kNone) {
            float kl;
            float kr;
            IntensityFactors(header, right, pos[i], kl, kr);
            xr[0][i] = l * kl;
            xr[1][i] = l * kr;
        } else if (midSide) {
            xr[0][i] = (l + r) * kInvSqrt2;
            xr[1][i] = (l - r) * kInvSqrt2;
        }
    }
}
