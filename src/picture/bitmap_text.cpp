#include "picture/bitmap_text.h"

#include <bit>

#include "host/kernel/heap.h"

namespace {

// Coverage of 8 bits of ink: set bits * 126 / 8, so a full 4 by 4 block (two
// such bytes) gives 252.
constexpr BYTE Coverage(unsigned bits8) { return BYTE(std::popcount(bits8 & 0xFFu) * 126 / 8); }

// The font sizes scaled for drawing, restored when the call ends.
class ScaledFont {
public:
    ScaledFont(LOGFONTA* font, bool smooth) : font_(font), width_(font->lfWidth), height_(font->lfHeight) {
        if (smooth) {
            font->lfWidth = static_cast<LONG>(std::int64_t(width_) * 4);
            font->lfHeight = static_cast<LONG>(std::int64_t(height_) * 4);
        }
    }
    ~ScaledFont() {
        font_->lfWidth = width_;
        font_->lfHeight = height_;
    }
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

private:
    LOGFONTA* font_;
    LONG width_;
    LONG height_;
};

// A memory context with the font selected; restored and released at the end.
class TextContext {
public:
    explicit TextContext(const LOGFONTA* font) {
        font_ = CreateFontIndirectA(font);
        if (font_ == 0) return;
        dc_ = CreateCompatibleDC(0);
        if (dc_ != 0) oldFont_ = SelectObject(dc_, font_);
    }
    ~TextContext() {
        if (dc_ != 0) {
            if (oldFont_ != 0) SelectObject(dc_, oldFont_);
            DeleteDC(dc_);
        }
        if (font_ != 0) DeleteObject(font_);
    }
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    bool Ok() const { return dc_ != 0 && oldFont_ != 0; }
    HDC Dc() const { return dc_; }

private:
    HFONT font_ = 0;
    HDC dc_ = 0;
    HGDIOBJ oldFont_ = 0;
};

// Draws the text white on black into a monochrome bitmap of width by height
// whose rows are rowBytes long, and reads the bits back into `bits`.
bool DrawInk(HDC dc, const char* text, UINT format, LONG width, LONG height, std::size_t rowBytes, BYTE* bits) {
    const HBITMAP ink = CreateBitmap(width, height, 1, 1, bits);
    if (ink == 0) return false;
    const HGDIOBJ old = SelectObject(dc, ink);
    bool ok = old != 0;
    if (ok) {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, PALETTERGB(0, 0, 0));
        SetTextColor(dc, PALETTERGB(255, 255, 255));
        SetTextAlign(dc, 0);
        RECT box{0, 0, width, height};
        DrawTextA(dc, text, -1, &box, format | DT_NOPREFIX | DT_VCENTER);
        SelectObject(dc, old);
        const LONG size = static_cast<LONG>(rowBytes * std::size_t(height));
        ok = GetBitmapBits(ink, size, bits) == size;
    }
    DeleteObject(ink);
    return ok;
}

bool InkAt(const BYTE* bits, std::size_t rowBytes, std::int32_t x, std::int32_t y) {
    return (bits[std::size_t(y) * rowBytes + std::size_t(x) / 8] & (0x80u >> (x % 8))) != 0;
}

// Four bits of ink at columns 4x .. 4x + 3 of row y.
unsigned Nibble(const BYTE* bits, std::size_t rowBytes, std::int32_t x, std::int32_t y) {
    const BYTE b = bits[std::size_t(y) * rowBytes + std::size_t(x) / 2];
    return (x % 2 == 0) ? b >> 4 : b & 0x0Fu;
}

Bitmap* Sharp(const BYTE* bits, std::size_t rowBytes, LONG width, LONG height) {
    Bitmap* out = BitCreate("text", width, height, 8);
    if (out == nullptr) return nullptr;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) out->rows[y][x] = InkAt(bits, rowBytes, x, y) ? 255 : 0;
    return out;
}

Bitmap* Smoothed(const BYTE* bits, std::size_t rowBytes, LONG width, LONG height) {
    Bitmap* out = BitCreate("text", width / 4, height / 4, 8);
    if (out == nullptr) return nullptr;
    for (std::int32_t y = 0; y < out->height; ++y) {
        for (std::int32_t x = 0; x < out->width; ++x) {
            const unsigned upper = Nibble(bits, rowBytes, x, 4 * y) << 4 | Nibble(bits, rowBytes, x, 4 * y + 1);
            const unsigned lower = Nibble(bits, rowBytes, x, 4 * y + 2) << 4 | Nibble(bits, rowBytes, x, 4 * y + 3);
            out->rows[y][x] = BYTE(Coverage(lower) + Coverage(upper));
        }
    }
    return out;
}

}  // namespace

Bitmap* BitRenderText(LOGFONTA* font, const char* text, BOOL smooth, UINT format) {
    if (font == nullptr || text == nullptr) return nullptr;
    const ScaledFont scaled(font, smooth != 0);
    const TextContext context(font);
    if (!context.Ok()) return nullptr;

    RECT measured{0, 0, 0, 0};
    DrawTextA(context.Dc(), text, -1, &measured, format | DT_CALCRECT | DT_NOPREFIX | DT_VCENTER);
    const std::int64_t w = std::int64_t(measured.right) - measured.left;
    const std::int64_t h = std::int64_t(measured.bottom) - measured.top;
    if (w <= 0 || h <= 0) return nullptr;

    // Monochrome device bitmaps keep 2 bytes per 16 pixels in a row.
    const std::int64_t roundedWidth = (w + 15) / 16 * 16;
    const std::int64_t width = smooth ? roundedWidth : w;
    const std::int64_t height = smooth ? (h + 3) / 4 * 4 : h;
    const std::size_t rowBytes = std::size_t(roundedWidth / 8);
    if (height > std::int64_t(kBitMaxBytes / rowBytes)) return nullptr;

    BYTE* bits = static_cast<BYTE*>(host::HeapAllocateZeroed(rowBytes * std::size_t(height), 1));
    if (bits == nullptr) return nullptr;
    Bitmap* out = nullptr;
    if (DrawInk(context.Dc(), text, format, LONG(width), LONG(height), rowBytes, bits))
        out = smooth ? Smoothed(bits, rowBytes, LONG(width), LONG(height)) : Sharp(bits, rowBytes, LONG(w), LONG(h));
    host::HeapRelease(bits);
    return out;
}
