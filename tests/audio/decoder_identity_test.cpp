// The decoders' output, pinned: a hash of every sample each conformance
// stream decodes to. Rewrites of the filter banks, transforms and bit reading
// for speed must leave every output byte as it was.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "audio/l12_testing.h"
#include "audio/mp3_testing.h"
#include "support/support.h"

namespace {

// FNV-1a over the samples' little-endian bytes.
std::uint64_t Hash(const std::vector<std::int16_t>& samples) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::int16_t s : samples) {
        for (const int shift : {0, 8}) {
            h ^= (static_cast<std::uint16_t>(s) >> shift) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct Pinned {
    const char* name;
    std::size_t samples;
    std::uint64_t hash;
};

void ExpectPinned(const Pinned& p, const mp3test::Decoded& d) {
    EXPECT_EQ(d.samples.size(), p.samples) << p.name;
    EXPECT_EQ(Hash(d.samples), p.hash) << p.name;
}

TEST(DecoderIdentity, Layer3StreamsDecodeAsPinned) {
    const Pinned pinned[] = {
        {"l3-compl", 248832, 0xad283fce306a5c8bull},
        {"l3-he_mode", 262656, 0x6b4ec28fc809a613ull},
        {"l3-hecommon", 69120, 0x769d8f6b9f488519ull},
        {"l3-si", 135936, 0x0aa77f5e576244caull},
        {"l3-si_block", 73728, 0x665b69adc2915181ull},
        {"l3-he_32khz", 172800, 0xaef8f65c8dfd8895ull},
        {"M2L3_bitrate_22_all", 274176, 0xa09dc25960c98cc8ull},
    };
    for (const Pinned& p : pinned)
        ExpectPinned(p, mp3test::DecodeAll(support::ReadFileBytes(mp3test::VectorDir() / (std::string(p.name) + ".bit"))));
}

TEST(DecoderIdentity, Layer12StreamsDecodeAsPinned) {
    const Pinned pinned[] = {
        {"l1-fl1", 37632, 0x5aae653a6ff4fd45ull}, {"l1-fl2", 37632, 0x06d2c10e3144080aull}, {"l1-fl3", 37632, 0xf36047c974c9e535ull}, {"l1-fl4", 18816, 0x4125409c30746d00ull},
        {"l2-fl10", 112896, 0x123e85fa4fa3a031ull}, {"l2-fl11", 112896, 0xc62065a92307a191ull}, {"l2-fl12", 112896, 0x51565ed78da1d9b2ull}, {"l2-fl13", 56448, 0x7dc63b47e39d8041ull},
    };
    for (const Pinned& p : pinned)
        ExpectPinned(p, l12test::DecodeAll(support::ReadFileBytes(mp3test::VectorDir() / "layer12" / (std::string(p.name) + ".bit"))));
}

}  // namespace
