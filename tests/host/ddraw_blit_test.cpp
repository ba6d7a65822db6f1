// DirectDraw blits between offscreen surfaces and onto the screen: every
// destination pixel takes the source pixel under its centre, converted from
// the source's layout pixel by pixel as the desktop's own pixel coding does
// (same layouts copy the bytes as they are); blits within one surface read
// the source as it was before the blit; a clipper limits the destination.
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gdi_fixture.h"

namespace {

using host::PixelLayout;

constexpr PixelLayout kLayouts[] = {PixelLayout::Bgrx32, PixelLayout::Rgbx32, PixelLayout::Xbgr32,
                                    PixelLayout::Xrgb32, PixelLayout::Bgr24,  PixelLayout::Rgb24,
                                    PixelLayout::Rgb565, PixelLayout::Rgb555, PixelLayout::Pal8};

int BytesOf(PixelLayout layout) { return host::DescribeLayout(layout).bitsPerPixel / 8; }

// A surface's pixels, row by row without padding.
struct Pixels {
    PixelLayout layout;
    LONG width, height;
    std::vector<BYTE> bytes;
    const BYTE* At(LONG x, LONG y) const {
        return bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(BytesOf(layout));
    }
    BYTE* At(LONG x, LONG y) { return const_cast<BYTE*>(static_cast<const Pixels*>(this)->At(x, y)); }
};

class DDrawBlit : public gditest::DesktopTest {
protected:
    void SetUp() override {
        gditest::DesktopTest::SetUp();
        for (gditest::DeviceEntry& e : gditest::EnumerateDevices(DDENUM_ATTACHEDSECONDARYDEVICES))
            if (e.hasGuid && e.monitor == host::MonitorAt(0)->handle) {
                ASSERT_EQ(DirectDrawCreate(&e.guid, &dd_, nullptr), DD_OK);
            }
        ASSERT_NE(dd_, nullptr);
    }
    void TearDown() override {
        for (IDirectDrawSurface* s : surfaces_) s->Release();
        if (dd_) dd_->Release();
        EXPECT_EQ(host::DDrawLiveObjects(), 0);
        gditest::DesktopTest::TearDown();
    }

    // An offscreen surface of the layout filled with random bytes.
    IDirectDrawSurface* Make(LONG w, LONG h, PixelLayout layout, unsigned seed) {
        const host::LayoutInfo info = host::DescribeLayout(layout);
        DDSURFACEDESC desc{};
        desc.dwSize = kDdSurfaceDescSize;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = DWORD(w);
        desc.dwHeight = DWORD(h);
        desc.ddpfPixelFormat.dwFlags = layout == PixelLayout::Pal8 ? DDPF_PALETTEINDEXED8 : DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = DWORD(info.bitsPerPixel);
        desc.ddpfPixelFormat.dwRBitMask = info.redMask;
        desc.ddpfPixelFormat.dwGBitMask = info.greenMask;
        desc.ddpfPixelFormat.dwBBitMask = info.blueMask;
        IDirectDrawSurface* s = nullptr;
        EXPECT_EQ(dd_->CreateSurface(&desc, &s, nullptr), DD_OK);
        if (!s) return nullptr;
        surfaces_.push_back(s);
        Pixels p{layout, w, h, std::vector<BYTE>(std::size_t(w) * std::size_t(h) * std::size_t(BytesOf(layout)))};
        std::mt19937 rng(seed);
        for (BYTE& b : p.bytes) b = BYTE(rng());
        Write(s, p);
        return s;
    }
    static void Write(IDirectDrawSurface* s, const Pixels& p) {
        DDSURFACEDESC lock{};
        lock.dwSize = kDdSurfaceDescSize;
        ASSERT_EQ(s->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
        const std::size_t row = std::size_t(p.width) * std::size_t(BytesOf(p.layout));
        for (LONG y = 0; y < p.height; ++y)
            std::memcpy(static_cast<BYTE*>(lock.lpSurface) + std::ptrdiff_t(y) * lock.lPitch, p.At(0, y), row);
        s->Unlock(lock.lpSurface);
    }
    static Pixels Read(IDirectDrawSurface* s, PixelLayout layout) {
        DDSURFACEDESC lock{};
        lock.dwSize = kDdSurfaceDescSize;
        EXPECT_EQ(s->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
        Pixels p{layout, LONG(lock.dwWidth), LONG(lock.dwHeight), {}};
        p.bytes.resize(std::size_t(p.width) * std::size_t(p.height) * std::size_t(BytesOf(layout)));
        const std::size_t row = std::size_t(p.width) * std::size_t(BytesOf(layout));
        for (LONG y = 0; y < p.height; ++y)
            std::memcpy(p.At(0, y), static_cast<const BYTE*>(lock.lpSurface) + std::ptrdiff_t(y) * lock.lPitch, row);
        s->Unlock(lock.lpSurface);
        return p;
    }

    // The model of a blit of rectangle s of `from` onto rectangle d of `to`.
    static Pixels Model(const Pixels& from, RECT s, Pixels to, RECT d) {
        const std::array<COLORREF, 256>& palette = host::MonitorAt(0)->palette;
        const std::int64_t sw = s.right - s.left, sh = s.bottom - s.top;
        const std::int64_t dw = d.right - d.left, dh = d.bottom - d.top;
        for (LONG y = std::max<LONG>(d.top, 0); y < std::min(d.bottom, to.height); ++y)
            for (LONG x = std::max<LONG>(d.left, 0); x < std::min(d.right, to.width); ++x) {
                const LONG u = LONG(s.left + (2 * (x - d.left) + 1) * sw / (2 * dw));
                const LONG v = LONG(s.top + (2 * (y - d.top) + 1) * sh / (2 * dh));
                if (from.layout == to.layout)
                    std::memcpy(to.At(x, y), from.At(u, v), std::size_t(BytesOf(to.layout)));
                else
                    host::EncodePixel(to.layout, palette, host::DecodePixel(from.layout, palette, from.At(u, v)),
                                      to.At(x, y));
            }
        return to;
    }

    // "" when the two agree byte for byte, else the first differing pixel.
    static std::string Differ(const Pixels& got, const Pixels& want) {
        const int bytes = BytesOf(got.layout);
        for (LONG y = 0; y < got.height; ++y)
            for (LONG x = 0; x < got.width; ++x)
                if (std::memcmp(got.At(x, y), want.At(x, y), std::size_t(bytes)) != 0)
                    return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
        return "";
    }

    // The screen's primary surface with a clipper following the window.
    IDirectDrawSurface* ClippedPrimary(HWND window) {
        IDirectDrawSurface* primary = nullptr;
        DDSURFACEDESC desc{};
        desc.dwSize = kDdSurfaceDescSize;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        EXPECT_EQ(dd_->CreateSurface(&desc, &primary, nullptr), DD_OK);
        if (!primary) return nullptr;
        surfaces_.push_back(primary);
        IDirectDrawClipper* clipper = nullptr;
        EXPECT_EQ(dd_->CreateClipper(0, &clipper, nullptr), DD_OK);
        if (!clipper) return nullptr;
        clipper->SetHWnd(0, window);
        EXPECT_EQ(primary->SetClipper(clipper), DD_OK);
        clipper->Release();
        return primary;
    }

    IDirectDraw* dd_ = nullptr;
    std::vector<IDirectDrawSurface*> surfaces_;
};

// Every pair of layouts, at equal size (one row converter per pair) and
// stretched up and down (the column table, then the converter), with rows
// long enough to pass the converters' chunk of pixels.
TEST_F(DDrawBlit, EveryPairOfLayoutsConvertsPixelByPixel) {
    struct Shape {
        RECT source, dest;
    };
    const Shape shapes[] = {
        {{3, 1, 303, 4}, {5, 2, 305, 5}},  // equal size, 300 pixels a row
        {{0, 0, 37, 3}, {1, 0, 24, 6}},    // narrower and taller
        {{2, 1, 13, 6}, {0, 0, 310, 7}},   // wider
    };
    for (PixelLayout a : kLayouts)
        for (PixelLayout b : kLayouts)
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(std::to_string(int(a)) + " to " + std::to_string(int(b)) + " dest width " +
                             std::to_string(shape.dest.right - shape.dest.left));
                IDirectDrawSurface* from = Make(311, 8, a, 1);
                IDirectDrawSurface* to = Make(311, 8, b, 2);
                const Pixels before = Read(to, b);
                RECT s = shape.source, d = shape.dest;
                ASSERT_EQ(to->Blt(&d, from, &s, DDBLT_WAIT, nullptr), DD_OK);
                EXPECT_EQ(Differ(Read(to, b), Model(Read(from, a), s, before, d)), "");
            }
}

// Blits within one surface, in every direction and onto itself, at equal
// size and stretched: each destination pixel shows the source pixel as it
// was before the blit began.
TEST_F(DDrawBlit, BlitsWithinOneSurfaceReadTheSourceAsItWas) {
    const RECT source{10, 8, 40, 28};
    const POINT moves[] = {{0, 0}, {3, 0}, {-3, 0}, {0, 2}, {0, -2}, {5, 4}, {-5, 4}, {5, -4}, {-5, -4}, {24, 0}, {0, 1}};
    for (PixelLayout layout : {PixelLayout::Bgrx32, PixelLayout::Bgr24, PixelLayout::Rgb565}) {
        for (const POINT& m : moves) {
            SCOPED_TRACE(std::to_string(int(layout)) + " move " + std::to_string(m.x) + "," + std::to_string(m.y));
            IDirectDrawSurface* s = Make(64, 40, layout, 3);
            const Pixels before = Read(s, layout);
            RECT from = source, to{source.left + m.x, source.top + m.y, source.right + m.x, source.bottom + m.y};
            ASSERT_EQ(s->Blt(&to, s, &from, DDBLT_WAIT, nullptr), DD_OK);
            EXPECT_EQ(Differ(Read(s, layout), Model(before, from, before, to)), "");
        }
        SCOPED_TRACE(std::to_string(int(layout)) + " stretched");
        IDirectDrawSurface* s = Make(64, 40, layout, 4);
        const Pixels before = Read(s, layout);
        RECT from = source, to{14, 4, 60, 37};
        ASSERT_EQ(s->Blt(&to, s, &from, DDBLT_WAIT, nullptr), DD_OK);
        EXPECT_EQ(Differ(Read(s, layout), Model(before, from, before, to)), "");
    }
}

// A 16-bit source copied at equal size onto the 32-bit screen through a
// clipper of a window partly covered and partly off the screen: only its
// visible part changes, with the source converted.
TEST_F(DDrawBlit, AClippedEqualSizeBlitConvertsTheVisiblePart) {
    HWND window = Popup({290, 20, 350, 60});  // 30 of its 60 columns on the screen
    Popup({300, 30, 310, 200});               // a bar across it
    IDirectDrawSurface* primary = ClippedPrimary(window);
    ASSERT_NE(primary, nullptr);
    gditest::PaintScreen(RGB(1, 2, 3));
    IDirectDrawSurface* source = Make(60, 40, PixelLayout::Rgb565, 5);
    const Pixels pixels = Read(source, PixelLayout::Rgb565);
    RECT dest{290, 20, 350, 60};
    ASSERT_EQ(primary->Blt(&dest, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    const std::array<COLORREF, 256> palette{};
    EXPECT_EQ(gditest::CompareScreen([&](LONG x, LONG y) {
                  const bool visible = gditest::Inside({290, 20, 320, 60}, x, y) && !gditest::Inside({300, 30, 310, 200}, x, y);
                  return visible ? host::DecodePixel(PixelLayout::Rgb565, palette, pixels.At(x - 290, y - 20))
                                 : RGB(1, 2, 3);
              }),
              "");
}

// Through a clipper the destination may reach anywhere in the coordinate
// range: its extent and its offset from the source are computed without
// overflow. A rectangle from the lowest to the highest coordinate stretches
// the source's middle column over the window; an equal-size rectangle at
// the far left lies off the screen and draws nothing.
TEST_F(DDrawBlit, ClippedDestinationsAtTheEndsOfTheCoordinateRange) {
    constexpr LONG kLow = std::numeric_limits<LONG>::min(), kHigh = std::numeric_limits<LONG>::max();
    HWND window = Popup({100, 100, 160, 140});
    IDirectDrawSurface* primary = ClippedPrimary(window);
    ASSERT_NE(primary, nullptr);
    IDirectDrawSurface* source = Make(80, 40, PixelLayout::Bgrx32, 6);
    const Pixels pixels = Read(source, PixelLayout::Bgrx32);
    auto colourAt = [&](LONG x, LONG y) { return host::DecodePixel(PixelLayout::Bgrx32, {}, pixels.At(x, y)); };
    gditest::PaintScreen(RGB(1, 2, 3));
    RECT offScreen{kLow, 100, kLow + 60, 140}, part{10, 0, 70, 40};
    ASSERT_EQ(primary->Blt(&offScreen, source, &part, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(gditest::CompareScreen([](LONG, LONG) { return RGB(1, 2, 3); }), "");
    RECT everywhere{kLow, 100, kHigh, 140};
    ASSERT_EQ(primary->Blt(&everywhere, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(gditest::CompareScreen([&](LONG x, LONG y) {
                  return gditest::Inside({100, 100, 160, 140}, x, y) ? colourAt(40, y - 100) : RGB(1, 2, 3);
              }),
              "");
}

// Blits of the screen onto itself through a clipper whose region has
// several rectangles per row (two bars across the window): in every
// direction each visible pixel shows the source pixel as it was before the
// blit, whichever rectangle of the region it was read from.
TEST_F(DDrawBlit, ClippedBlitsWithinTheScreenReadTheSourceAsItWas) {
    HWND window = Popup({100, 100, 200, 160});
    Popup({130, 90, 140, 200});  // a bar down the window
    Popup({90, 128, 210, 132});  // and one across it
    IDirectDrawSurface* primary = ClippedPrimary(window);
    ASSERT_NE(primary, nullptr);
    const PixelLayout layout = host::MonitorAt(0)->layout;
    IDirectDrawSurface* noise = Make(100, 60, layout, 8);
    const POINT moves[] = {{20, 0}, {-20, 0}, {0, 15}, {0, -15}, {20, 15}, {-20, -15}};
    for (const POINT& m : moves) {
        SCOPED_TRACE("move " + std::to_string(m.x) + "," + std::to_string(m.y));
        gditest::PaintScreen(RGB(1, 2, 3));
        RECT whole{100, 100, 200, 160};
        ASSERT_EQ(primary->Blt(&whole, noise, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        const Pixels before = Read(primary, layout);
        RECT from{std::max<LONG>(100, 100 - m.x), std::max<LONG>(100, 100 - m.y), std::min<LONG>(200, 200 - m.x),
                  std::min<LONG>(160, 160 - m.y)};
        RECT to{from.left + m.x, from.top + m.y, from.right + m.x, from.bottom + m.y};
        ASSERT_EQ(primary->Blt(&to, primary, &from, DDBLT_WAIT, nullptr), DD_OK);
        const std::array<COLORREF, 256>& palette = host::MonitorAt(0)->palette;
        EXPECT_EQ(gditest::CompareScreen([&](LONG x, LONG y) {
                      const bool drawn = gditest::Inside(to, x, y) && gditest::Inside(whole, x, y) &&
                                         !gditest::Inside({130, 90, 140, 200}, x, y) &&
                                         !gditest::Inside({90, 128, 210, 132}, x, y);
                      if (drawn) return host::DecodePixel(layout, palette, before.At(x - m.x, y - m.y));
                      // Other monitors keep the paint.
                      if (!gditest::Inside(host::MonitorAt(0)->rect, x, y)) return RGB(1, 2, 3);
                      return host::DecodePixel(layout, palette, before.At(x, y));
                  }),
                  "");
    }
}

}  // namespace
