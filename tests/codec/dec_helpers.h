// Helpers of the decoder tests: generated pictures, the reference tools
// (cjpeg to make JPEG files, djpeg to decode them), and decoding a JPEG held
// in memory through the decoder's plain functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/jpg_dec.h"
#include "support/pnm.h"

namespace dec_test {

using Bytes = std::vector<std::uint8_t>;

// Pictures as the reference tools read and write them.
using Pnm = support::Pnm;

// Gradients, texture and hard edges, deterministic for a seed.
Pnm MakePicture(std::int32_t width, std::int32_t height, std::int32_t channels, std::uint32_t seed = 1);

// cjpeg with the arguments over the picture; fails the test when cjpeg is
// missing or fails.
Bytes Cjpeg(const Pnm& picture, const std::vector<std::string>& args);
// djpeg -dct int -pnm of the file; fails the test when it cannot.
Pnm Djpeg(const Bytes& jpeg);

using Tweak = std::function<void(JpgDecSettings&)>;

struct Decoded {
    JpgResult result = 0;    // the first failure, or 1035
    JpgImageInfo info{};
    std::int32_t damaged = 0;
    Pnm picture;             // channels 1 or 3 (blue, green, red as delivered)
};

// Decodes through the plain functions: create over a memory reader, the
// defaults with the tweak, info, then bands until the output height.
Decoded Decode(const Bytes& jpeg, const Tweak& tweak = {});

// Largest absolute difference per sample between our blue-green-red or grey
// output and a reference PNM (red-green-blue); 1000 when the sizes differ.
int MaxDifference(const Pnm& ours, const Pnm& reference);

// The offset of the first marker FF `code` in the file, or -1.
std::ptrdiff_t FindMarker(const Bytes& file, std::uint8_t code);

// A memory reader for JpgReadFn: the bytes and a cursor.
struct MemoryInput {
    const Bytes* bytes = nullptr;
    std::size_t cursor = 0;
    std::int32_t chunk = 1 << 30;   // most bytes handed out per call
};
std::int32_t ReadMemory(void* context, std::uint8_t* buffer, std::int32_t length);

}  // namespace dec_test
