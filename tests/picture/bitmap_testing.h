// Helpers for the picture tests: owned Bitmaps, patterned fixtures, byte-exact
// comparison, and PPM/PGM files for the outside reference tools.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "picture/bitmap.h"

namespace bitmap_testing {

using BitmapPtr = BitmapHandle;

// A Bitmap whose byte c of pixel (x, y) is value(x, y, c); c counts the bytes
// of a pixel in memory order (blue, green, red for 24 bits).
BitmapPtr Make(int width, int height, int bits, const std::function<int(int, int, int)>& value);
// A Bitmap of one value in every byte.
BitmapPtr Uniform(int width, int height, int bits, int value);
// A deterministic pattern that differs in every byte and channel.
BitmapPtr Pattern(int width, int height, int bits);

// Empty when both have the same size, bits and pixel bytes; else where they differ.
std::string Diff(const Bitmap* a, const Bitmap* b);

// Writes a 24-bit Bitmap as binary PPM (red, green, blue) or an 8-bit one as PGM.
void WritePnm(const std::filesystem::path& file, const Bitmap* bmp);
// Reads a binary PPM into a 24-bit Bitmap or a PGM into an 8-bit one; null on
// anything else.
BitmapPtr ReadPnm(const std::filesystem::path& file);

// Runs ImageMagick with the arguments; fails the test when it is missing or
// reports an error.
void RunConvert(const std::vector<std::string>& args);

}  // namespace bitmap_testing
