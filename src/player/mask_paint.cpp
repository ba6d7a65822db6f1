#include "player/mask_paint.h"

#include <algorithm>
#include <cstring>

void FillColour(Bitmap* canvas, const RECT& rect, COLORREF colour, std::int32_t opacity, std::int32_t band) {
    BitFillStyle inner;
    inner.color = colour;
    inner.opacity = opacity;
    BitFillRect(canvas, rect, band, inner, kUntouched);
}

void FillThroughMask(Bitmap* canvas, const Bitmap* mask, std::int32_t x, std::int32_t y, COLORREF colour,
                     std::int32_t opacity) {
    BitFillStyle inner;
    inner.color = colour;
    inner.opacity = opacity;
    inner.xpar = mask;
    inner.xparX = x;
    inner.xparY = y;
    BitFillRect(canvas, RECT{x, y, Clamp32(std::int64_t(x) + mask->width), Clamp32(std::int64_t(y) + mask->height)}, 0,
                inner, kUntouched);
}

bool MeasureText(const LOGFONTA& font, const char* text, SIZE& extent) {
    LOGFONTA big = font;
    big.lfHeight = Clamp32(std::int64_t(font.lfHeight) * 4);
    const HFONT handle = CreateFontIndirectA(&big);
    if (handle == 0) return false;
    bool ok = false;
    if (const HDC dc = CreateCompatibleDC(0)) {
        const HGDIOBJ old = SelectObject(dc, handle);
        ok = old != 0 && GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &extent);
        if (old != 0) SelectObject(dc, old);
        DeleteDC(dc);
    }
    DeleteObject(handle);
    return ok;
}

void Combine(Bitmap* into, const Bitmap* from, std::int32_t x, std::int32_t y, bool clear) {
    for (std::int32_t row = 0; row < from->height; ++row) {
        const std::int32_t ty = row + y;
        if (ty < 0 || ty >= into->height) continue;
        for (std::int32_t col = 0; col < from->width; ++col) {
            const std::int32_t tx = col + x;
            if (tx < 0 || tx >= into->width) continue;
            BYTE& pixel = into->rows[ty][tx];
            const BYTE ink = from->rows[row][col];
            pixel = clear ? (ink ? 0 : pixel) : std::max(pixel, ink);
        }
    }
}

Bitmap* EmptyMask(const char* name, std::int32_t width, std::int32_t height) {
    Bitmap* mask = BitCreate(name, width, height, 8);
    if (mask && width > 0 && height > 0) std::memset(mask->rows[0], 0, std::size_t(width) * std::size_t(height));
    return mask;
}

Bitmap* OutlineMask(const Bitmap* text) {
    Bitmap* rim = EmptyMask("bitmap3", text->width + 2, text->height + 2);
    if (!rim) return nullptr;
    static constexpr std::int32_t kOffsets[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (const auto& o : kOffsets) Combine(rim, text, o[0], o[1], false);
    return rim;
}
