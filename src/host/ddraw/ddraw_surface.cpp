// Surfaces: primaries over the monitor framebuffers and offscreen surfaces,
// with locks, blits, clippers and loss.
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/ddraw/ddraw_objects.h"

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
        to.guard->BeginOutput();
        for (const RECT& r : region.Rects())
            for (LONG y = r.top; y < r.bottom; ++y) {
                BYTE* p = to.bits + std::size_t(y) * std::size_t(to.pitch) + std::size_t(r.left) * bpp;
                for (LONG x = r.left; x < r.right; ++x, p += bpp) std::memcpy(p, pixel, bpp);
            }
        to.guard->EndOutput();
        return DD_OK;
    }

    auto* from = dynamic_cast<Surface*>(source);
    if (!from) return DDERR_INVALIDPARAMS;
    PixelView sv;
    if (from->lost_ || !from->View(sv)) return DDERR_SURFACELOST;
    const RECT s = sourceRect ? *sourceRect : RECT{0, 0, sv.width, sv.height};
    if (!InsideSurface(s, sv)) return DDERR_INVALIDRECT;
    // The source rectangle is copied out first, so a surface can be blitted
    // onto itself.
    const LONG sw = s.right - s.left, sh = s.bottom - s.top;
    const std::size_t sbpp = std::size_t(sv.bytesPerPixel);
    std::vector<BYTE> copy(std::size_t(sw) * std::size_t(sh) * sbpp);
    sv.guard->BeginOutput();
    for (LONG y = 0; y < sh; ++y)
        std::memcpy(copy.data() + std::size_t(y) * std::size_t(sw) * sbpp,
                    sv.bits + std::size_t(s.top + y) * std::size_t(sv.pitch) + std::size_t(s.left) * sbpp,
                    std::size_t(sw) * sbpp);
    sv.guard->EndOutput();
    const std::int64_t dw = std::int64_t(area.right) - area.left;
    const std::int64_t dh = std::int64_t(area.bottom) - area.top;
    const bool sameLayout = sv.layout == to.layout;
    to.guard->BeginOutput();
    for (const RECT& r : region.Rects())
        for (LONG y = r.top; y < r.bottom; ++y) {
            // The source pixel under each destination pixel's centre.
            const LONG v = LONG((2 * (std::int64_t(y) - area.top) + 1) * sh / (2 * dh));
            for (LONG x = r.left; x < r.right; ++x) {
                const LONG u = LONG((2 * (std::int64_t(x) - area.left) + 1) * sw / (2 * dw));
                const BYTE* in = copy.data() + (std::size_t(v) * std::size_t(sw) + std::size_t(u)) * sbpp;
                BYTE* out = to.bits + std::size_t(y) * std::size_t(to.pitch) + std::size_t(x) * bpp;
                if (sameLayout)
                    std::memcpy(out, in, bpp);
                else
                    EncodePixel(to.layout, *to.palette, DecodePixel(sv.layout, *sv.palette, in), out);
            }
        }
    to.guard->EndOutput();
    return DD_OK;
}

}  // namespace host::dd
