#include "picture/bitmap_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kOutside = 127;

// x mod n taken as 0 .. n - 1.
std::int64_t Wrap(std::int64_t x, std::int64_t n) {
    const std::int64_t r = x % n;
    return r < 0 ? r + n : r;
}

// A tiled picture (fill picture or mask) and its cursor in the current row.
struct Tile {
    const Bitmap* bmp = nullptr;
    std::int64_t originX = 0;
    std::int64_t originY = 0;
    const BYTE* row = nullptr;
    std::int64_t column = 0;

    // Places the cursor on destination pixel (x, y).
    void Start(std::int64_t x, std::int64_t y) {
        row = bmp->rows[Wrap(y - originY, bmp->height)];
        column = Wrap(x - originX, bmp->width);
    }
    // Moves the cursor one pixel to the left.
    void StepLeft() { column = column == 0 ? bmp->width - 1 : column - 1; }

    // Copies the tiled pixels of destination pixels x0 .. x1 - 1 of row y.
    void CopyRun(BYTE* destRow, std::int64_t x0, std::int64_t x1, std::int64_t y, int bytesPerPixel) const {
        const BYTE* src = bmp->rows[Wrap(y - originY, bmp->height)];
        std::int64_t col = Wrap(x0 - originX, bmp->width);
        for (std::int64_t x = x0; x < x1;) {
            const std::int64_t n = std::min<std::int64_t>(x1 - x, bmp->width - col);
            // memmove: the fill picture may be the destination itself.
            std::memmove(destRow + x * bytesPerPixel, src + col * bytesPerPixel, std::size_t(n * bytesPerPixel));
            x += n;
            col = 0;
        }
    }
};

// A prepared style: its source value per channel and the opacity tables.
struct Style {
    int opacity = 0;
    bool hasFill = false;
    bool hasMask = false;
    Tile fill;
    Tile mask;
    BYTE color[3] = {};   // in the destination's byte order
    int scaled[256] = {};  // k * O / 255
    int rest[256] = {};    // k * (255 - O) / 255

    void Prepare(const BitFillStyle& s, const Bitmap* dest) {
        opacity = std::clamp<std::int32_t>(s.opacity, 0, 255);
        hasFill = s.bit != nullptr && s.bit->width > 0 && s.bit->height > 0 && s.bit->bits == dest->bits;
        // A mask is read one byte per pixel whatever its depth (the first
        // `width` bytes of each row); a fill picture of another depth than the
        // destination would be read past its rows, so it counts as absent.
        hasMask = s.xpar != nullptr && s.xpar->width > 0 && s.xpar->height > 0;
        fill = Tile{hasFill ? s.bit : nullptr, s.bitX, s.bitY};
        mask = Tile{hasMask ? s.xpar : nullptr, s.xparX, s.xparY};
        if (dest->bits == 24) {
            color[0] = GetBValue(s.color);
            color[1] = GetGValue(s.color);
            color[2] = GetRValue(s.color);
        } else {
            color[0] = GetRValue(s.color);
        }
        for (int k = 0; k < 256; ++k) {
            scaled[k] = k * opacity / 255;
            rest[k] = k * (255 - opacity) / 255;
        }
    }

    // Recomputes the tiling positions for destination pixel (x, y).
    void StartRow(std::int64_t x, std::int64_t y) {
        if (hasFill) fill.Start(x, y);
        if (hasMask) mask.Start(x, y);
    }
    void StepLeft() {
        if (hasFill) fill.StepLeft();
        if (hasMask) mask.StepLeft();
    }
    // Source value of channel c at the cursor.
    int Source(int c, int bytesPerPixel) const {
        return hasFill ? fill.row[fill.column * bytesPerPixel + c] : color[c];
    }
    // Alpha where a mask is involved: the mask value scaled by the opacity; a
    // style without a mask keeps its opacity.
    int Alpha() const { return hasMask ? mask.row[mask.column] * opacity / 255 : opacity; }
    // Whether the style writes its source unblended.
    bool Opaque() const { return opacity == 255 && !hasMask; }
};

struct Fill {
    Style inner;
    Style outer;
    int bytesPerPixel = 1;
};

// Recomputes the four tiling positions (two fill pictures, two masks) for
// destination pixel (x, y) at the start of a row.
void BitStartRow(Fill& f, std::int64_t x, std::int64_t y) {
    f.inner.StartRow(x, y);
    f.outer.StartRow(x, y);
}

// Paints one pixel from its edge factor.
void BitBlendPixel(const Fill& f, BYTE* pixel, int edge) {
    const Style& in = f.inner;
    const Style& out = f.outer;
    if (edge == 0) {
        if (in.opacity == 0) return;
        if (in.Opaque()) {
            for (int c = 0; c < f.bytesPerPixel; ++c) pixel[c] = BYTE(in.Source(c, f.bytesPerPixel));
            return;
        }
    } else if (edge == kOutside) {
        if (out.opacity == 0) return;
        if (out.Opaque()) {
            for (int c = 0; c < f.bytesPerPixel; ++c) pixel[c] = BYTE(out.Source(c, f.bytesPerPixel));
            return;
        }
    }
    const bool masked = in.hasMask || out.hasMask;
    const int ai = masked ? in.Alpha() : 0;
    const int ao = masked ? out.Alpha() : 0;
    for (int c = 0; c < f.bytesPerPixel; ++c) {
        const int d = pixel[c];
        const int ci = in.Source(c, f.bytesPerPixel);
        const int co = out.Source(c, f.bytesPerPixel);
        int ri;
        int ro;
        if (!masked) {
            ri = in.scaled[ci] + in.rest[d];
            ro = out.scaled[co] + out.rest[d];
        } else {
            ri = ((255 - ai) * d + ai * ci) / 255;
            ro = ((255 - ao) * d + ao * co) / 255;
        }
        if (edge == 0)
            pixel[c] = BYTE(ri);
        else if (edge == kOutside)
            pixel[c] = BYTE(ro);
        else
            pixel[c] = BYTE((ri * (kOutside - edge) + ro * edge) / kOutside);
    }
}

// Edge factor of the rectangle with its band.
struct RectEdge {
    std::int64_t left, top, right, bottom, band;
    std::int64_t innerLeft, innerTop, innerRight, innerBottom;

    RectEdge(const RECT& r, std::int32_t thickness)
        : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {
        band = std::max<std::int64_t>(
            0, std::min({std::int64_t(thickness), (right - left) / 2, (bottom - top) / 2}));
        innerLeft = left + band;
        innerTop = top + band;
        innerRight = right - band;
        innerBottom = bottom - band;
    }

    int At(std::int64_t x, std::int64_t y) const {
        if (x < left || x >= right || y < top || y >= bottom) return kOutside;
        const std::int64_t dx = x < innerLeft ? innerLeft - x : x >= innerRight ? x - innerRight + 1 : 0;
        const std::int64_t dy = y < innerTop ? innerTop - y : y >= innerBottom ? y - innerBottom + 1 : 0;
        if (dx == 0 && dy == 0) return 0;
        if (dx == 0 || dy == 0) return int((dx + dy) * kOutside / (band + 1));
        const std::int64_t s = dx * dx + dy * dy;
        if (band > 0 && s < band * band) return int(std::sqrt(double(s)) * kOutside / double(band + 1));
        return kOutside;
    }

    // The first pixel of the run of pixels up to x in row y that share x's edge
    // factor: a run outside the rectangle or inside the inner rectangle, else x.
    std::int64_t RunStart(std::int64_t x, std::int64_t y, int& edge) const {
        if (y < top || y >= bottom || x < left) {
            edge = kOutside;
            return 0;
        }
        if (x >= right) {
            edge = kOutside;
            return std::max<std::int64_t>(right, 0);
        }
        if (y >= innerTop && y < innerBottom && x >= innerLeft && x < innerRight) {
            edge = 0;
            return std::max<std::int64_t>(innerLeft, 0);
        }
        edge = At(x, y);
        return x;
    }
};

// Edge factor of the inscribed ellipse with its band; Row() prepares a row.
struct OvalEdge {
    std::int64_t top, height;
    // The rectangle's box with its right and bottom edges, where the ellipse
    // ends: pixels beyond it are outside the oval (with a semi-axis of 0 the
    // formula alone would take a whole row or column).
    std::int64_t boxLeft, boxTop, boxRight, boxBottom;
    double halfV, centreX, centreY, p, q, e1, e2;
    double dy2 = 0, threshold = 0;
    bool rowInBox = false;

    OvalEdge(const RECT& r, std::int32_t thickness)
        : top(r.top),
          height(std::int64_t(r.bottom) - r.top),
          boxLeft(std::min(r.left, r.right)),
          boxTop(std::min(r.top, r.bottom)),
          boxRight(std::max(r.left, r.right)),
          boxBottom(std::max(r.top, r.bottom)) {
        const std::int64_t u = (std::int64_t(r.right) - r.left) / 2;
        const std::int64_t v = height / 2;
        // Limited, not clamped at 0: for a rectangle given right to left or
        // bottom to top (u or v negative) the band widens the other axis.
        const std::int64_t band = std::min({std::int64_t(thickness), u, v});
        halfV = double(v);
        centreX = double((std::int64_t(r.left) + r.right) / 2);
        centreY = double((std::int64_t(r.top) + r.bottom) / 2);
        p = double(u) * double(u);
        q = double(v) * double(v);
        const double ui = double(std::max<std::int64_t>(u - band, 0));
        const double vi = double(std::max<std::int64_t>(v - band, 0));
        e1 = q * (ui * ui - p);
        e2 = p * (vi * vi - q);
    }

    void Row(std::int64_t y) {
        const double dy = double(y) - centreY;
        dy2 = dy * dy;
        const double s = std::fabs(double(y) - halfV - double(top)) / (double(height) * 0.5 + 1e-11);
        threshold = (1.0 - s) * e1 + s * e2;
        rowInBox = y >= boxTop && y <= boxBottom;
    }

    int At(std::int64_t x) const {
        if (!rowInBox || x < boxLeft || x > boxRight) return kOutside;
        const double dx = double(x) - centreX;
        const double f = p * (dy2 - q) + q * dx * dx;
        if (f > 0) return kOutside;
        if (f <= threshold) return 0;
        return int((f - threshold) * kOutside / -threshold);
    }
};

// Writes pixels x0 .. x1 - 1 of row y, all of edge factor 0 or 127, directly
// when their style leaves them (opacity 0) or writes its source unblended;
// false when they must be blended pixel by pixel.
bool BitWriteRun(const Fill& f, BYTE* row, std::int64_t x0, std::int64_t x1, std::int64_t y, int edge) {
    const Style& s = edge == 0 ? f.inner : f.outer;
    if (s.opacity == 0) return true;
    if (!s.Opaque()) return false;
    if (s.hasFill) {
        s.fill.CopyRun(row, x0, x1, y, f.bytesPerPixel);
    } else if (f.bytesPerPixel == 1) {
        std::memset(row + x0, s.color[0], std::size_t(x1 - x0));
    } else {
        for (BYTE* p = row + x0 * 3; p < row + x1 * 3; p += 3) std::memcpy(p, s.color, 3);
    }
    return true;
}

// Walks the destination from the bottom row up, each row from its last pixel
// to its first, as the tiling cursors move; runs that need no blending are
// written directly. With an outer opacity of 0 the rows above and below the
// rectangle and the columns right of it are left out.
template <typename Shape>
void Paint(Bitmap* dest, const RECT& rect, const BitFillStyle& inner, const BitFillStyle& outer, Shape& shape) {
    if (dest == nullptr || (dest->bits != 8 && dest->bits != 24)) return;
    Fill f;
    f.inner.Prepare(inner, dest);
    f.outer.Prepare(outer, dest);
    f.bytesPerPixel = dest->bits / 8;
    if (f.inner.opacity == 0 && f.outer.opacity == 0) return;

    std::int64_t yEnd = dest->height;
    std::int64_t yBegin = 0;
    std::int64_t xEnd = dest->width;
    if (f.outer.opacity == 0) {
        yEnd = std::min<std::int64_t>(yEnd, rect.bottom);
        yBegin = std::max<std::int64_t>(yBegin, rect.top);
        xEnd = std::min<std::int64_t>(xEnd, rect.right);
    }
    for (std::int64_t y = yEnd - 1; y >= yBegin; --y) {
        if (xEnd <= 0) break;
        shape.Row(y);
        BitStartRow(f, xEnd - 1, y);
        BYTE* row = dest->rows[y];
        for (std::int64_t x = xEnd - 1; x >= 0;) {
            int edge = 0;
            const std::int64_t first = shape.RunStart(x, y, edge);
            if (first < x && BitWriteRun(f, row, first, x + 1, y, edge)) {
                x = first - 1;
                if (x >= 0) BitStartRow(f, x, y);
                continue;
            }
            for (; x >= first; --x) {
                BitBlendPixel(f, row + x * f.bytesPerPixel, edge);
                f.inner.StepLeft();
                f.outer.StepLeft();
            }
        }
    }
}

// Adapters giving both shapes the same per-row and per-pixel calls.
struct RectShape {
    RectEdge edge;
    void Row(std::int64_t) {}
    int At(std::int64_t x, std::int64_t y) const { return edge.At(x, y); }
    std::int64_t RunStart(std::int64_t x, std::int64_t y, int& k) const { return edge.RunStart(x, y, k); }
};

// The oval writes no runs: every pixel is classified.
struct OvalShape {
    OvalEdge edge;
    void Row(std::int64_t y) { edge.Row(y); }
    int At(std::int64_t x, std::int64_t) const { return edge.At(x); }
    std::int64_t RunStart(std::int64_t x, std::int64_t, int& k) const {
        k = edge.At(x);
        return x;
    }
};

}  // namespace

void BitFillRect(Bitmap* dest, const RECT& rect, std::int32_t thickness, const BitFillStyle& inner,
                 const BitFillStyle& outer) {
    RectShape shape{RectEdge(rect, thickness)};
    Paint(dest, rect, inner, outer, shape);
}

void BitFillOval(Bitmap* dest, const RECT& rect, std::int32_t thickness, const BitFillStyle& inner,
                 const BitFillStyle& outer) {
    OvalShape shape{OvalEdge(rect, thickness)};
    Paint(dest, rect, inner, outer, shape);
}
