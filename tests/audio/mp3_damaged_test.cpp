// Randomly damaged streams (bits flipped, bytes overwritten, false syncs put
// in, pieces cut out or repeated, ends cut off) decode without reading outside
// any buffer: the sanitizer preset runs this too.

#include <random>

#include <gtest/gtest.h>

#include "audio/audio_fixture.h"
#include "audio/decode/mp3_decoder.h"
#include "audio/mp3_testing.h"
#include "support/support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Prefix(const char* name, std::size_t bytes) {
    Bytes b = support::ReadFileBytes(mp3test::VectorDir() / name);
    if (b.size() > bytes) b.resize(bytes);
    return b;
}

void Damage(Bytes& b, std::mt19937& random) {
    auto at = [&](std::size_t size) { return size == 0 ? 0 : std::size_t(random() % size); };
    switch (random() % 6) {
    case 0:
        for (int n = 1 + int(random() % 16); n > 0 && !b.empty(); --n) b[at(b.size())] ^= std::uint8_t(1u << (random() % 8));
        break;
    case 1:
        for (std::size_t i = at(b.size()), n = 1 + random() % 8; n > 0 && i < b.size(); --n, ++i) b[i] = std::uint8_t(random());
        break;
    case 2:
        b.resize(at(b.size() + 1));
        break;
    case 3: {
        // A false sync with a random header behind it.
        const std::uint8_t second[] = {0xFA, 0xFB, 0xF2, 0xF3};
        const Bytes sync = {0xFF, second[random() % 4], std::uint8_t(random()), std::uint8_t(random())};
        b.insert(b.begin() + long(at(b.size() + 1)), sync.begin(), sync.end());
        break;
    }
    case 4: {
        const std::size_t from = at(b.size());
        b.erase(b.begin() + long(from), b.begin() + long(std::min(b.size(), from + 1 + random() % 600)));
        break;
    }
    default: {
        const std::size_t from = at(b.size());
        const std::size_t to = std::min(b.size(), from + 1 + random() % 900);
        const Bytes piece(b.begin() + long(from), b.begin() + long(to));
        b.insert(b.begin() + long(at(b.size() + 1)), piece.begin(), piece.end());
        break;
    }
    }
}

TEST(Mp3Damaged, FourThousandDamagedStreamsDecodeSafely) {
    // A few frames of each kind keep the run short under the sanitizers.
    const Bytes seeds[] = {Prefix("l3-si_block.bit", 1300), Prefix("l3-he_mode.bit", 1700),
                           Prefix("l3-hecommon.bit", 1700), Prefix("M2L3_bitrate_22_all.bit", 800),
                           Prefix("l3-compl.bit", 1000), Prefix("l3-nonstandard-id3v2.bit", 1500)};
    std::mt19937 random(20261219);
    for (int n = 0; n < 4000; ++n) {
        Bytes b = seeds[std::size_t(n) % std::size(seeds)];
        for (int k = 1 + int(random() % 3); k > 0; --k) Damage(b, random);
        const mp3test::Decoded d = mp3test::DecodeAll(b, 400);
        ASSERT_LT(d.blocks.size(), 400u) << n;   // every stream ends
        for (const std::int32_t block : d.blocks) ASSERT_LE(block, Mp3Decoder::kMaxBlockBytes) << n;
    }
}

}  // namespace
