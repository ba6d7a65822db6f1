#include "picture/bitmap_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "host/kernel/heap.h"
#include "picture/bitmap_fill.h"
#include "picture/bitmap_tone.h"

namespace {

constexpr std::int32_t kBlurPassMax = 4;
constexpr std::int32_t kSpreadPassMax = 18;

bool SamePixels(const Bitmap* a, const Bitmap* b) {
    if (a->width != b->width || a->height != b->height || a->bits != b->bits) return false;
    for (std::int32_t y = 0; y < a->height; ++y)
        if (std::memcmp(a->rows[y], b->rows[y], std::size_t(a->stride)) != 0) return false;
    return true;
}

// Runs a radius as a first pass of (radius - 1) % step + 1 and then passes of
// `step`, each on the result of the one before. A pass that changes nothing
// would change nothing again, so the passes stop there.
template <typename PassFn>
Bitmap* InPasses(const Bitmap* src, std::int32_t radius, std::int32_t step, PassFn pass) {
    Bitmap* result = pass(src, (radius - 1) % step + 1);
    for (std::int32_t left = (radius - 1) / step; result != nullptr && left > 0; --left) {
        Bitmap* next = pass(result, step);
        if (next == nullptr) {
            BitDestroy(result);
            return nullptr;
        }
        const bool settled = SamePixels(next, result);
        BitDestroy(result);
        result = next;
        if (settled) break;
    }
    return result;
}

// The cone of one blur pass (radius 1 to 4), e = radius + 1: per row offset dy
// the span of columns with a weight above 0 and their weights.
struct BlurCone {
    int e = 0;
    int half[2 * kBlurPassMax + 3] = {};                          // span -half .. half, or -1
    int weight[2 * kBlurPassMax + 3][2 * kBlurPassMax + 3] = {};  // [dy + e][dx + e]

    explicit BlurCone(std::int32_t radius) : e(radius + 1) {
        const double a = 50.0 * e;
        for (int dy = -e; dy <= e; ++dy) {
            half[dy + e] = -1;
            for (int dx = -e; dx <= e; ++dx) {
                const double fall = a - std::trunc(std::sqrt(double(dx * dx + dy * dy)) * 50.0);
                const int w = std::max(0, int(std::trunc(fall * 255.0 / a)));
                weight[dy + e][dx + e] = w;
                if (w > 0) half[dy + e] = std::max(half[dy + e], dx < 0 ? -dx : dx);
            }
        }
    }
};

// acc[i] += w * bytes[i] for n bytes (the two never overlap). Blocks of a fixed
// length let the compiler use vector instructions.
void AddWeighted(std::int32_t* __restrict acc, const BYTE* __restrict bytes, std::size_t n, std::int32_t w) {
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k) acc[i + k] += w * bytes[i + k];
    for (; i < n; ++i) acc[i] += w * bytes[i];
}

// Sums of a row as wide as the picture, from the host heap: running out of
// memory for them fails the pass (std::bad_alloc, caught by BlurPass).
using RowBuffer = std::vector<std::int32_t, host::HeapAllocator<std::int32_t>>;

// Weighted mean of the pixels of the cone around every pixel that lie inside
// the picture, each channel on its own. A row is summed tap by tap over whole
// runs of bytes (channels interleave alike in source and result); the weights
// of the taps inside the picture are summed per pixel from per-offset column
// totals, which do not depend on the row.
void BlurRows(const Bitmap* src, Bitmap* out, const BlurCone& cone) {
    const int e = cone.e;
    const int bpp = src->bits / 8;
    const std::int32_t width = src->width;
    const auto span = [width](int dx, std::int32_t& x0, std::int32_t& x1) {
        x0 = std::max(0, -dx);  // pixels x whose neighbour x + dx lies inside
        x1 = std::min(width, width - dx);
        return x0 < x1;
    };
    RowBuffer columnTotal(std::size_t(2 * e + 1) * std::size_t(width));
    for (int dy = -e; dy <= e; ++dy) {
        std::int32_t* t = columnTotal.data() + std::size_t(dy + e) * std::size_t(width);
        for (int dx = -cone.half[dy + e]; dx <= cone.half[dy + e]; ++dx) {
            std::int32_t x0, x1;
            if (span(dx, x0, x1))
                for (std::int32_t x = x0; x < x1; ++x) t[x] += cone.weight[dy + e][dx + e];
        }
    }

    RowBuffer sum(std::size_t(src->stride));
    RowBuffer total(static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < src->height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(total.begin(), total.end(), 0);
        for (int dy = std::max(-e, -y); dy <= std::min(e, src->height - 1 - y); ++dy) {
            const std::int32_t* t = columnTotal.data() + std::size_t(dy + e) * std::size_t(width);
            for (std::int32_t x = 0; x < width; ++x) total[std::size_t(x)] += t[x];
            const BYTE* row = src->rows[y + dy];
            for (int dx = -cone.half[dy + e]; dx <= cone.half[dy + e]; ++dx) {
                std::int32_t x0, x1;
                if (!span(dx, x0, x1)) continue;
                AddWeighted(sum.data() + std::size_t(x0) * bpp, row + std::ptrdiff_t(x0 + dx) * bpp,
                            std::size_t(x1 - x0) * bpp, cone.weight[dy + e][dx + e]);
            }
        }
        BYTE* q = out->rows[y];
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t t = total[std::size_t(x)];
            for (int c = 0; c < bpp; ++c) {
                const std::size_t i = std::size_t(x) * bpp + c;
                q[i] = t == 0 ? 0 : BYTE(sum[i] / t);
            }
        }
    }
}

Bitmap* BlurPass(const Bitmap* src, std::int32_t radius) {
    const BlurCone cone(radius);
    Bitmap* out = BitCreate(src->name, src->width, src->height, src->bits);
    if (out == nullptr) return nullptr;
    try {
        BlurRows(src, out, cone);
    } catch (const std::bad_alloc&) {
        BitDestroy(out);
        return nullptr;
    }
    return out;
}

// Half widths of the disk dx * dx + dy * dy < r * (r + 1), one per dy = -r .. r.
std::vector<int> DiskHalfWidths(int r) {
    std::vector<int> half(std::size_t(2 * r + 1), -1);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = 0; dx <= r; ++dx)
            if (dx * dx + dy * dy < r * (r + 1)) half[std::size_t(dy + r)] = dx;
    return half;
}

// One growing pass: the largest value within the disk, 255 once a value above
// 240 is met.
Bitmap* GrowPass(const Bitmap* src, std::int32_t radius) {
    Bitmap* out = BitCreate(src->name, src->width, src->height, 8);
    if (out == nullptr) return nullptr;
    const std::vector<int> half = DiskHalfWidths(radius);
    for (std::int32_t y = 0; y < src->height; ++y) {
        for (std::int32_t x = 0; x < src->width; ++x) {
            int best = 0;
            for (int dy = -radius; dy <= radius && best <= 240; ++dy) {
                const int h = half[std::size_t(dy + radius)];
                if (h < 0 || y + dy < 0 || y + dy >= src->height) continue;
                const BYTE* row = src->rows[y + dy];
                const int lo = std::max(-h, -x);
                const int hi = std::min(h, src->width - 1 - x);
                for (int dx = lo; dx <= hi; ++dx) {
                    if (row[x + dx] > best) {
                        best = row[x + dx];
                        if (best > 240) break;
                    }
                }
            }
            out->rows[y][x] = BYTE(best > 240 ? 255 : best);
        }
    }
    return out;
}

// One offset of the rim table.
struct RimOffset {
    int dx, dy;
    int weight;   // > 0 lit, -1 shaded
    int dist2;
};

constexpr int kShaded = -1;

// The rim table's weight for offset (dx, dy) lit from angle a with strength b.
int RimWeight(int dx, int dy, std::int32_t angle, std::int32_t strength) {
    std::int64_t g = std::int64_t(angle) + std::int64_t(std::trunc(std::atan2(double(dy), double(dx)) * 57.295780490442965));
    g %= 360;
    if (g < 0) g += 360;
    if (g > 180) return kShaded;
    const std::int64_t h = g > 90 ? g - 90 : 90 - g;
    const std::int64_t b = strength;
    if (b <= 50) return int(std::min<std::int64_t>(128 + (90 - h) * b / 25 - (128 * b) / 50, 255));
    return int(std::max<std::int64_t>(std::min<std::int64_t>(2 * (90 - h), 255) - (b - 50) * h / 20, 0));
}

// The rim's offsets with a lit or shaded weight, nearest first; equal
// distances keep the visiting order (dy from -r up, within it dx from -r up).
std::vector<RimOffset> RimTable(int r, std::int32_t angle, std::int32_t strength) {
    std::vector<RimOffset> table;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const int d2 = dx * dx + dy * dy;
            if (d2 >= r * (r + 1)) continue;
            const int w = RimWeight(dx, dy, angle, strength);
            if (w > 0 || w == kShaded) table.push_back({dx, dy, w, d2});
        }
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const RimOffset& a, const RimOffset& b) { return a.dist2 < b.dist2; });
    return table;
}

// One rim pixel: the weight of the nearest lit offset whose source value is
// 128 or more, unless a shaded offset of that kind lies strictly nearer.
BYTE RimPixel(const Bitmap* src, std::int32_t x, std::int32_t y, const std::vector<RimOffset>& table) {
    int shadedDist = -1;
    for (const RimOffset& o : table) {
        if (shadedDist >= 0 && o.dist2 > shadedDist) break;
        const std::int32_t sx = x + o.dx;
        const std::int32_t sy = y + o.dy;
        if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
        if (src->rows[sy][sx] < 128) continue;
        if (o.weight > 0) return BYTE(o.weight);
        if (shadedDist < 0) shadedDist = o.dist2;
    }
    return 0;
}

// v becomes v * (255 - m) / 255 with m the pixel of `mask` at the same place.
void DarkenBy(Bitmap* bmp, const Bitmap* mask) {
    BitFillStyle inner;
    inner.xpar = mask;
    BitFillStyle outer;
    outer.opacity = 0;
    BitFillRect(bmp, RECT{0, 0, bmp->width, bmp->height}, 0, inner, outer);
}

Bitmap* RimPass(const Bitmap* src, std::int32_t radius, std::int32_t angle, std::int32_t strength) {
    Bitmap* out = BitCreate(src->name, src->width, src->height, 8);
    if (out == nullptr) return nullptr;
    const std::vector<RimOffset> table = RimTable(radius, angle, strength);
    for (std::int32_t y = 0; y < src->height; ++y)
        for (std::int32_t x = 0; x < src->width; ++x) out->rows[y][x] = RimPixel(src, x, y, table);
    if (strength > 50) BitLevels(out, 0, 0, 0, 4 * strength - 200);
    DarkenBy(out, src);
    return out;
}

// Paints `colour` at `opacity` through the 8-bit mask onto dest over `place`.
void PaintThrough(Bitmap* dest, const RECT& place, const Bitmap* mask, COLORREF colour, std::int32_t opacity) {
    BitFillStyle inner;
    inner.color = colour;
    inner.opacity = opacity;
    inner.xpar = mask;
    inner.xparX = place.left;
    inner.xparY = place.top;
    BitFillStyle outer;
    outer.opacity = 0;
    BitFillRect(dest, place, 0, inner, outer);
}

std::int32_t Clamp32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

Bitmap* BitPad(const Bitmap* bmp, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    if (bmp == nullptr) return nullptr;
    const std::int64_t width = std::int64_t(bmp->width) + left + right;
    const std::int64_t height = std::int64_t(bmp->height) + top + bottom;
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
    Bitmap* out = BitCreate(bmp->name, std::int32_t(width), std::int32_t(height), bmp->bits);
    if (out == nullptr) return nullptr;
    BitFillStyle inner;
    inner.bit = bmp;
    inner.bitX = left;
    inner.bitY = top;
    BitFillStyle outer;
    const RECT place{left, top, Clamp32(std::int64_t(left) + bmp->width), Clamp32(std::int64_t(top) + bmp->height)};
    BitFillRect(out, place, 0, inner, outer);
    return out;
}

Bitmap* BitBlur(const Bitmap* bmp, std::int32_t radius) {
    if (bmp == nullptr || radius < 1) return nullptr;
    return InPasses(bmp, radius, kBlurPassMax, BlurPass);
}

Bitmap* BitBlurPadded(const Bitmap* bmp, std::int32_t radius) {
    Bitmap* padded = BitPad(bmp, radius, radius, radius, radius);
    if (padded == nullptr) return nullptr;
    Bitmap* out = BitBlur(padded, radius);
    BitDestroy(padded);
    return out;
}

Bitmap* BitSpread(const Bitmap* bmp, std::int32_t radius, std::int32_t angle, std::int32_t strength) {
    if (bmp == nullptr || bmp->bits != 8 || radius < 1) return nullptr;
    if (angle < 0) return InPasses(bmp, radius, kSpreadPassMax, GrowPass);
    if (radius > kSpreadPassMax) return nullptr;
    return RimPass(bmp, radius, angle, std::min<std::int32_t>(strength, 100));
}

Bitmap* BitSpreadPadded(const Bitmap* bmp, std::int32_t radius, std::int32_t angle, std::int32_t strength) {
    Bitmap* padded = BitPad(bmp, radius, radius, radius, radius);
    if (padded == nullptr) return nullptr;
    Bitmap* out = BitSpread(padded, radius, angle, strength);
    BitDestroy(padded);
    return out;
}

int BitEmboss(Bitmap* dest, const Bitmap* mask, std::int32_t x, std::int32_t y, COLORREF highlight,
              std::int32_t highlightOpacity, COLORREF shadow, std::int32_t shadowOpacity, std::int32_t angle,
              std::int32_t depth, std::int32_t strength) {
    if (dest == nullptr || mask == nullptr) return 0;
    const std::int32_t soft = std::clamp<std::int32_t>(depth - 1, 1, 2);
    const std::int64_t margin = std::int64_t(depth) + soft;
    const RECT place{Clamp32(x - margin), Clamp32(y - margin), Clamp32(std::int64_t(x) + mask->width + margin),
                     Clamp32(std::int64_t(y) + mask->height + margin)};

    Bitmap* lit = BitSpreadPadded(mask, depth, angle, strength);
    if (lit == nullptr) return 0;
    Bitmap* shade = BitSpreadPadded(mask, depth, angle > INT32_MAX - 180 ? angle - 180 : angle + 180,
                                    std::min<std::int32_t>(strength, 30));
    if (shade == nullptr) {
        BitDestroy(lit);
        return 0;
    }
    // Where both rims have ink, each takes away from the other.
    if (Bitmap* litCopy = BitCopy(lit)) {
        DarkenBy(lit, shade);
        DarkenBy(shade, litCopy);
        BitDestroy(litCopy);
    }
    if (Bitmap* soft1 = BitBlurPadded(lit, soft)) {
        BitLevels(soft1, 0, 0, 0, 256);
        if (strength > 50) BitLevels(soft1, 0, 0, Clamp32(500 - 10 * std::int64_t(strength)), 0);
        PaintThrough(dest, place, soft1, highlight, highlightOpacity);
        BitDestroy(soft1);
    }
    if (Bitmap* soft2 = BitBlurPadded(shade, soft)) {
        BitLevels(soft2, 0, 0, 0, 256);
        PaintThrough(dest, place, soft2, shadow, shadowOpacity);
        BitDestroy(soft2);
    }
    BitDestroy(shade);
    BitDestroy(lit);
    return 0;
}
