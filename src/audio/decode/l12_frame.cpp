#include "audio/decode/l12_frame.h"

#include <algorithm>

#include "audio/decode/l12_tables.h"

std::int32_t L12Requantize(std::uint32_t v, int quantClass, int sf) {
    const L12QuantClass& q = L12Classes()[quantClass];
    return L12RequantizeScaled(v, q, L12ScaleOf(q, sf));
}

SynthesisFilter* FrameDecoder::Filter(bool halfRate) {
    if (!filter_ || filterHalfRate_ != halfRate) {
        delete filter_;
        filter_ = factory_(kSynthKindFrame, halfRate);
        filterHalfRate_ = halfRate;
    }
    return filter_;
}

std::int16_t* FrameDecoder::SynthesizeBlock(const std::int32_t (*samples)[32], std::int32_t count, std::int16_t* out) {
    const int channels = header_->channels;
    filter_->StepRing(ring_.position);
    for (int ch = 0; ch < channels; ++ch) filter_->Synthesize(ch, samples[ch], out + ch, channels, count, ring_);
    return out + (filterHalfRate_ ? 16 : 32) * channels;
}

std::int32_t Layer1Decoder::DecodeFrame(L12Bits& bits, std::int16_t* out, bool halfRate) {
    if (!Filter(halfRate)) return 0;
    const int channels = header_->channels;
    const int bound = std::min(header_->bound, 32);
    int classes[32][2];
    int coded = 0;
    // Below the bound each channel has its allocation; from the bound on one
    // serves both (joint stereo).
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
            const int allocation = int(bits.Read(4));
            if (allocation == 15) return 0;
            classes[sb][ch] = allocation == 0 ? -1 : L12Layer1Class(allocation);
            if (allocation != 0) coded = sb + 1;
        }
        if (sb >= bound) classes[sb][1] = classes[sb][0];
    }
    int scales[32][2] = {};
    for (int sb = 0; sb < coded; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (classes[sb][ch] >= 0) scales[sb][ch] = int(bits.Read(6));
        }
    }
    const L12QuantClass* table = L12Classes();
    for (int block = 0; block < 12; ++block) {
        std::int32_t samples[2][32] = {};
        for (int sb = 0; sb < coded; ++sb) {
            const bool shared = sb >= bound;
            std::uint32_t v = 0;
            for (int ch = 0; ch < channels; ++ch) {
                const int c = classes[sb][ch];
                if (c < 0) continue;
                if (!shared || ch == 0) v = bits.Read(table[c].bits);
                samples[ch][sb] = L12RequantizeScaled(v, table[c], L12ScaleOf(table[c], scales[sb][ch]));
            }
        }
        out = SynthesizeBlock(samples, coded, out);
    }
    bits.AlignToByte();
    return (halfRate ? 192 : 384) * channels * 2;
}

namespace {

// The three samples of one granule of a subband, grouped or not.
void ReadTriple(L12Bits& bits, const L12QuantClass& q, std::uint32_t (&v)[3]) {
    if (q.levels == 0) {
        for (std::uint32_t& x : v) x = bits.Read(q.bits);
        return;
    }
    const std::uint32_t digits = q.degroup[bits.Read(q.groupBits)];
    for (int d = 0; d < 3; ++d) v[d] = digits >> (4 * d) & 15;
}

}  // namespace

std::int32_t Layer2Decoder::DecodeFrame(L12Bits& bits, std::int16_t* out, bool halfRate) {
    if (!Filter(halfRate)) return 0;
    const int channels = header_->channels;
    const L12AllocTable& table = L12ChooseAllocTable(header_->sampleRate, header_->bitRatePerChannel);
    const int limit = table.subbands;
    const int bound = std::min(header_->bound, limit);
    int classes[32][2];
    int coded = 0;
    for (int sb = 0; sb < limit; ++sb) {
        const L12AllocRow& row = *table.rows[sb];
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
            classes[sb][ch] = row.classes[bits.Read(row.width)];
            if (classes[sb][ch] >= 0) coded = sb + 1;
        }
        if (sb >= bound) classes[sb][1] = classes[sb][0];
    }
    int selections[32][2] = {};
    for (int sb = 0; sb < coded; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (classes[sb][ch] >= 0) selections[sb][ch] = int(bits.Read(2));
        }
    }
    // By third of the frame: selection 0 gives one index per part, 1 shares
    // the first between parts 0 and 1, 2 one for all, 3 shares the second
    // between parts 1 and 2.
    int scales[32][2][3] = {};
    for (int sb = 0; sb < coded; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (classes[sb][ch] < 0) continue;
            int* part = scales[sb][ch];
            switch (selections[sb][ch]) {
                case 0:
                    for (int p = 0; p < 3; ++p) part[p] = int(bits.Read(6));
                    break;
                case 1:
                    part[0] = part[1] = int(bits.Read(6));
                    part[2] = int(bits.Read(6));
                    break;
                case 2:
                    part[0] = part[1] = part[2] = int(bits.Read(6));
                    break;
                default:
                    part[0] = int(bits.Read(6));
                    part[1] = part[2] = int(bits.Read(6));
                    break;
            }
        }
    }
    const L12QuantClass* quant = L12Classes();
    for (int granule = 0; granule < 12; ++granule) {
        const int part = granule / 4;
        // Only the coded subbands reach the filter bank.
        std::int32_t samples[3][2][32];
        for (int sb = 0; sb < coded; ++sb) {
            const bool shared = sb >= bound;
            std::uint32_t v[3] = {};
            for (int ch = 0; ch < channels; ++ch) {
                const int c = classes[sb][ch];
                if (c < 0) {
                    for (int s = 0; s < 3; ++s) samples[s][ch][sb] = 0;
                    continue;
                }
                const L12QuantClass& q = quant[c];
                if (!shared || ch == 0) ReadTriple(bits, q, v);
                const L12Scale scale = L12ScaleOf(q, scales[sb][ch][part]);
                for (int s = 0; s < 3; ++s) samples[s][ch][sb] = L12RequantizeScaled(v[s], q, scale);
            }
        }
        for (int s = 0; s < 3; ++s) out = SynthesizeBlock(samples[s], coded, out);
    }
    bits.AlignToByte();
    return (halfRate ? 576 : 1152) * channels * 2;
}
