// The synthesis filter kinds on the Layer I/II conformance streams: each kind
// at full and half rate against a double-precision model of the standard's
// filter fed with the same subband samples, the kinds that compute the same
// sums alike, half rate as the odd outputs of full rate, and the factory.

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decode/l12_decoder.h"
#include "audio/decode/l12_synth.h"
#include "audio/decode/l3_tables.h"
#include "audio/mp3_testing.h"
#include "host/kernel/faults.h"
#include "support/support.h"

namespace {

// The standard's filter in double precision: V[i] = sum of N[i][k] S[k] into
// a 1024-value shift register per channel, the window over 16 of its
// 64-value steps, each output rounded and clipped to 16 bits. At half rate
// the odd outputs.
class ModelFilter : public SynthesisFilter {
public:
    explicit ModelFilter(bool halfRate) : halfRate_(halfRate) {}

    void StepRing(std::int32_t&) override {}

    void Synthesize(int channel, const std::int32_t* samples, std::int16_t* out, int step, std::int32_t count,
                    SynthesisRing&) override {
        std::vector<double>& v = history_[channel];
        for (int i = 1023; i >= 64; --i) v[std::size_t(i)] = v[std::size_t(i - 64)];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < count; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * samples[k] / 16384.0;
            v[std::size_t(i)] = sum;
        }
        for (int j = halfRate_ ? 1 : 0; j < 32; j += halfRate_ ? 2 : 1) {
            double sum = 0;
            for (int i = 0; i < 8; ++i) {
                sum += v[std::size_t(128 * i + j)] * kSynthWindow[64 * i + j] / 65536.0;
                sum += v[std::size_t(128 * i + 96 + j)] * kSynthWindow[64 * i + 32 + j] / 65536.0;
            }
            *out = static_cast<std::int16_t>(std::clamp(std::lround(sum * 32768), -32768l, 32767l));
            out += step;
        }
    }

private:
    bool halfRate_;
    std::vector<double> history_[2] = {std::vector<double>(1024), std::vector<double>(1024)};
};

SynthesisFilter* MakeModel(int, bool halfRate) { return new ModelFilter(halfRate); }

template <int Kind>
SynthesisFilter* MakeKind(int, bool halfRate) {
    return SynthCreateFilter(Kind, halfRate);
}

// Opens an MpegAudioDecoder whose frame decoders take their filters from
// Factory, asking for half rate through the holder's context.
template <SynthesisFactory Factory, bool HalfRate>
void OpenWith(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user) {
    if (HalfRate) holder->context[2] = 2;
    DecOpenHolder(holder, new MpegAudioDecoder(Factory), callbacks, user);
}

template <SynthesisFactory Factory>
constexpr DecoderFactory kOpen[2] = {OpenWith<Factory, false>, OpenWith<Factory, true>};

constexpr const DecoderFactory* kKinds[8] = {kOpen<MakeKind<0>>, kOpen<MakeKind<1>>, kOpen<MakeKind<2>>,
                                              kOpen<MakeKind<3>>, kOpen<MakeKind<4>>, kOpen<MakeKind<5>>,
                                              kOpen<MakeKind<6>>, kOpen<MakeKind<7>>};

const char* const kVectors[] = {"l1-fl1", "l1-fl2", "l1-fl3", "l1-fl4", "l2-fl10", "l2-fl11", "l2-fl12", "l2-fl13"};

std::vector<std::uint8_t> Vector(const char* name) {
    return support::ReadFileBytes(mp3test::VectorDir() / "layer12" / (std::string(name) + ".bit"));
}

// The lowest PSNR against the model over the vectors each kind reaches, at
// full and at half rate (68.07 and 68.18 dB for kinds 0 to 5 on l1-fl1, 64.49
// for kind 7 at half rate). Kinds 0 to 5 sum the same products; their
// matrixing passes the carries of the low 16-bit halves into the high ones.
// Kind 6 drops the low bits of each window product; kind 7 cuts each
// matrixing product to 16 bits.
struct KindFloor {
    int kind;
    double psnr[2];
};
constexpr KindFloor kFloors[] = {
    {0, {68.0, 68.1}}, {1, {68.0, 68.1}}, {2, {68.0, 68.1}}, {3, {68.0, 68.1}},
    {4, {68.0, 68.1}}, {5, {68.0, 68.1}}, {6, {68.0, 68.1}}, {7, {64.5, 64.4}},
};

TEST(SynthKinds, EachKindFollowsTheModelOnTheVectors) {
    for (const char* name : kVectors) {
        const std::vector<std::uint8_t> bytes = Vector(name);
        for (int half = 0; half < 2; ++half) {
            const mp3test::Decoded model = mp3test::DecodeAll(bytes, 1 << 20, kOpen<MakeModel>[half]);
            ASSERT_EQ(model.format.valid, 1) << name;
            std::printf("%-8s %-4s", name, half ? "half" : "full");
            for (const KindFloor& f : kFloors) {
                const mp3test::Decoded d = mp3test::DecodeAll(bytes, 1 << 20, kKinds[f.kind][half]);
                ASSERT_EQ(d.samples.size(), model.samples.size()) << name << " kind " << f.kind;
                const mp3test::Comparison c = mp3test::Compare(d.samples, 0, model.samples);
                std::printf("  %d: %6.2f dB", f.kind, c.psnr);
                EXPECT_GE(c.psnr, f.psnr[half]) << name << " kind " << f.kind << (half ? " half rate" : "");
            }
            std::printf("\n");
        }
    }
}

std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& bytes, int kind, int half) {
    return mp3test::DecodeAll(bytes, 1 << 20, kKinds[kind][half]).samples;
}

// Kinds 0 to 5 differ only in how they hold the history and walk the window:
// the same samples. Kind 6's split products stay within a unit or two.
TEST(SynthKinds, KindsOfTheSameSumsAgree) {
    for (const char* name : {"l1-fl3", "l2-fl12"}) {
        const std::vector<std::uint8_t> bytes = Vector(name);
        for (int half = 0; half < 2; ++half) {
            const std::vector<std::int16_t> first = Decode(bytes, 0, half);
            for (int kind = 1; kind <= 5; ++kind) EXPECT_EQ(Decode(bytes, kind, half), first) << name << " kind " << kind;
            const mp3test::Comparison c = mp3test::Compare(Decode(bytes, 6, half), 0, first);
            EXPECT_LE(c.maxDiff, 2) << name;
        }
    }
}

// At half rate every kind forms outputs 1, 3, ... 31 of each block, which are
// the full rate's, exactly; the frame gives half the bytes.
TEST(SynthKinds, HalfRateIsEveryOddOutputOfFullRate) {
    for (const char* name : {"l1-fl1", "l2-fl10", "l2-fl11"}) {
        const std::vector<std::uint8_t> bytes = Vector(name);
        for (int kind = 0; kind < 8; ++kind) {
            SCOPED_TRACE(testing::Message() << name << " kind " << kind);
            const mp3test::Decoded full = mp3test::DecodeAll(bytes, 1 << 20, kKinds[kind][0]);
            const mp3test::Decoded half = mp3test::DecodeAll(bytes, 1 << 20, kKinds[kind][1]);
            const std::size_t channels = std::size_t(full.format.channels);
            ASSERT_EQ(half.samples.size() * 2, full.samples.size());
            ASSERT_EQ(half.blocks.size(), full.blocks.size());
            for (std::size_t b = 0; b < half.blocks.size(); ++b) ASSERT_EQ(half.blocks[b] * 2, full.blocks[b]);
            for (std::size_t h = 0; h < half.samples.size(); ++h) {
                const std::size_t block = h / (16 * channels), within = h % (16 * channels);
                const std::size_t at = block * 32 * channels + (2 * (within / channels) + 1) * channels + within % channels;
                ASSERT_EQ(half.samples[h], full.samples[at]) << h;
            }
        }
    }
}

TEST(SynthKinds, FactoryMakesKindsZeroToSeven) {
    for (const int kind : {-1, 8, 100}) EXPECT_EQ(SynthCreateFilter(kind, false), nullptr) << kind;
    for (int kind = 0; kind < 8; ++kind) {
        for (const bool half : {false, true}) {
            const std::unique_ptr<SynthesisFilter> f(SynthCreateFilter(kind, half));
            EXPECT_NE(f, nullptr) << kind;
            // Kinds 0 to 6 allocate their product tables, then themselves.
            for (int skip = 0; skip < (kind < 7 ? 2 : 1); ++skip) {
                host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
                EXPECT_EQ(SynthCreateFilter(kind, half), nullptr) << kind << " " << skip;
                host::KernelClearFaults();
            }
        }
    }
}

// A frame decoder whose filter cannot be made decodes nothing, and the next
// frame asks again (l2-fl13 is mono).
int filterCalls = 0;
SynthesisFilter* FailFirst(int kind, bool halfRate) {
    return filterCalls++ == 0 ? nullptr : SynthCreateFilter(kind, halfRate);
}

TEST(SynthKinds, NoFilterNoFrame) {
    const std::vector<std::uint8_t> bytes = Vector("l2-fl13");
    const mp3test::Decoded whole = mp3test::DecodeAll(bytes, 1 << 20, kKinds[7][0]);
    filterCalls = 0;
    const mp3test::Decoded d = mp3test::DecodeAll(bytes, 1 << 20, kOpen<FailFirst>[0]);
    ASSERT_FALSE(d.blocks.empty());
    EXPECT_EQ(d.blocks[0], 0);
    EXPECT_EQ(filterCalls, 2);
    // The frame's data is passed by the sync search; every later frame decodes.
    EXPECT_EQ(d.samples.size() + 1152, whole.samples.size());
}

}  // namespace
