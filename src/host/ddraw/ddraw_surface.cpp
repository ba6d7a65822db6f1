// Surfaces: primaries over the monitor framebuffers and offscreen surfaces,
// with locks, blits, clippers and loss.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "host/ddraw/ddraw_objects.h"
#include "host/ddraw/ddraw_rows.h"

namespace host::dd {

namespace {

int BytesPerPixel(PixelLayout layout) { return DescribeLayout(layout).bitsPerPixel / 8; }

bool InsideSurface(const RECT& r, const PixelView& view) {
    return r.left >= 0 && r.top >= 0 && r.right <= view.width && r.bottom <= view.height &&
           r.left < r.right && r.top < r.bottom;
}

void Register(Surface* surface) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.surfaces.insert(surface);
    ++r.liveObjects;
}

// A blit's two surfaces and rectangles: the source rectangle lies inside
// its surface, the destination rectangle may reach past its surface's edges
// and is drawn only where the region says.
struct BlitArea {
    const PixelView& from;
    RECT source;
    const PixelView& to;
    RECT dest;
};

BYTE* PixelAt(const PixelView& view, LONG x, LONG y) {
    return view.bits + std::ptrdiff_t(y) * view.pitch + std::ptrdiff_t(x) * view.bytesPerPixel;
}

// Extents in 64 bits: a clipped destination may span the whole coordinate range.
std::int64_t Extent(LONG low, LONG high) { return std::int64_t(high) - low; }

// Rows of one destination rectangle that a same-size blit copies.
struct Span {
    LONG y, left, right;
};

// A blit of equal extents: each destination row is one source row, moved
// with memmove or converted by the row converter. Source and destination
// may be the same surface: the rows (and the spans of one row) then go in
// the order in which no span overwrites a source pixel another still needs.
void CopySameSize(const BlitArea& b, const RectSet& region) {
    // The offsets in 64 bits, as the extents; the drawn pixels' sources lie
    // inside the source rectangle.
    const std::int64_t dx = Extent(b.source.left, b.dest.left), dy = Extent(b.source.top, b.dest.top);
    const bool sameLayout = b.from.layout == b.to.layout;
    std::vector<Span> spans;
    for (const RECT& r : region.Rects())
        for (LONG y = r.top; y < r.bottom; ++y) spans.push_back(Span{y, r.left, r.right});
    if (b.from.bits == b.to.bits) {
        const bool up = dy > 0, leftward = dy == 0 && dx > 0;
        std::sort(spans.begin(), spans.end(), [&](const Span& a, const Span& c) {
            if (a.y != c.y) return up ? a.y > c.y : a.y < c.y;
            return leftward ? a.left > c.left : a.left < c.left;
        });
    }
    for (const Span& span : spans) {
        const BYTE* in = PixelAt(b.from, LONG(span.left - dx), LONG(span.y - dy));
        BYTE* out = PixelAt(b.to, span.left, span.y);
        const LONG n = span.right - span.left;
        if (sameLayout)
            std::memmove(out, in, std::size_t(n) * std::size_t(b.to.bytesPerPixel));
        else
            ConvertRow(b.from.layout, *b.from.palette, in, b.to.layout, *b.to.palette, out, n);
    }
}

// A stretching blit: each destination pixel takes the source pixel under its
// centre, columns through a table made once, rows one by one. Within one
// surface the source rectangle is read from a copy when the two overlap.
void CopyStretched(const BlitArea& b, const RectSet& region) {
    const RECT& s = b.source;
    const std::int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    const std::int64_t dw = Extent(b.dest.left, b.dest.right), dh = Extent(b.dest.top, b.dest.bottom);
    const int inBytes = b.from.bytesPerPixel;
    PixelView from = b.from;
    LONG originX = s.left, originY = s.top;
    std::vector<BYTE> copy;
    const RECT drawn = region.Bounds();
    if (b.from.bits == b.to.bits && drawn.left < s.right && s.left < drawn.right && drawn.top < s.bottom &&
        s.top < drawn.bottom) {
        copy.resize(std::size_t(sw) * std::size_t(sh) * std::size_t(inBytes));
        for (LONG y = 0; y < sh; ++y)
            std::memcpy(copy.data() + std::size_t(y) * std::size_t(sw) * std::size_t(inBytes), PixelAt(b.from, s.left, s.top + y),
                        std::size_t(sw) * std::size_t(inBytes));
        from.bits = copy.data();
        from.pitch = LONG(sw) * inBytes;
        originX = originY = 0;
    }
    std::vector<LONG> columns(std::size_t(std::max<LONG>(drawn.right - drawn.left, 0)));
    for (LONG x = drawn.left; x < drawn.right; ++x)
        columns[std::size_t(x - drawn.left)] = LONG((2 * (std::int64_t(x) - b.dest.left) + 1) * sw / (2 * dw));
    const bool sameLayout = b.from.layout == b.to.layout;
    std::vector<BYTE> gathered(sameLayout ? 0 : columns.size() * std::size_t(inBytes));
    for (const RECT& r : region.Rects())
        for (LONG y = r.top; y < r.bottom; ++y) {
            const LONG v = LONG((2 * (std::int64_t(y) - b.dest.top) + 1) * sh / (2 * dh));
            const BYTE* in = PixelAt(from, originX, originY + v);
            const LONG* cols = columns.data() + (r.left - drawn.left);
            const LONG n = r.right - r.left;
            BYTE* out = PixelAt(b.to, r.left, y);
            if (sameLayout) {
                GatherRow(in, cols, inBytes, out, n);
            } else {
                GatherRow(in, cols, inBytes, gathered.data(), n);
                ConvertRow(b.from.layout, *b.from.palette, gathered.data(), b.to.layout, *b.to.palette, out, n);
            }
        }
}

void CopyPixels(const BlitArea& b, const RectSet& region) {
    if (Extent(b.source.left, b.source.right) == Extent(b.dest.left, b.dest.right) &&
        Extent(b.source.top, b.source.bottom) == Extent(b.dest.top, b.dest.bottom))
        CopySameSize(b, region);
    else
        CopyStretched(b, region);
}

}  // namespace

Surface::Surface(Device* device) : device_(device), primary_(true) {
    device_->AddRef();
    Monitor* monitor = FindMonitor(device->monitor());
    layout_ = monitor ? monitor->layout : PixelLayout::Bgrx32;
    width_ = monitor ? monitor->Width() : 0;
    height_ = monitor ? monitor->Height() : 0;
    Register(this);
}

Surface::Surface(Device* device, LONG width, LONG height, PixelLayout layout)
    : device_(device), primary_(false), layout_(layout), width_(width), height_(height) {
    device_->AddRef();
    pitch_ = (width * BytesPerPixel(layout) + 3) & ~3;
    pixels_.assign(std::size_t(pitch_) * std::size_t(height), 0);
    if (Monitor* monitor = FindMonitor(device->monitor())) palette_ = monitor->palette;
    Register(this);
}

Surface::~Surface() {
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        r.surfaces.erase(this);
        --r.liveObjects;
    }
    if (clipper_) clipper_->Release();
    device_->Release();
}

bool Surface::View(PixelView& view) {
    view.layout = layout_;
    view.bytesPerPixel = BytesPerPixel(layout_);
    view.width = width_;
    view.height = height_;
    if (!primary_) {
        view.bits = pixels_.data();
        view.pitch = pitch_;
        view.palette = &palette_;
        view.guard = &guard_;
        return true;
    }
    Monitor* monitor = FindMonitor(device_->monitor());
    if (!monitor || monitor->layout != layout_ || monitor->Width() != width_ ||
        monitor->Height() != height_)
        return false;
    view.bits = monitor->pixels.data();
    view.pitch = monitor->pitch;
    view.palette = &monitor->palette;
    view.guard = &monitor->guard;
    view.screenRect = monitor->rect;
    return true;
}

bool Surface::Lost() {
    PixelView view;
    return lost_ || !View(view);
}

void Surface::MarkLost(bool untilRecreated, long devicesCreated) {
    lost_ = true;
    lostUntilRecreated_ = lostUntilRecreated_ || untilRecreated;
    lostAt_ = devicesCreated;
}

void Surface::FillDesc(const PixelView& view, DDSURFACEDESC& desc) const {
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(view.width);
    desc.dwHeight = DWORD(view.height);
    desc.lPitch = view.pitch;
    desc.ddpfPixelFormat = FormatOfLayout(view.layout);
    desc.ddsCaps.dwCaps = (primary_ ? DDSCAPS_PRIMARYSURFACE : DDSCAPS_OFFSCREENPLAIN) |
                          DDSCAPS_VIDEOMEMORY;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC* desc) {
    if (!desc || desc->dwSize != kDdSurfaceDescSize) return DDERR_INVALIDPARAMS;
    PixelView view;
    if (!View(view)) view.pitch = 0;
    FillDesc(view, *desc);
    return DD_OK;
}

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) {
    if (!desc || desc->dwSize != kDdSurfaceDescSize) return DDERR_INVALIDPARAMS;
    PixelView view;
    if (lost_ || !View(view)) return DDERR_SURFACELOST;
    const RECT area = rect ? *rect : RECT{0, 0, view.width, view.height};
    if (!InsideSurface(area, view)) return DDERR_INVALIDRECT;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        if (r.failLocks > 0) {
            --r.failLocks;
            return r.lockFailure;
        }
    }
    if (!view.guard->Lock((flags & DDLOCK_WAIT) != 0)) return DDERR_SURFACEBUSY;
    FillDesc(view, *desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = view.bits + std::size_t(area.top) * std::size_t(view.pitch) +
                      std::size_t(area.left) * std::size_t(view.bytesPerPixel);
    return DD_OK;
}

HRESULT Surface::Unlock(void*) {
    PixelView view;
    if (!View(view)) return DDERR_SURFACELOST;
    if (!view.guard->Unlock()) return DDERR_NOTLOCKED;
    return lost_ ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
    if (Lost()) return DDERR_SURFACELOST;
    Clipper* next = clipper ? dynamic_cast<Clipper*>(clipper) : nullptr;
    if (clipper && !next) return DDERR_INVALIDOBJECT;
    if (next) next->AddRef();
    Clipper* old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(clipper_, next);
    }
    if (old) old->Release();
    return DD_OK;
}

HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
    if (!clipper) return DDERR_INVALIDPARAMS;
    *clipper = nullptr;
    if (Lost()) return DDERR_SURFACELOST;
    std::lock_guard lock(mutex_);
    if (!clipper_) return DDERR_NOCLIPPERATTACHED;
    clipper_->AddRef();
    *clipper = clipper_;
    return DD_OK;
}

HRESULT Surface::IsLost() { return Lost() ? DDERR_SURFACELOST : DD_OK; }

HRESULT Surface::Restore() {
    PixelView view;
    // A primary whose monitor changed its mode needs a new surface.
    if (!View(view)) return DDERR_WRONGMODE;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (!lost_) return DD_OK;
    if (lostUntilRecreated_ && r.devicesCreated <= lostAt_) return DDERR_WRONGMODE;
    lost_ = false;
    lostUntilRecreated_ = false;
    return DD_OK;
}

HRESULT Surface::Blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                     DDBLTFX* fx) {
    PixelView to;
    if (lost_ || !View(to)) return DDERR_SURFACELOST;
    const RECT area = dest ? *dest : RECT{0, 0, to.width, to.height};
    // With a clipper that follows a window, a primary takes only the
    // window's visible region; the destination may then reach past the
    // surface's edges (a window partly off the screen), and what lies
    // outside is clipped away. Without one it must lie inside.
    RectSet region(area);
    bool clipped = false;
    Clipper* clipper;
    {
        std::lock_guard lock(mutex_);
        clipper = clipper_;
        if (clipper) clipper->AddRef();
    }
    if (clipper) {
        RectSet visible;
        if (primary_ && clipper->VisibleRegion(visible)) {
            visible.Offset(-to.screenRect.left, -to.screenRect.top);
            region = region.Intersect(visible).Intersect(RECT{0, 0, to.width, to.height});
            clipped = true;
        }
        clipper->Release();
    }
    const bool usable = clipped ? area.left < area.right && area.top < area.bottom
                                : InsideSurface(area, to);
    if (!usable) return DDERR_INVALIDRECT;
    const std::size_t bpp = std::size_t(to.bytesPerPixel);

    if (flags & DDBLT_COLORFILL) {
        if (!fx || fx->dwSize != kDdBltFxSize) return DDERR_INVALIDPARAMS;
        BYTE pixel[4];
        for (std::size_t i = 0; i < 4; ++i) pixel[i] = BYTE(fx->dwFillColor >> (8 * i));
        // One row of the colour, copied into every row of the region.
        const RECT bounds = region.Bounds();
        std::vector<BYTE> row(std::size_t(std::max<LONG>(bounds.right - bounds.left, 0)) * bpp);
        for (std::size_t at = 0; at < row.size(); at += bpp) std::memcpy(row.data() + at, pixel, bpp);
        to.guard->BeginOutput();
        for (const RECT& r : region.Rects())
            for (LONG y = r.top; y < r.bottom; ++y)
                std::memcpy(PixelAt(to, r.left, y), row.data(), std::size_t(r.right - r.left) * bpp);
        to.guard->EndOutput();
        return DD_OK;
    }

    auto* from = dynamic_cast<Surface*>(source);
    if (!from) return DDERR_INVALIDPARAMS;
    PixelView sv;
    if (from->lost_ || !from->View(sv)) return DDERR_SURFACELOST;
    const RECT s = sourceRect ? *sourceRect : RECT{0, 0, sv.width, sv.height};
    if (!InsideSurface(s, sv)) return DDERR_INVALIDRECT;
    // One thread draws on a surface at a time; of two surfaces the guard
    // at the lower address is taken first, so that blits between the same
    // two surfaces in both directions cannot wait for each other.
    SurfaceGuard* first = std::min(to.guard, sv.guard, std::less<SurfaceGuard*>());
    SurfaceGuard* second = std::max(to.guard, sv.guard, std::less<SurfaceGuard*>());
    first->BeginOutput();
    if (second != first) second->BeginOutput();
    CopyPixels(BlitArea{sv, s, to, area}, region);
    if (second != first) second->EndOutput();
    first->EndOutput();
    return DD_OK;
}

}  // namespace host::dd
