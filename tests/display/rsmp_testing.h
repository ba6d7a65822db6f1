// Test helpers for the resampler: pictures as plain byte blocks, a whole
// picture streamed through a set-up resampler, and PPM files for ImageMagick.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "display/resample/resampler.h"

namespace rsmptest {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytes = 3;       // per pixel
    std::vector<BYTE> pixels;     // rows top first, unpadded

    Image() = default;
    Image(std::int32_t w, std::int32_t h, std::int32_t b)
        : width(w), height(h), bytes(b), pixels(std::size_t(w) * h * b) {}
    BYTE* Row(std::int32_t y) { return pixels.data() + std::size_t(y) * width * bytes; }
    const BYTE* Row(std::int32_t y) const { return pixels.data() + std::size_t(y) * width * bytes; }
    BYTE* At(std::int32_t x, std::int32_t y) { return Row(y) + std::size_t(x) * bytes; }
    const BYTE* At(std::int32_t x, std::int32_t y) const { return Row(y) + std::size_t(x) * bytes; }
};

// A picture of one colour.
Image Flat(std::int32_t w, std::int32_t h, std::int32_t bytes, BYTE c0, BYTE c1, BYTE c2);
// A deterministic smooth picture (sums of slow waves) with a little noise.
Image Smooth(std::int32_t w, std::int32_t h, std::uint32_t seed);

// Streams every row of `src` through a set-up resampler, each destination row
// after the source rows RsmpNeedRows asks for, and returns the destination
// picture.
Image Run(Resampler* rsmp, const Image& src, std::int32_t destWidth, std::int32_t destHeight,
          std::int32_t destBytes);

// Sets up a new resampler for whole pictures of 3-byte pixels to 3-byte
// pixels, runs it and frees it.
Image Scale(std::int32_t xKind, std::int32_t yKind, const Image& src, std::int32_t w, std::int32_t h);

// PPM files hold red, green, blue; Image pixels are blue, green, red.
void WritePpm(const std::filesystem::path& file, const Image& img);
Image ReadPpm(const std::filesystem::path& file);

}  // namespace rsmptest
