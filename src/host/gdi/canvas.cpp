/*
 * Reads and writes pixels of screens, bitmaps and printer pages through one description, the
 * Canvas. ViewDc copies a device context into a DcView and gives it targets: one for each monitor
 * it touches, or one for its bitmap. A target carries a clip in context coordinates and the offset
 * that leads from these to canvas coordinates. Fills go over the view with PaintSpans, which hands
 * runs to FillRun; ReadRect goes to the monitors or the bitmap directly and does not apply the
 * clip.
 */
#include "host/gdi/canvas.h"

#include <algorithm>
#include <cstring>

#include "host/gdi/printer.h"

namespace host::gdi {

// No bounds are checked: x and y must lie inside the canvas, and a canvas that is not mono needs a
// palette pointer, whatever its layout.
void StorePixel(const Canvas& canvas, LONG x, LONG y, COLORREF colour) {
    BYTE* row = canvas.bits + std::size_t(y) * std::size_t(canvas.pitch);
    if (canvas.mono) {
        // The nearer of black and white.
        const int sum = GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
        // The leftmost pixel is the top bit: x = 10 is bit 0x20 of byte 1.
        const BYTE bit = BYTE(0x80u >> (x & 7));
        // 384 is three times 128, so grey 128 sets the bit and grey 127, with a sum of 381, clears
        // it.
        if (sum >= 384)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= BYTE(~bit);
        return;
    }
    EncodePixel(canvas.layout, *canvas.palette, colour,
                row + std::size_t(x) * std::size_t(canvas.bytesPerPixel));
}

COLORREF LoadPixel(const Canvas& canvas, LONG x, LONG y) {
    const BYTE* row = canvas.bits + std::size_t(y) * std::size_t(canvas.pitch);
    if (canvas.mono) return (row[x >> 3] & (0x80u >> (x & 7))) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return DecodePixel(canvas.layout, *canvas.palette,
                       row + std::size_t(x) * std::size_t(canvas.bytesPerPixel));
}

void FillRun(const Canvas& canvas, LONG cx, LONG cy, LONG count, COLORREF colour) {
    // A mono pixel is smaller than a byte and has bytesPerPixel 0, so the byte copies below cannot
    // serve it. A count of 0 or less draws nothing.
    if (canvas.mono || count <= 0) {
        for (LONG i = 0; i < count; ++i) StorePixel(canvas, cx + i, cy, colour);
        return;
    }
    const int step = canvas.bytesPerPixel;
    BYTE pixel[4] = {};
    EncodePixel(canvas.layout, *canvas.palette, colour, pixel);
    BYTE* out = canvas.bits + std::size_t(cy) * std::size_t(canvas.pitch) + std::size_t(cx) * std::size_t(step);
    const std::size_t total = std::size_t(count) * std::size_t(step);
    // Covers one-byte pixels too, because they have no further bytes to compare.
    if (std::all_of(pixel + 1, pixel + step, [&](BYTE b) { return b == pixel[0]; })) {
        std::memset(out, pixel[0], total);
        return;
    }
    // One pixel, then the filled part doubled until the run is full.
    std::memcpy(out, pixel, std::size_t(step));
    for (std::size_t done = std::size_t(step); done < total;) {
        // n never exceeds what is already filled, so source and destination do not overlap. Five
        // 3-byte pixels grow from 3 to 6, 12 and 15 bytes.
        const std::size_t n = std::min(done, total - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
}

void FillSolid(const DcView& view, const RECT& rect, COLORREF colour) {
    PaintSpans(view, rect, [colour](const Canvas& canvas, LONG cx, LONG cy, LONG, LONG, LONG count) {
        FillRun(canvas, cx, cy, count, colour);
    });
}

bool LayoutForDepth(int bitsPerPixel, PixelLayout& layout) {
    switch (bitsPerPixel) {
    case 8: layout = PixelLayout::Pal8; return true;
    case 15: layout = PixelLayout::Rgb555; return true;
    case 16: {
        // 16-bit bitmaps share the screen's layout when it is 5-5-5.
        Monitor* primary = MonitorAt(0);
        layout = primary && primary->layout == PixelLayout::Rgb555 ? PixelLayout::Rgb555
                                                                    : PixelLayout::Rgb565;
        return true;
    }
    case 24: layout = PixelLayout::Bgr24; return true;
    case 32: layout = PixelLayout::Bgrx32; return true;
    default: return false;
    }
}

namespace {

// The canvas only points into the bitmap's storage and at the palette, so both must outlive it.
Canvas BitmapCanvasWith(Bitmap& bitmap, const std::array<COLORREF, 256>* palette) {
    Canvas canvas;
    canvas.bits = bitmap.bits.data();
    canvas.pitch = bitmap.widthBytes;
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.palette = palette;
    if (bitmap.bitsPerPixel == 1) {
        canvas.mono = true;
        canvas.bytesPerPixel = 0;
    } else {
        canvas.layout = bitmap.layout;
        canvas.bytesPerPixel = (bitmap.bitsPerPixel + 7) / 8;
    }
    return canvas;
}

// The palette of 8-bit device-dependent bitmaps: the primary monitor's.
const std::array<COLORREF, 256>& DdbPalette() {
    // Copied on the first call and then kept for the whole run, so canvases may hold its address.
    static std::array<COLORREF, 256> palette = [] {
        std::array<COLORREF, 256> p{};
        if (Monitor* m = MonitorAt(0)) p = m->palette;
        return p;
    }();
    return palette;
}

// A window counts as being on the monitor under its centre; with no window or no monitor there the
// primary decides, and 32 stands in when there is none.
int MonitorBits(HWND hwnd, bool wholeWindow) {
    Monitor* monitor = nullptr;
    RECT r;
    if (hwnd != 0 && WindowScreenRect(hwnd, wholeWindow, &r))
        monitor = MonitorAtPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (!monitor) monitor = MonitorAt(0);
    return monitor ? monitor->bitsPerPixel : 32;
}

void ScreenTargets(DcView& view, bool wholeWindow) {
    const Dc& dc = view.dc;
    RectSet region;
    if (dc.kind == DcKind::Screen) {
        region = ScreenRegion();
        view.screenOrigin = {0, 0};
    } else {
        RECT r;
        // A window without a rectangle leaves the view with no targets, so drawing reaches
        // nothing.
        if (!WindowScreenRect(dc.hwnd, wholeWindow, &r)) return;
        region = WindowVisibleRegion(dc.hwnd, wholeWindow);
        view.screenOrigin = WindowDcOrigin(dc.hwnd, wholeWindow);
    }
    // paintClip is in screen coordinates like the region, while the context's own clip is relative
    // to its origin and is shifted, as a copy, before it is applied.
    if (dc.paintClip) region = region.Intersect(*dc.paintClip);
    if (dc.clip) {
        RectSet clip = *dc.clip;
        clip.Offset(view.screenOrigin.x, view.screenOrigin.y);
        region = region.Intersect(clip);
    }
    for (std::size_t i = 0; i < MonitorCount(); ++i) {
        Monitor* monitor = MonitorAt(i);
        RectSet part = region.Intersect(monitor->rect);
        if (part.IsEmpty()) continue;
        Target target;
        target.canvas.bits = monitor->pixels.data();
        target.canvas.pitch = monitor->pitch;
        target.canvas.width = monitor->Width();
        target.canvas.height = monitor->Height();
        target.canvas.layout = monitor->layout;
        target.canvas.bytesPerPixel = monitor->bytesPerPixel;
        target.canvas.palette = &monitor->palette;
        target.canvas.guard = &monitor->guard;
        // With the context's origin at screen x 2000 and a monitor starting at 1920, dx is 80:
        // context column 0 is canvas column 80.
        target.dx = view.screenOrigin.x - monitor->rect.left;
        target.dy = view.screenOrigin.y - monitor->rect.top;
        part.Offset(-view.screenOrigin.x, -view.screenOrigin.y);
        target.clip = std::move(part);
        view.targets.push_back(std::move(target));
    }
}

void BitmapTarget(DcView& view, LONG dx, LONG dy, const RECT& area) {
    Target target;
    target.canvas = BitmapCanvasWith(*view.bitmap, &DdbPalette());
    target.dx = dx;
    target.dy = dy;
    // The area is in canvas coordinates; the clip is kept in context ones.
    RectSet clip(RECT{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy});
    if (view.dc.clip) clip = clip.Intersect(*view.dc.clip);
    target.clip = std::move(clip);
    view.targets.push_back(std::move(target));
}

}  // namespace

Canvas BitmapCanvas(Bitmap& bitmap) { return BitmapCanvasWith(bitmap, &DdbPalette()); }

// The view must come in fresh, since targets are appended. True means only that the handle was
// found: a memory context without a bitmap has no targets.
bool ViewDc(HDC handle, DcView& view) {
    {
        // Held only for the lookups; the targets are built afterwards from the view's own copy of
        // the context.
        std::lock_guard lock(TableMutex());
        auto dc = FindDc(handle);
        if (!dc) return false;
        view.dc = *dc;
        view.palette = DcPaletteEntries(*dc);
        if (dc->kind == DcKind::Memory) view.bitmap = FindBitmap(dc->bitmap);
        if (dc->kind == DcKind::Printer && dc->printer) view.bitmap = dc->printer->page;
    }
    const Dc& dc = view.dc;
    switch (dc.kind) {
    case DcKind::Client:
    case DcKind::Paint:
    case DcKind::Window:
    case DcKind::Screen: {
        const bool whole = dc.kind == DcKind::Window;
        view.onScreen = true;
        view.bitsPerPixel = MonitorBits(dc.kind == DcKind::Screen ? 0 : dc.hwnd, whole);
        ScreenTargets(view, whole);
        break;
    }
    case DcKind::Memory:
        view.bitsPerPixel = MonitorBits(0, false);
        if (view.bitmap) BitmapTarget(view, 0, 0, {0, 0, view.bitmap->width, view.bitmap->height});
        break;
    case DcKind::Printer:
        view.bitsPerPixel = 24;
        if (view.bitmap) {
            const PrinterSetup& s = dc.printer->setup;
            // Context (0, 0) is the first printable pixel: the area starts at the offset, and
            // taking dx and dy off again makes the clip start at 0.
            BitmapTarget(view, s.offsetX, s.offsetY,
                         {s.offsetX, s.offsetY, s.offsetX + s.printableWidth,
                          s.offsetY + s.printableHeight});
        }
        break;
    }
    return true;
}

std::vector<COLORREF> ReadRect(const DcView& view, const RECT& rect, bool& mono) {
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // Pixels that no monitor or bitmap covers stay black.
    std::vector<COLORREF> colours(std::size_t(width > 0 ? width : 0) * std::size_t(height > 0 ? height : 0),
                                  RGB(0, 0, 0));
    mono = false;
    if (colours.empty()) return colours;
    if (view.onScreen) {
        // The screen as it shows, covering windows included; like output,
        // reading waits while another thread holds a monitor locked.
        const LONG left = view.screenOrigin.x + rect.left, top = view.screenOrigin.y + rect.top;
        for (std::size_t i = 0; i < MonitorCount(); ++i) {
            Monitor* monitor = MonitorAt(i);
            const RECT& m = monitor->rect;
            // A row from 1900 to 2000 over monitors meeting at 1920 takes columns 0 to 19 from the
            // first and 20 to 99 from the second.
            const LONG x0 = std::max(left, m.left), x1 = std::min(left + width, m.right);
            const LONG y0 = std::max(top, m.top), y1 = std::min(top + height, m.bottom);
            if (x0 >= x1 || y0 >= y1) continue;
            monitor->guard.BeginOutput();
            for (LONG y = y0; y < y1; ++y)
                for (LONG x = x0; x < x1; ++x)
                    colours[std::size_t(y - top) * std::size_t(width) + std::size_t(x - left)] =
                        monitor->PixelAt(x, y);
            monitor->guard.EndOutput();
        }
        return colours;
    }
    if (!view.bitmap) return colours;
    const Canvas canvas = BitmapCanvas(*view.bitmap);
    mono = canvas.mono;
    // The offset comes from the target, so a printer's rectangle is counted from its printable
    // corner, and negative coordinates can reach the margin before it.
    const LONG dx = view.targets.empty() ? 0 : view.targets.front().dx;
    const LONG dy = view.targets.empty() ? 0 : view.targets.front().dy;
    for (LONG y = 0; y < height; ++y) {
        const LONG cy = rect.top + y + dy;
        if (cy < 0 || cy >= canvas.height) continue;
        for (LONG x = 0; x < width; ++x) {
            const LONG cx = rect.left + x + dx;
            if (cx < 0 || cx >= canvas.width) continue;
            colours[std::size_t(y) * width + x] = LoadPixel(canvas, cx, cy);
        }
    }
    return colours;
}

}  // namespace host::gdi
