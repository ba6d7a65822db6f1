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

// Reads the colours of a rectangle of a context (row by row, top first);
// pixels outside the context's surface read black. `mono` tells that the
// source is a monochrome bitmap (then black and white only).
std::vector<COLORREF> ReadRect(const DcView& view, const RECT& rect, bool& mono);

}  // namespace host::gdi
