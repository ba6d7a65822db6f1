// Helpers of the encoder tests: encoding generated pictures into memory,
// reading the segments of a JPEG file back, and running the reference tools.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/jpg_enc.h"

namespace enc_test {

// A picture of width x height pixels of `bpp` bytes (1 grey, 3 blue-green-red).
struct Picture {
    std::int32_t width = 0, height = 0, bpp = 3;
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* Row(std::int32_t y) const { return pixels.data() + static_cast<std::size_t>(y) * width * bpp; }
};

// Smooth gradients with some texture and a few sharp edges: exercises every
// coefficient range without being noise.
Picture MakePicture(std::int32_t width, std::int32_t height, std::int32_t bpp, std::uint32_t seed = 1);

struct EncodeResult {
    std::int32_t result = 0;           // first failure, or 1035
    std::vector<std::uint8_t> bytes;   // everything the write callback received
    std::vector<std::int32_t> writes;  // the count of every callback call
};

using Tweak = std::function<void(JpgEncSettings&)>;

// Encodes through the plain interface: defaults, the tweak, then bands of
// rows (the rows of a short last band beyond the picture hold `filler`).
EncodeResult Encode(const Picture& pic, std::int32_t colourModel, const Tweak& tweak = {},
                    std::uint8_t filler = 0);

// Settings shorthands.
void Sampling(JpgEncSettings& s, std::int32_t h0, std::int32_t v0);

// One segment of a JPEG file: the marker code and the bytes after its length.
struct Segment {
    std::int32_t marker = 0;
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> scanData;  // SOS only: entropy-coded bytes with RSTn markers
};
// The segments from SOI to EOI (SOI and EOI themselves not listed). Fails
// the test when the structure is broken.
std::vector<Segment> ReadSegments(const std::vector<std::uint8_t>& file);
std::vector<std::int32_t> Markers(const std::vector<Segment>& segments);

// Quantisation tables by slot (zigzag order) of every DQT segment.
std::map<std::int32_t, std::vector<std::int32_t>> DqtTables(const std::vector<Segment>& segments);
// Huffman tables by class * 16 + index of every DHT segment: 16 counts and the symbols.
std::map<std::int32_t, std::vector<std::uint8_t>> DhtTables(const std::vector<Segment>& segments);

// Decoded pixels of a reference tool run.
struct Decoded {
    std::string warnings;  // standard error of the tool
    std::int32_t width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;  // PNM order (R, G, B or grey)
};
// Writes `file` into `dir` and decodes it with `djpeg -dct int`; fails the
// test when the tool is missing or does not succeed.
Decoded Djpeg(const std::vector<std::uint8_t>& file, const std::string& dir);
// Writes a binary PNM (P5 or P6, R-G-B order) of the picture.
void WritePnm(const Picture& pic, const std::string& path);

}  // namespace enc_test
