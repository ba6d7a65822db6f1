// The encoder's output pinned by hashes over a table of pictures and
// settings: the faster routines must write the same files byte for byte,
// with the SIMD word on or off.
#include <gtest/gtest.h>


#include "codec/jpg_enc.h"
#include "enc_helpers.h"

using namespace enc_test;

namespace {

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Noise of full range and a checkerboard of 0 and 255: the largest
// coefficients the transforms give.
Picture Extreme(std::int32_t width, std::int32_t height, std::int32_t bpp, bool noise) {
    Picture pic = MakePicture(width, height, bpp);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < pic.pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const std::size_t x = (i / static_cast<std::size_t>(bpp)) % static_cast<std::size_t>(width);
        const std::size_t y = i / static_cast<std::size_t>(bpp * width);
        pic.pixels[i] = noise ? static_cast<std::uint8_t>(state >> 24) : (((x + y) & 1) ? 255 : 0);
    }
    return pic;
}

struct PinCase {
    const char* name;
    std::int32_t width, height, model;
    int picture;  // 0 photograph-like, 1 noise, 2 checkerboard
    Tweak tweak;
    std::uint64_t hash;
};

void Custom(JpgEncSettings& s, std::int32_t value) {
    s.customTables = 1;
    for (auto& table : s.customTable)
        for (std::int32_t& q : table) q = value;
}

const std::vector<PinCase>& Cases() {
    static const std::vector<PinCase> cases = {
        {"colour 4:2:0 q75 defaults", 61, 37, JpgEncYcbcr, 0, {}, 0xe2e659cb0aff204bull},
        {"colour 4:4:4 q95 accurate optimised", 97, 45, JpgEncYcbcr, 0,
         [](JpgEncSettings& s) {
             Sampling(s, 1, 1);
             s.quality = 95;
             s.transformMode = 0;
             s.optimalTables = 1;
         },
         0xd2c6dddb5b68c08eull},
        {"colour 4:4:4 q50 fast", 40, 24, JpgEncYcbcr, 0,
         [](JpgEncSettings& s) {
             Sampling(s, 1, 1);
             s.quality = 50;
             s.transformMode = 1;
         },
         0xf05ef1863ef7a1b6ull},
        {"colour 4:2:2 q85 restarts", 53, 19, JpgEncYcbcr, 0,
         [](JpgEncSettings& s) {
             Sampling(s, 2, 1);
             s.quality = 85;
             s.restartOn = 1;
             s.restartInterval = 1;
         },
         0x315e9befa7609fd1ull},
        {"colour 1x2 plane source", 35, 29, JpgEncYcbcr, 0, [](JpgEncSettings& s) { Sampling(s, 1, 2); }, 0xb645301ed8727ba8ull},
        {"grey q75 optimised", 77, 31, JpgEncGrey, 0, [](JpgEncSettings& s) { s.optimalTables = 1; }, 0x90d76cae9a4fbd69ull},
        {"grey q100 fast", 16, 16, JpgEncGrey, 1,
         [](JpgEncSettings& s) {
             s.quality = 100;
             s.transformMode = 1;
         },
         0xa408f4d89f71b6c8ull},
        {"colour progressive optimised", 70, 50, JpgEncYcbcr, 0,
         [](JpgEncSettings& s) {
             s.progressive = 1;
             s.optimalTables = 1;
         },
         0x29af2f136454bf7cull},
        {"grey progressive separate", 33, 41, JpgEncGrey, 0,
         [](JpgEncSettings& s) {
             s.progressive = 1;
             s.separateScans = 1;
         },
         0x3d51567df84116d9ull},
        {"noise 4:4:4 divisor 1 accurate", 48, 32, JpgEncYcbcr, 1,
         [](JpgEncSettings& s) {
             Sampling(s, 1, 1);
             Custom(s, 1);
             s.transformMode = 0;
             s.optimalTables = 1;
         },
         0x13d742187ebf5234ull},
        {"checkerboard 4:4:4 divisor 1 fast", 24, 24, JpgEncYcbcr, 2,
         [](JpgEncSettings& s) {
             Sampling(s, 1, 1);
             Custom(s, 1);
             s.transformMode = 1;
         },
         0xc86bfeda4a860059ull},
        {"noise grey divisor 2 fast", 40, 16, JpgEncGrey, 1,
         [](JpgEncSettings& s) {
             Custom(s, 2);
             s.transformMode = 1;
             s.optimalTables = 1;
         },
         0xca433a515c4cb0bcull},
        {"checkerboard grey divisor 32766", 16, 8, JpgEncGrey, 2, [](JpgEncSettings& s) { Custom(s, 32766); }, 0xf9b205a1af47f0e5ull},
        {"colour 4:4:4 q75 optimised, wide", 259, 133, JpgEncYcbcr, 0,
         [](JpgEncSettings& s) {
             Sampling(s, 1, 1);
             s.transformMode = 0;
             s.optimalTables = 1;
         },
         0xf92e4b09a83a41ebull},
        {"noise colour q1 fast", 30, 20, JpgEncYcbcr, 1,
         [](JpgEncSettings& s) {
             Sampling(s, 1, 1);
             s.quality = 1;
             s.transformMode = 1;
         },
         0xdfdf3ff974adaa8bull},
    };
    return cases;
}

std::vector<std::uint8_t> EncodeCase(const PinCase& c, std::int32_t useMmx) {
    const Picture pic = c.picture == 0 ? MakePicture(c.width, c.height, c.model == JpgEncGrey ? 1 : 3)
                                       : Extreme(c.width, c.height, c.model == JpgEncGrey ? 1 : 3, c.picture == 1);
    const EncodeResult r = Encode(pic, c.model, [&](JpgEncSettings& s) {
        if (c.tweak) c.tweak(s);
        s.useMmx = useMmx;
    });
    EXPECT_EQ(r.result, 1035) << c.name;
    return r.bytes;
}

TEST(EncPinned, FilesKeepTheirHashesWithAndWithoutTheSimdWord) {
    for (const PinCase& c : Cases())
        for (std::int32_t mmx : {0, 1}) {
            const std::uint64_t h = Fnv1a(EncodeCase(c, mmx));
            EXPECT_EQ(h, c.hash) << c.name << ", SIMD word " << mmx << ": 0x" << std::hex << h;
        }
}

}  // namespace
