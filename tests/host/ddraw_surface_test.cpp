// DirectDraw over the virtual desktop: enumeration, primary surfaces as the
// monitor framebuffers, formats, clip lists that follow a window, lost
// surfaces, injected failures, locks across threads and vertical blanks on
// the host clock.
#include <atomic>
#include <cstring>
#include <thread>

#include "gdi_fixture.h"
#include "host/kernel/clock.h"
#include "host/kernel/modules.h"

namespace {

using gditest::CollectDevice;
using gditest::DeviceEntry;
using gditest::EnumerateDevices;

DDSURFACEDESC Desc() {
    DDSURFACEDESC desc;
    desc.dwSize = kDdSurfaceDescSize;
    return desc;
}

// An offscreen plain surface in the device's layout; null on failure.
IDirectDrawSurface* Offscreen(IDirectDraw* dd, DWORD width, DWORD height) {
    DDSURFACEDESC desc = Desc();
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = width;
    desc.dwHeight = height;
    IDirectDrawSurface* surface = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
    return surface;
}

// A device for the monitor at `index` with its primary surface.
struct Device {
    explicit Device(std::size_t index) {
        const host::Monitor* monitor = host::MonitorAt(index);
        for (DeviceEntry& e : EnumerateDevices(DDENUM_ATTACHEDSECONDARYDEVICES)) {
            if (e.hasGuid && e.monitor == monitor->handle) {
                EXPECT_EQ(DirectDrawCreate(&e.guid, &dd, nullptr), DD_OK);
            }
        }
        if (!dd) return;
        DDSURFACEDESC desc = Desc();
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        EXPECT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    }
    ~Device() {
        if (primary) primary->Release();
        if (dd) dd->Release();
    }
    IDirectDraw* dd = nullptr;
    IDirectDrawSurface* primary = nullptr;
};

// The clip list as rectangles, or the failure.
HRESULT ClipRects(IDirectDrawClipper* clipper, std::vector<RECT>& rects) {
    DWORD size = 0;
    HRESULT hr = clipper->GetClipList(nullptr, nullptr, &size);
    if (hr != DD_OK) return hr;
    std::vector<BYTE> buffer(size);
    hr = clipper->GetClipList(nullptr, buffer.data(), &size);
    if (hr != DD_OK) return hr;
    const RGNDATAHEADER header = ReadRgnDataHeader(buffer.data());
    EXPECT_EQ(header.dwSize, 32u);
    EXPECT_EQ(header.iType, RDH_RECTANGLES);
    EXPECT_EQ(header.nRgnSize, 16 * header.nCount);
    rects.clear();
    for (DWORD i = 0; i < header.nCount; ++i) rects.push_back(ReadRgnDataRect(buffer.data(), i));
    return DD_OK;
}

class DDrawTest : public gditest::DesktopTest {
protected:
    void TearDown() override {
        host::DDrawClearFaults();
        EXPECT_EQ(host::DDrawLiveObjects(), 0);
        DesktopTest::TearDown();
    }
};

TEST_F(DDrawTest, EnumerationListsThePrimaryDriverFirstThenEveryMonitor) {
    const std::vector<DeviceEntry> all = EnumerateDevices(DDENUM_ATTACHEDSECONDARYDEVICES);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_FALSE(all[0].hasGuid);
    EXPECT_EQ(all[0].monitor, 0u);
    EXPECT_TRUE(all[1].hasGuid && all[2].hasGuid);
    EXPECT_EQ(all[1].monitor, host::MonitorAt(0)->handle);
    EXPECT_EQ(all[2].monitor, host::MonitorAt(1)->handle);
    EXPECT_FALSE(all[1].guid == all[2].guid);
    EXPECT_EQ(EnumerateDevices(0).size(), 2u);  // without secondaries: driver and primary

    host::DDrawFailEnumerate(1);
    std::vector<DeviceEntry> none;
    EXPECT_EQ(DirectDrawEnumerateExA(&CollectDevice, &none, 1), DDERR_GENERIC);
    EXPECT_TRUE(none.empty());
    GUID unknown;
    unknown.Data1 = 12345;
    IDirectDraw* dd = nullptr;
    EXPECT_NE(DirectDrawCreate(&unknown, &dd, nullptr), DD_OK);
    EXPECT_EQ(dd, nullptr);
}

TEST_F(DDrawTest, LibraryOffersCreateAndTheAnsiEnumeration) {
    host::DDrawRegisterEntries();  // other tests may have put their own entries there
    HMODULE library = LoadLibraryA("ddraw.dll");
    ASSERT_NE(library, 0u);
    EXPECT_EQ(GetProcAddress(library, "DirectDrawCreate"),
              reinterpret_cast<FARPROC>(&DirectDrawCreate));
    EXPECT_EQ(GetProcAddress(library, "DirectDrawEnumerateEx"), nullptr);
    auto enumerate =
        reinterpret_cast<decltype(&DirectDrawEnumerateExA)>(GetProcAddress(library, "DirectDrawEnumerateExA"));
    ASSERT_NE(enumerate, nullptr);
    std::vector<DeviceEntry> entries;
    EXPECT_EQ(enumerate(&CollectDevice, &entries, 0), DD_OK);
    EXPECT_EQ(entries.size(), 2u);
    FreeLibrary(library);
}

TEST_F(DDrawTest, PrimarySurfacesAreTheMonitorFramebuffersInTheirFormats) {
    struct Want {
        std::size_t monitor;
        DWORD bits, red, green, blue, refresh;
    };
    const Want wants[] = {{0, 32, 0xFF0000, 0xFF00, 0xFF, 60}, {1, 16, 0xF800, 0x7E0, 0x1F, 75}};
    for (const Want& want : wants) {
        SCOPED_TRACE(want.monitor);
        Device device(want.monitor);
        ASSERT_NE(device.primary, nullptr);
        host::Monitor* monitor = host::MonitorAt(want.monitor);
        DDSURFACEDESC desc = Desc();
        ASSERT_EQ(device.primary->GetSurfaceDesc(&desc), DD_OK);
        EXPECT_EQ(desc.dwWidth, DWORD(monitor->Width()));
        EXPECT_EQ(desc.dwHeight, DWORD(monitor->Height()));
        EXPECT_TRUE(desc.ddpfPixelFormat.dwFlags & DDPF_RGB);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, want.bits);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, want.red);
        EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, want.green);
        EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, want.blue);
        DDSURFACEDESC mode = Desc();
        ASSERT_EQ(device.dd->GetDisplayMode(&mode), DD_OK);
        EXPECT_EQ(mode.dwRefreshRate, want.refresh);

        // A rectangle lock points into the framebuffer; the write shows on
        // the screen at the monitor's coordinates.
        RECT area{3, 2, 10, 6};
        DDSURFACEDESC lock = Desc();
        ASSERT_EQ(device.primary->Lock(&area, &lock, DDLOCK_WAIT, 0), DD_OK);
        EXPECT_EQ(lock.lpSurface, monitor->Row(2) + 3 * monitor->bytesPerPixel);
        EXPECT_EQ(lock.lPitch, monitor->pitch);
        std::memset(lock.lpSurface, 0xFF, std::size_t(monitor->bytesPerPixel));
        EXPECT_EQ(device.primary->Unlock(lock.lpSurface), DD_OK);
        EXPECT_EQ(host::ReadScreenPixel(monitor->rect.left + 3, 2), RGB(255, 255, 255));
        RECT outside{-1, 0, 4, 4};
        EXPECT_EQ(device.primary->Lock(&outside, &lock, DDLOCK_WAIT, 0), DDERR_INVALIDRECT);
        EXPECT_EQ(device.primary->Unlock(nullptr), DDERR_NOTLOCKED);
    }
}

TEST_F(DDrawTest, ClipListIsTheVisibleRegionAndChangesWhenTheCoverMoves) {
    HWND window = Popup({-100, 20, 218, 150});
    HWND cover = Popup({-40, 60, 60, 100});
    Device left(1), right(0);
    IDirectDrawClipper* leftClip = nullptr;
    IDirectDrawClipper* rightClip = nullptr;
    ASSERT_EQ(left.dd->CreateClipper(0, &leftClip, nullptr), DD_OK);
    ASSERT_EQ(right.dd->CreateClipper(0, &rightClip, nullptr), DD_OK);
    std::vector<RECT> rects;
    EXPECT_EQ(ClipRects(leftClip, rects), DDERR_NOCLIPLIST);  // no window yet
    ASSERT_EQ(leftClip->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(rightClip->SetHWnd(0, window), DD_OK);
    HWND got = 0;
    EXPECT_EQ(leftClip->GetHWnd(&got), DD_OK);
    EXPECT_EQ(got, window);

    // Each monitor's list is the window minus the cover, cut to the monitor,
    // in that surface's coordinates.
    auto expectList = [](IDirectDrawClipper* clipper, const RECT& monitor, const RECT& coverRect) {
        std::vector<RECT> list;
        ASSERT_EQ(ClipRects(clipper, list), DD_OK);
        host::RectSet want = host::RectSet(RECT{-100, 20, 218, 150}).Subtract(coverRect).Intersect(monitor);
        want.Offset(-monitor.left, -monitor.top);
        EXPECT_EQ(host::RectSet::FromRects(list), want);
        EXPECT_EQ(list, want.Rects());  // disjoint rectangles, banded order
    };
    expectList(leftClip, {-160, 0, 0, 120}, {-40, 60, 60, 100});
    expectList(rightClip, {0, 0, 320, 200}, {-40, 60, 60, 100});
    BOOL changed = TRUE;
    EXPECT_EQ(leftClip->IsClipListChanged(&changed), DD_OK);
    EXPECT_FALSE(changed);

    ASSERT_TRUE(MoveWindow(cover, 100, 30, 100, 40, FALSE));
    EXPECT_EQ(leftClip->IsClipListChanged(&changed), DD_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(leftClip->IsClipListChanged(&changed), DD_OK);
    EXPECT_FALSE(changed);  // answered once per change
    expectList(leftClip, {-160, 0, 0, 120}, {100, 30, 200, 70});
    expectList(rightClip, {0, 0, 320, 200}, {100, 30, 200, 70});

    // A short buffer: region too small, with the size needed.
    DWORD needed = 0;
    ASSERT_EQ(rightClip->GetClipList(nullptr, nullptr, &needed), DD_OK);
    std::vector<BYTE> buffer(needed);
    DWORD size = needed - 1;
    EXPECT_EQ(rightClip->GetClipList(nullptr, buffer.data(), &size), DDERR_REGIONTOOSMALL);
    EXPECT_EQ(size, needed);
    // A clip rectangle limits the list.
    RECT corner{0, 20, 10, 25};
    size = needed;
    ASSERT_EQ(rightClip->GetClipList(&corner, buffer.data(), &size), DD_OK);
    EXPECT_EQ(ReadRgnDataHeader(buffer.data()).nCount, 1u);
    EXPECT_EQ(ReadRgnDataRect(buffer.data(), 0), corner);

    host::DDrawFailClipList(1);
    EXPECT_EQ(ClipRects(rightClip, rects), DDERR_GENERIC);
    EXPECT_EQ(ClipRects(rightClip, rects), DD_OK);
    leftClip->Release();
    rightClip->Release();
}

TEST_F(DDrawTest, ColourFillWithAClipperPaintsOnlyTheVisibleRegion) {
    HWND window = Popup({10, 10, 110, 60});
    Popup({40, 0, 60, 200});  // a bar across the window
    Device device(0);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(device.dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, window);
    ASSERT_EQ(device.primary->SetClipper(clipper), DD_OK);
    IDirectDrawClipper* attached = nullptr;
    ASSERT_EQ(device.primary->GetClipper(&attached), DD_OK);
    EXPECT_EQ(attached, clipper);
    attached->Release();
    clipper->Release();  // the surface keeps its own reference

    gditest::PaintScreen(RGB(0, 0, 0));
    RECT area{0, 0, 320, 200};
    DDBLTFX fx;
    fx.dwSize = kDdBltFxSize;
    fx.dwFillColor = 0x00FF8000;  // a pixel value of the 32-bit layout
    ASSERT_EQ(device.primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(gditest::CompareScreen([](LONG x, LONG y) {
                  const bool visible = gditest::Inside({10, 10, 110, 60}, x, y) &&
                                       !gditest::Inside({40, 0, 60, 200}, x, y);
                  return visible ? RGB(255, 128, 0) : RGB(0, 0, 0);
              }),
              "");

    // An offscreen surface in the device's layout, blitted through the same
    // clipper with the no-tearing effect.
    IDirectDrawSurface* offscreen = Offscreen(device.dd, 4, 2);
    ASSERT_NE(offscreen, nullptr);
    fx.dwFillColor = 0x000000FF;
    ASSERT_EQ(offscreen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    fx.dwDDFX = DDBLTFX_NOTEARING;
    ASSERT_EQ(device.primary->Blt(&area, offscreen, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx), DD_OK);
    EXPECT_EQ(host::ReadScreenPixel(20, 20), RGB(0, 0, 255));
    EXPECT_EQ(host::ReadScreenPixel(50, 20), RGB(0, 0, 0));  // under the bar: untouched
    offscreen->Release();
}

// A window partly off the screen: with its clipper attached, fills and
// copies aimed at its whole client area draw the part on the screen, with
// the source mapped onto the whole destination.
TEST_F(DDrawTest, AClipperClipsADestinationReachingPastTheScreen) {
    HWND window = Popup({280, 40, 380, 90});  // 40 of its 100 columns on the screen
    Device device(0);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(device.dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, window);
    ASSERT_EQ(device.primary->SetClipper(clipper), DD_OK);
    clipper->Release();
    gditest::PaintScreen(RGB(0, 0, 0));
    RECT client{280, 40, 380, 90};
    DDBLTFX fx;
    fx.dwSize = kDdBltFxSize;
    fx.dwFillColor = 0x0000FF00;
    ASSERT_EQ(device.primary->Blt(&client, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
              DD_OK);
    EXPECT_EQ(gditest::CompareScreen([](LONG x, LONG y) {
                  return gditest::Inside({280, 40, 320, 90}, x, y) ? RGB(0, 255, 0) : RGB(0, 0, 0);
              }),
              "");

    // A 50 x 25 source whose pixels hold their column, stretched onto the
    // 100 x 50 client area: screen column 280 + i shows source column i / 2.
    IDirectDrawSurface* source = Offscreen(device.dd, 50, 25);
    ASSERT_NE(source, nullptr);
    DDSURFACEDESC lock = Desc();
    ASSERT_EQ(source->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
    for (DWORD y = 0; y < 25; ++y)
        for (DWORD x = 0; x < 50; ++x)
            std::memcpy(static_cast<BYTE*>(lock.lpSurface) + y * DWORD(lock.lPitch) + 4 * x,
                        &x, 4);
    source->Unlock(lock.lpSurface);
    fx.dwDDFX = DDBLTFX_NOTEARING;
    ASSERT_EQ(device.primary->Blt(&client, source, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx), DD_OK);
    EXPECT_EQ(gditest::CompareScreen([](LONG x, LONG y) {
                  return gditest::Inside({280, 40, 320, 90}, x, y) ? COLORREF((x - 280) / 2 << 16)
                                                                   : RGB(0, 0, 0);
              }),
              "");
    source->Release();
}

TEST_F(DDrawTest, BltConvertsBetweenLayoutsAndStretchesByCentres) {
    Device left(1);  // 5-6-5
    DDSURFACEDESC desc = Desc();
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = 2;
    desc.dwHeight = 1;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    IDirectDrawSurface* source = nullptr;
    ASSERT_EQ(left.dd->CreateSurface(&desc, &source, nullptr), DD_OK);
    DDSURFACEDESC lock = Desc();
    ASSERT_EQ(source->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
    const DWORD pixels[2] = {0x00FF8040, 0x000000FF};
    std::memcpy(lock.lpSurface, pixels, sizeof pixels);
    source->Unlock(lock.lpSurface);
    RECT dest{10, 5, 14, 6};  // 2 pixels stretched to 4
    ASSERT_EQ(left.primary->Blt(&dest, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    const COLORREF first = gditest::Stored(host::PixelLayout::Rgb565, RGB(255, 128, 64));
    const COLORREF want[4] = {first, first, RGB(0, 0, 255), RGB(0, 0, 255)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host::ReadScreenPixel(-160 + 10 + i, 5), want[i]) << i;
    RECT outside{0, 0, 161, 1};
    EXPECT_EQ(left.primary->Blt(&outside, source, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    desc.ddpfPixelFormat.dwRBitMask = 0x1234;  // no layout of the desktop
    IDirectDrawSurface* odd = nullptr;
    EXPECT_EQ(left.dd->CreateSurface(&desc, &odd, nullptr), DDERR_INVALIDPARAMS);
    source->Release();
}

TEST_F(DDrawTest, LostSurfacesStayLostUntilRestored) {
    Device device(0);
    DDSURFACEDESC lock = Desc();
    host::DDrawLoseAllSurfaces(false);
    for (int i = 0; i < 2; ++i) {  // asking again does not restore
        EXPECT_EQ(device.primary->IsLost(), DDERR_SURFACELOST);
        EXPECT_EQ(device.primary->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DDERR_SURFACELOST);
        DDBLTFX fx;
        fx.dwSize = kDdBltFxSize;
        EXPECT_EQ(device.primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx),
                  DDERR_SURFACELOST);
        EXPECT_EQ(device.primary->SetClipper(nullptr), DDERR_SURFACELOST);
    }
    EXPECT_EQ(device.primary->Restore(), DD_OK);
    EXPECT_EQ(device.primary->IsLost(), DD_OK);
    ASSERT_EQ(device.primary->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
    device.primary->Unlock(lock.lpSurface);

    // Lost until the devices are re-created: restoring fails before that.
    host::DDrawLoseAllSurfaces(true);
    EXPECT_EQ(device.primary->Restore(), DDERR_WRONGMODE);
    EXPECT_EQ(device.primary->IsLost(), DDERR_SURFACELOST);
    {
        Device fresh(0);
        EXPECT_EQ(fresh.primary->IsLost(), DD_OK);
        EXPECT_EQ(device.primary->Restore(), DD_OK);
    }
    // A mode change (the monitor set changes) loses the primary for good.
    auto monitors = gditest::TwoMonitors();
    monitors[0].layout = host::PixelLayout::Rgb565;
    ASSERT_TRUE(host::ConfigureMonitors(monitors));
    EXPECT_EQ(device.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(device.primary->Restore(), DDERR_WRONGMODE);
}

TEST_F(DDrawTest, InjectedFailuresHitTheNextCallsOnly) {
    Device device(1);
    DDSURFACEDESC lock = Desc();
    host::DDrawFailLocks(1);
    EXPECT_EQ(device.primary->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DDERR_CANTLOCKSURFACE);
    ASSERT_EQ(device.primary->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
    device.primary->Unlock(lock.lpSurface);

    DDSURFACEDESC desc = Desc();
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = desc.dwHeight = 8;
    IDirectDrawSurface* surface = nullptr;
    host::DDrawFailOffscreen(1);
    EXPECT_EQ(device.dd->CreateSurface(&desc, &surface, nullptr), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(surface, nullptr);
    ASSERT_EQ(device.dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
    DDSURFACEDESC got = Desc();
    ASSERT_EQ(surface->GetSurfaceDesc(&got), DD_OK);
    EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount, 16u);  // the device's 5-6-5 layout
    EXPECT_EQ(got.lPitch, 16);
    surface->Release();

    desc.dwSize = 100;  // not the platform's size
    EXPECT_EQ(device.dd->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(DDrawTest, LockWaitsForAnotherThreadAndGdiStaysOffALockedSurface) {
    HWND window = Popup({0, 0, 100, 100});
    Device device(0);
    DDSURFACEDESC lock = Desc();
    ASSERT_EQ(device.primary->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);

    std::atomic<bool> busyAnswered{false}, locked{false}, filled{false};
    std::thread other([&] {
        DDSURFACEDESC mine = Desc();
        busyAnswered = device.primary->Lock(nullptr, &mine, 0, 0) == DDERR_SURFACEBUSY;
        HDC dc = GetDC(window);
        RECT r{0, 0, 10, 10};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        filled = true;
        ReleaseDC(window, dc);
        if (device.primary->Lock(nullptr, &mine, DDLOCK_WAIT, 0) == DD_OK) {
            locked = true;
            device.primary->Unlock(mine.lpSurface);
        }
    });
    // While this thread holds the lock, the other thread's GDI output waits.
    while (host::MonitorAt(0)->guard.OutputsWaiting() == 0 && !filled) std::this_thread::yield();
    EXPECT_FALSE(filled);
    EXPECT_NE(host::ReadScreenPixel(5, 5), RGB(255, 255, 255));
    ASSERT_EQ(device.primary->Unlock(lock.lpSurface), DD_OK);
    other.join();
    EXPECT_TRUE(busyAnswered);
    EXPECT_TRUE(filled);
    EXPECT_TRUE(locked);
    EXPECT_EQ(host::ReadScreenPixel(5, 5), RGB(255, 255, 255));
}

TEST_F(DDrawTest, VerticalBlankWaitsEndAtTheMonitorsNextRefreshOnTheHostClock) {
    host::UseVirtualClock(1000);
    Device primary(0), left(1);  // 60 Hz and 75 Hz
    const host::ClockNs period60 = 1000000000 / 60, period75 = 1000000000 / 75;
    ASSERT_EQ(primary.dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0), DD_OK);
    const host::ClockNs first = host::ClockNowNs();
    EXPECT_EQ(first, (1000 * host::kNsPerMs / period60 + 1) * period60);
    ASSERT_EQ(primary.dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0), DD_OK);
    EXPECT_EQ(host::ClockNowNs(), first + period60);  // at a boundary: the next one
    ASSERT_EQ(left.dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0), DD_OK);
    EXPECT_EQ(host::ClockNowNs(), ((first + period60) / period75 + 1) * period75);
    host::UseRealClock();
}

TEST_F(DDrawTest, AThreadWaitingForALockLetsTheVirtualClockReachTheNextRefresh) {
    // The animator's step: lock, wait for the refresh, draw, unlock, while
    // the user-interface thread waits for the same surface.
    host::UseVirtualClock(0);
    Device device(0);
    {
        host::ManagedThread self;
        DDSURFACEDESC lock = Desc();
        ASSERT_EQ(device.primary->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
        host::ClockNs lockedAt = -1;
        std::thread other([&] {
            host::ManagedThread managed;
            DDSURFACEDESC mine = Desc();
            if (device.primary->Lock(nullptr, &mine, DDLOCK_WAIT, 0) == DD_OK) {
                lockedAt = host::ClockNowNs();
                device.primary->Unlock(mine.lpSurface);
            }
        });
        ASSERT_EQ(device.dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0), DD_OK);
        const host::ClockNs refresh = host::ClockNowNs();
        EXPECT_EQ(refresh, 1000000000 / 60);
        device.primary->Unlock(lock.lpSurface);
        other.join();
        EXPECT_EQ(lockedAt, refresh);
    }
    host::UseRealClock();
}

}  // namespace
