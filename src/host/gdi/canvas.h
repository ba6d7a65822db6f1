// Where a device context's output lands: one canvas per monitor a window
// covers, the selected bitmap of a memory context, or a printer's page.
// Drawing walks the visible rectangles of each target in the context's
// coordinates and stores colours converted into the canvas layout.
#pragma once

#include <array>
#include <memory>
#include <type_traits>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/gdi/gdi_objects.h"

namespace host::gdi {

struct Canvas {
    BYTE* bits = nullptr;
    LONG pitch = 0;
    LONG width = 0;
    LONG height = 0;
    bool mono = false;  // one bit per pixel, highest bit leftmost, 1 = white
    PixelLayout layout = PixelLayout::Bgrx32;
    int bytesPerPixel = 4;
    const std::array<COLORREF, 256>* palette = nullptr;
    SurfaceGuard* guard = nullptr;  // monitor framebuffers only
};

void StorePixel(const Canvas& canvas, LONG x, LONG y, COLORREF colour);
COLORREF LoadPixel(const Canvas& canvas, LONG x, LONG y);

// A canvas over a device-dependent bitmap of depth 1, 8, 15, 16, 24 or 32.
Canvas BitmapCanvas(Bitmap& bitmap);
// The layout a new bitmap of a depth other than 1 takes; false for
// unsupported depths.
bool LayoutForDepth(int bitsPerPixel, PixelLayout& layout);

struct Target {
    Canvas canvas;
    LONG dx = 0, dy = 0;  // context coordinates + (dx, dy) = canvas coordinates
    RectSet clip;         // what may be drawn, in context coordinates
};

// What a drawing call needs of a context, copied under the table lock so
// the call can draw (and wait for a locked surface) without holding it.
struct DcView {
    Dc dc;
    std::shared_ptr<Bitmap> bitmap;  // memory and printer contexts
    std::vector<PALETTEENTRY> palette;
    std::vector<Target> targets;
    POINT screenOrigin{};  // window and screen contexts
    bool onScreen = false;
    int bitsPerPixel = 32;  // of the device (GetDeviceCaps BITSPIXEL)
};
// False for an unknown context.
bool ViewDc(HDC handle, DcView& view);

// Calls colourAt(x, y) for every pixel of `rect` (context coordinates) that
// a target may draw and stores what it gives: a pair {draw, colour}. A
// colourAt(x, y, old) is also given the colour the pixel has now.
template <class ColourAt>
void PaintRect(const DcView& view, const RECT& rect, ColourAt&& colourAt) {
    for (const Target& target : view.targets) {
        RectSet area = target.clip.Intersect(rect);
        if (area.IsEmpty()) continue;
        if (target.canvas.guard) target.canvas.guard->BeginOutput();
        for (const RECT& r : area.Rects()) {
            for (LONG y = r.top; y < r.bottom; ++y) {
                for (LONG x = r.left; x < r.right; ++x) {
                    const LONG cx = x + target.dx, cy = y + target.dy;
                    if constexpr (std::is_invocable_v<ColourAt, LONG, LONG, COLORREF>) {
                        auto [draw, colour] = colourAt(x, y, LoadPixel(target.canvas, cx, cy));
                        if (draw) StorePixel(target.canvas, cx, cy, colour);
                    } else {
                        auto [draw, colour] = colourAt(x, y);
                        if (draw) StorePixel(target.canvas, cx, cy, colour);
                    }
                }
            }
        }
        if (target.canvas.guard) target.canvas.guard->EndOutput();
    }
}

// Calls span(canvas, cx, cy, x, y, count) once for every run of pixels of
// `rect` (context coordinates) in one row that a target may draw: the run
// starts at context point (x, y), which is canvas pixel (cx, cy).
template <class Span>
void PaintSpans(const DcView& view, const RECT& rect, Span&& span) {
    for (const Target& target : view.targets) {
        RectSet area = target.clip.Intersect(rect);
        if (area.IsEmpty()) continue;
        if (target.canvas.guard) target.canvas.guard->BeginOutput();
        for (const RECT& r : area.Rects())
            for (LONG y = r.top; y < r.bottom; ++y)
                span(target.canvas, r.left + target.dx, y + target.dy, r.left, y, r.right - r.left);
        if (target.canvas.guard) target.canvas.guard->EndOutput();
    }
}

// Stores count pixels of one canvas row from canvas pixel (cx, cy) on, pixel
// i taking colour(i): the same pixels StorePixel stores, with the layout
// chosen once for the run.
template <class Colour>
void StoreRun(const Canvas& canvas, LONG cx, LONG cy, LONG count, Colour&& colour) {
    BYTE* out = canvas.bits + std::size_t(cy) * std::size_t(canvas.pitch) +
                std::size_t(cx) * std::size_t(canvas.bytesPerPixel);
    auto bytes = [&](int o0, int o1, int o2, int step) {
        for (LONG i = 0; i < count; ++i, out += step) {
            const COLORREF c = colour(i);
            BYTE pixel[4] = {0, 0, 0, 0};
            pixel[o0] = GetBValue(c);
            pixel[o1] = GetGValue(c);
            pixel[o2] = GetRValue(c);
            for (int k = 0; k < step; ++k) out[k] = pixel[k];
        }
    };
    auto words = [&](int redShift, int greenBits) {
        for (LONG i = 0; i < count; ++i, out += 2) {
            const COLORREF c = colour(i);
            const unsigned w = (unsigned(GetRValue(c) >> 3) << redShift) |
                               (unsigned(GetGValue(c) >> (8 - greenBits)) << 5) | (GetBValue(c) >> 3);
            out[0] = BYTE(w);
            out[1] = BYTE(w >> 8);
        }
    };
    if (canvas.mono) {
        for (LONG i = 0; i < count; ++i) StorePixel(canvas, cx + i, cy, colour(i));
        return;
    }
    switch (canvas.layout) {
    case PixelLayout::Bgrx32: bytes(0, 1, 2, 4); break;
    case PixelLayout::Rgbx32: bytes(2, 1, 0, 4); break;
    case PixelLayout::Xbgr32: bytes(1, 2, 3, 4); break;
    case PixelLayout::Xrgb32: bytes(3, 2, 1, 4); break;
    case PixelLayout::Bgr24: bytes(0, 1, 2, 3); break;
    case PixelLayout::Rgb24: bytes(2, 1, 0, 3); break;
    case PixelLayout::Rgb565: words(11, 6); break;
    case PixelLayout::Rgb555: words(10, 5); break;
    case PixelLayout::Pal8: {
        // The nearest-entry search runs once for each run of one colour.
        COLORREF last = 0;
        BYTE index = 0;
        for (LONG i = 0; i < count; ++i) {
            const COLORREF c = colour(i);
            if (i == 0 || c != last) {
                EncodePixel(canvas.layout, *canvas.palette, c, &index);
                last = c;
            }
            out[i] = index;
        }
        break;
    }
    }
}

// Fills count pixels of one canvas row from canvas pixel (cx, cy) on with one
// colour, encoded once.
void FillRun(const Canvas& canvas, LONG cx, LONG cy, LONG count, COLORREF colour);

// Fills `rect` (context coordinates) with one colour wherever a target may draw.
void FillSolid(const DcView& view, const RECT& rect, COLORREF colour);

// Reads the colours of a rectangle of a context (row by row, top first);
// pixels outside the context's surface read black. `mono` tells that the
// source is a monochrome bitmap (then black and white only).
std::vector<COLORREF> ReadRect(const DcView& view, const RECT& rect, bool& mono);

}  // namespace host::gdi
