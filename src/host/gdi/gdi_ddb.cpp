// Device-dependent bitmaps, BitBlt and StretchBlt.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/gdi/canvas.h"
#include "host/gdi/gdi.h"

using namespace host::gdi;

namespace {

// Largest pixel block of one bitmap (256 MiB): refuses sizes that would
// overflow or exhaust memory instead of failing later.
constexpr std::int64_t kMaxBitmapBytes = std::int64_t(1) << 28;

std::atomic<int> gRowAlignment{2};

std::shared_ptr<Bitmap> NewBitmap(int width, int height, UINT planes, UINT bitsPerPixel) {
    if (width < 0 || height < 0 || planes != 1) return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    if (width == 0 || height == 0) {
        // The platform answers an empty size with a 1 x 1 monochrome bitmap.
        width = height = 1;
        bitsPerPixel = 1;
    }
    if (bitsPerPixel != 1 && !LayoutForDepth(int(bitsPerPixel), bitmap->layout)) return nullptr;
    const std::int64_t storedBits = bitsPerPixel == 15 ? 16 : bitsPerPixel;
    const std::int64_t alignBits = 8 * gRowAlignment;
    const std::int64_t widthBytes = (std::int64_t(width) * storedBits + alignBits - 1) / alignBits * (alignBits / 8);
    if (widthBytes * height > kMaxBitmapBytes) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = int(bitsPerPixel);
    bitmap->widthBytes = LONG(widthBytes);
    bitmap->bits.assign(std::size_t(widthBytes * height), 0);
    return bitmap;
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    auto bitmap = NewBitmap(width, height, planes, bitsPerPixel);
    if (!bitmap) return 0;
    if (bits) std::memcpy(bitmap->bits.data(), bits, bitmap->bits.size());
    return AddObject(std::move(bitmap));
}

HBITMAP CreateBitmapIndirect(const BITMAP* description) {
    if (!description) return 0;
    auto bitmap = NewBitmap(description->bmWidth, description->bmHeight, description->bmPlanes,
                            description->bmBitsPixel);
    if (!bitmap) return 0;
    if (description->bmBits) {
        // The given rows are bmWidthBytes apart; they must hold a whole row.
        const LONG sourceBytes = description->bmWidthBytes;
        if (sourceBytes < bitmap->widthBytes || sourceBytes % gRowAlignment != 0) return 0;
        const BYTE* source = static_cast<const BYTE*>(description->bmBits);
        for (LONG y = 0; y < bitmap->height; ++y)
            std::memcpy(bitmap->bits.data() + std::size_t(y) * bitmap->widthBytes,
                        source + std::size_t(y) * sourceBytes, std::size_t(bitmap->widthBytes));
    }
    return AddObject(std::move(bitmap));
}

void host::GdiSetDdbRowAlignment(int bytes) { gRowAlignment = bytes == 1 ? 1 : 2; }

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    DcView view;
    if (!ViewDc(dc, view)) return 0;
    int bits = view.bitsPerPixel;
    if (view.dc.kind == DcKind::Memory && view.bitmap) bits = view.bitmap->bitsPerPixel;
    if (view.dc.kind == DcKind::Printer) bits = 24;
    return CreateBitmap(width, height, 1, UINT(bits), nullptr);
}

LONG SetBitmapBits(HBITMAP handle, DWORD size, const void* bits) {
    if (!bits) return 0;
    std::lock_guard lock(TableMutex());
    auto bitmap = FindBitmap(handle);
    if (!bitmap) return 0;
    const std::size_t n = std::min<std::size_t>(size, bitmap->bits.size());
    std::memcpy(bitmap->bits.data(), bits, n);
    return LONG(n);
}

LONG GetBitmapBits(HBITMAP handle, LONG size, void* bits) {
    if (!bits || size <= 0) return 0;
    std::lock_guard lock(TableMutex());
    auto bitmap = FindBitmap(handle);
    if (!bitmap) return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), bitmap->bits.size());
    std::memcpy(bits, bitmap->bits.data(), n);
    return LONG(n);
}

namespace {

bool IsMonoDc(const DcView& view) {
    return view.dc.kind == DcKind::Memory && view.bitmap && view.bitmap->bitsPerPixel == 1;
}

// Copies a source rectangle into a destination rectangle of the same or
// another size; `pick` maps a destination offset (u, v) to a source offset.
template <class Pick>
BOOL Blit(HDC dest, const RECT& destRect, HDC src, const RECT& srcRect, Pick&& pick) {
    DcView to, from;
    if (!ViewDc(dest, to) || !ViewDc(src, from)) return FALSE;
    bool sourceMono = false;
    const std::vector<COLORREF> pixels = ReadRect(from, srcRect, sourceMono);
    const LONG srcWidth = srcRect.right - srcRect.left;
    const bool destMono = IsMonoDc(to);
    // Monochrome to colour: black takes the destination's text colour and
    // white its background colour. Colour to monochrome: the source's
    // background colour becomes white, everything else black.
    const COLORREF text = ResolveColour(to.dc.textColour, to.palette);
    const COLORREF back = ResolveColour(to.dc.bkColour, to.palette);
    const COLORREF sourceBack = ResolveColour(from.dc.bkColour, from.palette);
    auto adapt = [&](COLORREF colour) {
        if (sourceMono && !destMono) return colour == RGB(0, 0, 0) ? text : back;
        if (!sourceMono && destMono) return colour == sourceBack ? RGB(255, 255, 255) : RGB(0, 0, 0);
        return colour;
    };
    PaintSpans(to, destRect, [&](const Canvas& canvas, LONG cx, LONG cy, LONG x, LONG y, LONG count) {
        StoreRun(canvas, cx, cy, count, [&](LONG i) {
            const auto [u, v] = pick(x + i - destRect.left, y - destRect.top);
            return adapt(pixels[std::size_t(v) * std::size_t(srcWidth) + std::size_t(u)]);
        });
    });
    return TRUE;
}

BOOL FillConstant(HDC dest, const RECT& rect, COLORREF colour) {
    DcView view;
    if (!ViewDc(dest, view)) return FALSE;
    FillSolid(view, rect, colour);
    return TRUE;
}

constexpr LONG kMaxBlitSide = 1 << 16;
// The source of one blit is read into memory first: at most this many pixels.
constexpr long long kMaxBlitPixels = 1LL << 26;

}  // namespace

namespace {

// A rectangle from a corner and signed extents, ordered; false when an edge
// does not fit in a coordinate.
bool OrderedRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, RECT& out) {
    const std::int64_t left = std::min(x, x + width), top = std::min(y, y + height);
    const std::int64_t right = left + std::llabs(width), bottom = top + std::llabs(height);
    if (left < INT32_MIN || top < INT32_MIN || right > INT32_MAX || bottom > INT32_MAX) return false;
    out = RECT{LONG(left), LONG(top), LONG(right), LONG(bottom)};
    return true;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    if (width <= 0 || height <= 0 || width > kMaxBlitSide || height > kMaxBlitSide ||
        (long long)width * height > kMaxBlitPixels)
        return FALSE;
    RECT destRect, srcRect;
    if (!OrderedRect(x, y, width, height, destRect)) return FALSE;
    if (rop == BLACKNESS) return FillConstant(dest, destRect, RGB(0, 0, 0));
    if (rop == WHITENESS) return FillConstant(dest, destRect, RGB(255, 255, 255));
    if (rop != SRCCOPY || !OrderedRect(xSrc, ySrc, width, height, srcRect)) return FALSE;
    return Blit(dest, destRect, src, srcRect, [](LONG u, LONG v) { return std::pair{u, v}; });
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
    const long long dw = std::llabs(width), dh = std::llabs(height);
    const long long sw = std::llabs(srcWidth), sh = std::llabs(srcHeight);
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return FALSE;
    if (dw > kMaxBlitSide || dh > kMaxBlitSide || sw > kMaxBlitSide || sh > kMaxBlitSide ||
        sw * sh > kMaxBlitPixels)
        return FALSE;
    RECT destRect, srcRect;
    if (!OrderedRect(x, y, width, height, destRect)) return FALSE;
    if (rop == BLACKNESS) return FillConstant(dest, destRect, RGB(0, 0, 0));
    if (rop == WHITENESS) return FillConstant(dest, destRect, RGB(255, 255, 255));
    if (rop != SRCCOPY || !OrderedRect(xSrc, ySrc, srcWidth, srcHeight, srcRect)) return FALSE;
    const bool mirrorX = (width < 0) != (srcWidth < 0);
    const bool mirrorY = (height < 0) != (srcHeight < 0);
    // Each destination pixel takes the source pixel under its centre.
    return Blit(dest, destRect, src, srcRect, [=](LONG u, LONG v) {
        if (mirrorX) u = LONG(dw - 1 - u);
        if (mirrorY) v = LONG(dh - 1 - v);
        return std::pair{LONG((2 * std::int64_t(u) + 1) * sw / (2 * dw)),
                         LONG((2 * std::int64_t(v) + 1) * sh / (2 * dh))};
    });
}
