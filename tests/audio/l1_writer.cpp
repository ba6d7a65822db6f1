#include "audio/l1_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace l1test {

namespace {

constexpr int kBitRates[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};

class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    double Unit() { return Next() / 4294967296.0; }   // [0, 1)

private:
    std::uint32_t state_;
};

class BitWriter {
public:
    void Put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if (i < 32 && ((value >> i) & 1)) bytes_.back() |= std::uint8_t(0x80 >> (count_ % 8));
            ++count_;
        }
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

// CRC-16 (polynomial 0x8005, start 0xFFFF) over the given fields, MSB first.
class Crc {
public:
    void Put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            const bool top = (crc_ >> 15) & 1;
            crc_ = std::uint16_t(crc_ << 1);
            if (top != bool((value >> i) & 1)) crc_ ^= 0x8005;
        }
    }
    std::uint16_t Value() const { return crc_; }

private:
    std::uint16_t crc_ = 0xFFFF;
};

// The scale factor index whose scale 2^(1 - sf/3) is the smallest that
// still covers the peak.
int ScaleIndex(double peak) {
    int sf = 62;
    while (sf > 0 && std::exp2(1.0 - sf / 3.0) < peak) --sf;
    return sf;
}

// A normalized value (-1..1) as the code of a class of `bits` bits.
std::uint32_t Quantize(double x, int bits) {
    const long levels = (1L << bits) - 1;
    const long v = std::lround((x * double(levels) + double(levels - 1)) / 2);
    return std::uint32_t(std::clamp(v, 0L, levels - 1));
}

}  // namespace

std::vector<std::uint8_t> WriteLayer1(const Layer1Spec& spec) {
    const int channels = spec.mode == 3 ? 1 : 2;
    const int bound = spec.mode == 1 ? 4 * (spec.modeExtension + 1) : 32;
    const int samplingIndex = spec.rate == 48000 ? 1 : spec.rate == 32000 ? 2 : 0;
    const int slots = 12 * kBitRates[spec.bitRateIndex] * 1000 / spec.rate;
    Random random(spec.seed);

    // Per subband and channel a tone of its own, louder in the lowest
    // subbands, with some noise; the sum over all subbands stays below 2.
    double amplitude[2][32];
    double step[2][32];
    double phase[2][32];
    for (int ch = 0; ch < 2; ++ch) {
        for (int sb = 0; sb < 32; ++sb) {
            amplitude[ch][sb] = sb < 4 ? 0.15 : 0.005 + 0.025 * random.Unit();
            step[ch][sb] = std::numbers::pi * random.Unit();
            phase[ch][sb] = 2 * std::numbers::pi * random.Unit();
        }
    }

    BitWriter out;
    for (int frame = 0; frame < spec.frames; ++frame) {
        const int padding = frame % 3 == 2 ? 1 : 0;
        const int frameBits = (slots + padding) * 32;
        double samples[2][32][12];
        double peak[2][32] = {};
        for (int ch = 0; ch < channels; ++ch) {
            for (int sb = 0; sb < 32; ++sb) {
                const double envelope = 0.55 + 0.45 * std::sin(frame * 0.13 + sb + ch);
                for (int t = 0; t < 12; ++t) {
                    const double n = frame * 12 + t;
                    double s = amplitude[ch][sb] * envelope *
                               (std::sin(step[ch][sb] * n + phase[ch][sb]) + 0.3 * (2 * random.Unit() - 1));
                    samples[ch][sb][t] = s;
                    peak[ch][sb] = std::max(peak[ch][sb], std::abs(s));
                }
            }
        }
        // Allocations at random (a fifth of them none), then cut down from
        // the largest until the frame holds them.
        int allocation[2][32] = {};
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
                allocation[ch][sb] = random.Unit() < 0.2 ? 0 : 1 + int(random.Next() % 14);
            if (sb >= bound) allocation[1][sb] = allocation[0][sb];
        }
        auto used = [&] {
            int bits = 32 + (spec.crc ? 16 : 0) + 4 * (bound * channels + (32 - bound));
            for (int sb = 0; sb < 32; ++sb) {
                for (int ch = 0; ch < channels; ++ch) {
                    const int a = allocation[ch][sb];
                    if (a == 0) continue;
                    bits += 6;
                    if (sb < bound || ch == 0) bits += 12 * (a + 1);
                }
            }
            return bits;
        };
        while (used() > frameBits) {
            int* largest = &allocation[0][0];
            for (int sb = 0; sb < 32; ++sb) {
                for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                    if (allocation[ch][sb] > *largest) largest = &allocation[ch][sb];
                }
            }
            if (*largest == 0) std::abort();   // not even the allocation fits: a bit rate too low
            --*largest;
            for (int sb = bound; sb < 32; ++sb) allocation[1][sb] = allocation[0][sb];
        }
        int scale[2][32] = {};
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < channels; ++ch) scale[ch][sb] = ScaleIndex(peak[ch][sb]);
        }

        // Header: sync, MPEG-1, Layer I, protection, rates, padding, private,
        // mode, extension, copyright, original, emphasis.
        const std::uint32_t headerLow = std::uint32_t(spec.bitRateIndex << 12 | samplingIndex << 10 | padding << 9 |
                                                      spec.mode << 6 | spec.modeExtension << 4);
        out.Put(0xFFF, 12);
        out.Put(1, 1);
        out.Put(3, 2);
        out.Put(spec.crc ? 0 : 1, 1);
        out.Put(headerLow, 16);
        if (spec.crc) {
            Crc crc;
            crc.Put(headerLow, 16);
            for (int sb = 0; sb < 32; ++sb) {
                for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) crc.Put(std::uint32_t(allocation[ch][sb]), 4);
            }
            out.Put(crc.Value(), 16);
        }
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) out.Put(std::uint32_t(allocation[ch][sb]), 4);
        }
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < channels; ++ch) {
                if (allocation[ch][sb] != 0) out.Put(std::uint32_t(scale[ch][sb]), 6);
            }
        }
        for (int t = 0; t < 12; ++t) {
            for (int sb = 0; sb < 32; ++sb) {
                // From the bound on, one code serves both channels, each
                // with its own scale factor.
                for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                    const int a = allocation[ch][sb];
                    if (a == 0) continue;
                    out.Put(Quantize(samples[ch][sb][t] / std::exp2(1.0 - scale[ch][sb] / 3.0), a + 1), a + 1);
                }
            }
        }
        out.Put(0, frameBits - used());
    }
    return out.Bytes();
}

}  // namespace l1test
