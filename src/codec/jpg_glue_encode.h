// Saving a Bitmap as a JPEG stream.
#pragma once

#include <cstdint>

struct Bitmap;
struct FileStream;

// Encodes an 8-bit (grey through its palette) or 24-bit Bitmap into the
// stream at `quality` (above 99 counts as 99; below 1 fails): optimised
// Huffman tables, accurate transform, no subsampling. 0 on success, after
// which the stream is closed (and freed); -1 on failure with the stream left
// open for the caller.
std::int32_t JpgEncodeBitmap(FileStream* stream, const Bitmap* bitmap, std::int32_t quality);

// The grey level encoded for a palette entry of an 8-bit Bitmap.
std::uint8_t JpgGreyLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
