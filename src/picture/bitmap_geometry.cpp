// Mirroring and quarter turns of Bitmaps.
#include "picture/bitmap_geometry.h"

#include <cstring>

namespace {

// Width and height exchanged: row r, column c holds the source's row c, column r.
Bitmap* Transpose(const Bitmap* bmp) {
    Bitmap* out = BitCreate(bmp->name, bmp->height, bmp->width, bmp->bits);
    if (out == nullptr) return nullptr;
    const std::size_t px = bmp->bits == 8 ? 1 : 3;
    for (std::int32_t r = 0; r < out->height; ++r) {
        BYTE* d = out->rows[r];
        for (std::int32_t c = 0; c < out->width; ++c, d += px) std::memcpy(d, bmp->rows[c] + px * r, px);
    }
    return out;
}

}  // namespace

Bitmap* BitFlip(const Bitmap* bmp, std::int32_t mirrorLeftRight, std::int32_t mirrorTopBottom) {
    if (bmp == nullptr) return nullptr;
    Bitmap* out = BitCreate(bmp->name, bmp->width, bmp->height, bmp->bits);
    if (out == nullptr) return nullptr;
    const std::size_t px = bmp->bits == 8 ? 1 : 3;
    for (std::int32_t i = 0; i < bmp->height; ++i) {
        const BYTE* s = bmp->rows[i];
        BYTE* d = out->rows[mirrorTopBottom ? bmp->height - 1 - i : i];
        if (!mirrorLeftRight) {
            std::memcpy(d, s, std::size_t(bmp->stride));
            continue;
        }
        for (std::int32_t x = 0; x < bmp->width; ++x) {
            std::memcpy(d + px * std::size_t(bmp->width - 1 - x), s + px * std::size_t(x), px);
        }
    }
    return out;
}

Bitmap* BitRotate(const Bitmap* bmp, std::int32_t angle) {
    if (bmp == nullptr) return nullptr;
    std::int64_t a = angle;
    if (a < 0) a = 359 - ((359 - a) % 360);
    else if (a >= 360) a %= 360;
    if (a == 0) return BitCopy(bmp);
    if (a == 180) return BitFlip(bmp, 1, 1);
    if (a != 90 && a != 270) return nullptr;
    Bitmap* t = Transpose(bmp);
    if (t == nullptr) return nullptr;
    Bitmap* out = a == 90 ? BitFlip(t, 1, 0) : BitFlip(t, 0, 1);
    BitDestroy(t);
    return out;
}
