#include "audio/decode/l3_granule.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "audio/decode/l3_granule_parts.h"
#include "audio/decode/l3_huffman.h"

namespace {

// x^(4/3) for the magnitudes above the table's that linbits reach (at most
// 15 + 8191), computed as for any other.
constexpr std::int32_t kLargestLine = 15 + 8191;

float Pow43Large(std::int32_t magnitude) {
    static const struct Built {
        float p[kLargestLine + 1];
        Built() {
            for (std::int32_t m = 0; m <= kLargestLine; ++m) p[m] = static_cast<float>(std::pow(static_cast<double>(m), 4.0 / 3.0));
        }
    } built;
    return magnitude <= kLargestLine ? built.p[magnitude]
                                     : static_cast<float>(std::pow(static_cast<double>(magnitude), 4.0 / 3.0));
}

float ScaleLine(const float* pow43, std::int32_t v, float gain) {
    const std::int32_t magnitude = v < 0 ? -v : v;
    const float p = magnitude < 256 ? pow43[magnitude] : Pow43Large(magnitude);
    return (v < 0 ? -p : p) * gain;
}

// sign x |v|^(4/3) x gain (0 for 0, pow43[0] being 0); four lines at a time
// where all four are below 256.
void ScaleLines(const std::int32_t* lines, int from, int to, int count, float gain, float* xr) {
    if (to > count) to = count;
    const float* pow43 = L3GetTables().pow43;
    const __m128 gains = _mm_set1_ps(gain);
    int i = from;
    for (; i + 4 <= to; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + i));
        const __m128i negative = _mm_srai_epi32(v, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, negative), negative);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(255))) != 0) {
            for (int k = i; k < i + 4; ++k) xr[k] = ScaleLine(pow43, lines[k], gain);
            continue;
        }
        alignas(16) std::int32_t m[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(m), magnitude);
        const __m128 p = _mm_set_ps(pow43[m[3]], pow43[m[2]], pow43[m[1]], pow43[m[0]]);
        const __m128 sign = _mm_castsi128_ps(_mm_and_si128(v, _mm_set1_epi32(std::int32_t(0x80000000u))));
        _mm_storeu_ps(xr + i, _mm_mul_ps(_mm_xor_ps(p, sign), gains));
    }
    for (; i < to; ++i) xr[i] = ScaleLine(pow43, lines[i], gain);
}

}  // namespace

void L3Requantize(const std::int32_t* lines, int count, const L3GranuleInfo& g,
                  const L3Scalefactors& sf, const L3Bands& bands, int lowSamplingFrequency,
                  float* xr) {
    std::memset(xr, 0, 576 * sizeof(float));
    const int base = g.globalGain - 210;
    // A scale-factor unit is 0.5 or 1 power of two: 2 or 4 quarter steps.
    const int step = 2 * (1 + g.scalefacScale);
    const bool isShort = L3IsShort(g);
    const int longBandCount = !isShort ? 22 : g.mixedBlock ? (lowSamplingFrequency ? 6 : 8) : 0;
    for (int b = 0; b < longBandCount; ++b) {
        const int attenuation = sf.l[b] + (g.preflag ? kL3Pretab[b] : 0);
        ScaleLines(lines, bands.longBands[b], bands.longBands[b + 1], count,
                   L3Gain(base - step * attenuation), xr);
    }
    if (!isShort) return;
    for (int b = g.mixedBlock ? 3 : 0; b < 13; ++b) {
        const int width = bands.shortBands[b + 1] - bands.shortBands[b];
        for (int w = 0; w < 3; ++w) {
            const int start = 3 * bands.shortBands[b] + w * width;
            const int e = base - 8 * g.subblockGain[w] - step * sf.s[b][w];
            ScaleLines(lines, start, start + width, count, L3Gain(e), xr);
        }
    }
}

void L3ResetState(L3DecoderState& state) { std::memset(&state, 0, sizeof state); }

void DecodeGranules(const L3Header& header, const L3SideInfo& side, L3Bits& mainData,
                    L3DecoderState& state, std::int16_t* out) {
    const L3Bands& bands = kL3Bands[header.lowSamplingFrequency * 3 + header.samplingIndex];
    const int channels = header.channels;
    float xr[2][576];
    std::int32_t lines[576];
    float subbands[32][18];
    for (int gr = 0; gr < header.granules; ++gr) {
        L3GranuleInfo info[2];
        int counts[2] = {0, 0};
        for (int ch = 0; ch < channels; ++ch) {
            info[ch] = side.gr[gr][ch];
            const std::int64_t end = mainData.Position() + info[ch].part23Length;
            L3ReadScalefactors(mainData, header, side, gr, ch, info[ch], state.scalefactors[ch]);
            counts[ch] = L3DecodeHuffman(mainData, info[ch], bands.longBands, end, lines);
            L3Requantize(lines, counts[ch], info[ch], state.scalefactors[ch], bands,
                         header.lowSamplingFrequency, xr[ch]);
        }
        if (channels == 2) L3Stereo(xr, header, info[1], state.scalefactors[1], bands, counts[1]);
        for (int ch = 0; ch < channels; ++ch) {
            L3Reorder(xr[ch], info[ch], bands);
            L3Antialias(xr[ch], info[ch]);
            L3Hybrid(xr[ch], info[ch], state.channels[ch], subbands);
            L3Synthesize(subbands, state.channels[ch], out + ch, channels);
        }
        out += 576 * channels;
    }
}
