#include "picture/bitmap_mask.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "picture/bitmap_fill.h"

namespace {

std::int32_t Clamp32(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void BitMaskPaint(Bitmap* dest, const Bitmap* mask, std::int32_t x, std::int32_t y, COLORREF colour,
                  std::int32_t opacity) {
    if (mask != nullptr) BitMaskPaintBox(dest, mask, x, y, mask->width, mask->height, colour, opacity);
}

void BitMaskPaintBox(Bitmap* dest, const Bitmap* mask, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, COLORREF colour, std::int32_t opacity, const Bitmap* tile,
                     std::int32_t tileX, std::int32_t tileY) {
    if (mask == nullptr) return;
    BitFillStyle inner;
    inner.color = colour;
    inner.opacity = opacity;
    inner.bit = tile;
    inner.bitX = tileX;
    inner.bitY = tileY;
    inner.xpar = mask;
    inner.xparX = x;
    inner.xparY = y;
    BitFillStyle outer;
    outer.opacity = 0;
    BitFillRect(dest, RECT{x, y, Clamp32(std::int64_t(x) + width), Clamp32(std::int64_t(y) + height)}, 0, inner,
                outer);
}

void BitMaskCombine(Bitmap* into, const Bitmap* from, std::int32_t x, std::int32_t y, BitMaskOp op) {
    if (into == nullptr) return;
    for (std::int32_t row = 0; row < from->height; ++row) {
        const std::int64_t ty = std::int64_t(row) + y;
        if (ty < 0 || ty >= into->height) continue;
        for (std::int32_t col = 0; col < from->width; ++col) {
            const std::int64_t tx = std::int64_t(col) + x;
            if (tx < 0 || tx >= into->width) continue;
            BYTE& pixel = into->rows[ty][tx];
            const BYTE ink = from->rows[row][col];
            switch (op) {
                case BitMaskOp::Max: pixel = std::max(pixel, ink); break;
                case BitMaskOp::Clear: pixel = ink ? 0 : pixel; break;
                case BitMaskOp::Subtract: pixel = BYTE(std::max(0, pixel - ink)); break;
            }
        }
    }
}

Bitmap* BitMaskCreate(const char* name, std::int32_t width, std::int32_t height) {
    Bitmap* mask = BitCreate(name, width, height, 8);
    if (mask && width > 0 && height > 0) std::memset(mask->rows[0], 0, std::size_t(width) * std::size_t(height));
    return mask;
}

Bitmap* BitMaskOutline(const Bitmap* text) {
    Bitmap* rim = BitMaskCreate("bitmap3", text->width + 2, text->height + 2);
    if (!rim) return nullptr;
    static constexpr std::int32_t kOffsets[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (const auto& o : kOffsets) BitMaskCombine(rim, text, o[0], o[1], BitMaskOp::Max);
    return rim;
}
