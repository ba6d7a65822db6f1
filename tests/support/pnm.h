// Binary PNM pictures, the form the reference tools read and write: grey
// (P5) or colour (P6, red green blue), 255 as the largest value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace support {

struct Pnm {
    std::int32_t width = 0, height = 0;
    std::int32_t channels = 1;          // 1 grey, 3 red green blue
    std::vector<std::uint8_t> pixels;   // top row first, rows unpadded
};

std::vector<std::uint8_t> EncodePnm(const Pnm& picture);
// False for anything but a whole P5 or P6 picture with 255 as its largest
// value (comments after '#' in the header are allowed).
bool DecodePnm(const std::vector<std::uint8_t>& file, Pnm* picture);

void WritePnm(const std::filesystem::path& file, const Pnm& picture);
// The picture in the file; fails the calling test, and gives an empty
// picture, when the file is missing or is not such a picture.
Pnm ReadPnm(const std::filesystem::path& file);

}  // namespace support
