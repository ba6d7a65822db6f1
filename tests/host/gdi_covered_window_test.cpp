// A window covered by another one, across two monitors of different layouts
// (one at negative coordinates): SetDIBitsToDevice, FillRect and direct
// writes through a DirectDraw lock reach exactly its uncovered client pixels.
#include <bit>
#include <cstring>

#include "gdi_fixture.h"

namespace {

using gditest::Inside;

constexpr RECT kWindow{-100, 20, 218, 150};  // 318 x 130: DIB rows need padding
constexpr RECT kCover{-40, 60, 60, 100};
constexpr COLORREF kSentinel = RGB(9, 200, 77);

COLORREF Pattern(LONG cx, LONG cy) {
    return RGB(BYTE(cx * 3), BYTE(cy * 5), BYTE((cx + cy) * 2));
}

void DrawWithDib(HWND window) {
    const LONG w = kWindow.right - kWindow.left, h = kWindow.bottom - kWindow.top;
    const LONG stride = (w * 3 + 3) & ~3;
    std::vector<BYTE> bits(std::size_t(stride * h), 0xEE);  // padding bytes must not show
    for (LONG y = 0; y < h; ++y)       // DIB row y is client row h - 1 - y
        for (LONG x = 0; x < w; ++x) {
            const COLORREF c = Pattern(x, h - 1 - y);
            BYTE* p = &bits[std::size_t(y * stride + x * 3)];
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    BITMAPINFO info;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = 24;
    HDC dc = GetDC(window);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits.data(), &info,
                                DIB_RGB_COLORS),
              h);
    ReleaseDC(window, dc);
}

void DrawWithFill(HWND window) {
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
    RECT all{-50, -50, 1000, 1000};  // larger than the client area: clipped to it
    EXPECT_TRUE(FillRect(dc, &all, brush));
    DeleteObject(brush);
    ReleaseDC(window, dc);
}

// Packs a colour by the surface's channel masks, keeping each channel's
// high bits.
DWORD PackByMasks(const DDPIXELFORMAT& f, COLORREF c) {
    auto place = [](DWORD mask, BYTE value) {
        const int shift = std::countr_zero(mask);
        const int width = std::popcount(mask);
        return (DWORD(value) >> (8 - width)) << shift;
    };
    return place(f.dwRBitMask, GetRValue(c)) | place(f.dwGBitMask, GetGValue(c)) |
           place(f.dwBBitMask, GetBValue(c));
}

void DrawWithDirectDraw(HWND window) {
    for (gditest::DeviceEntry& entry : gditest::EnumerateDevices(DDENUM_ATTACHEDSECONDARYDEVICES)) {
        if (!entry.hasGuid) continue;
        IDirectDraw* dd = nullptr;
        ASSERT_EQ(DirectDrawCreate(&entry.guid, &dd, nullptr), DD_OK);
        DDSURFACEDESC desc;
        desc.dwSize = kDdSurfaceDescSize;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface* primary = nullptr;
        ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
        IDirectDrawClipper* clipper = nullptr;
        ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
        ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
        DWORD size = 0;
        ASSERT_EQ(clipper->GetClipList(nullptr, nullptr, &size), DD_OK);
        std::vector<BYTE> list(size);
        ASSERT_EQ(clipper->GetClipList(nullptr, list.data(), &size), DD_OK);
        const RGNDATAHEADER header = ReadRgnDataHeader(list.data());
        const host::Monitor* monitor = host::FindMonitor(entry.monitor);
        ASSERT_NE(monitor, nullptr);

        DDSURFACEDESC lock;
        lock.dwSize = kDdSurfaceDescSize;
        ASSERT_EQ(primary->Lock(nullptr, &lock, DDLOCK_WAIT, 0), DD_OK);
        const int bytes = int(lock.ddpfPixelFormat.dwRGBBitCount / 8);
        for (DWORD i = 0; i < header.nCount; ++i) {
            const RECT r = ReadRgnDataRect(list.data(), i);
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    const LONG cx = x + monitor->rect.left - kWindow.left;
                    const LONG cy = y + monitor->rect.top - kWindow.top;
                    const DWORD pixel = PackByMasks(lock.ddpfPixelFormat, Pattern(cx, cy));
                    std::memcpy(static_cast<BYTE*>(lock.lpSurface) + y * lock.lPitch + x * bytes,
                                &pixel, std::size_t(bytes));
                }
        }
        ASSERT_EQ(primary->Unlock(lock.lpSurface), DD_OK);
        clipper->Release();
        primary->Release();
        dd->Release();
    }
}

class CoveredWindowTest : public gditest::DesktopTest {};

TEST_F(CoveredWindowTest, EveryWriterReachesExactlyTheUncoveredClientPixels) {
    HWND window = Popup(kWindow);
    HWND cover = Popup(kCover);
    ASSERT_NE(window, 0u);
    ASSERT_NE(cover, 0u);
    struct Writer {
        const char* name;
        void (*draw)(HWND);
        bool constant;
    };
    const Writer writers[] = {{"SetDIBitsToDevice", &DrawWithDib, false},
                              {"FillRect", &DrawWithFill, true},
                              {"DirectDraw lock", &DrawWithDirectDraw, false}};
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        gditest::PaintScreen(kSentinel);
        writer.draw(window);
        const std::string diff = gditest::CompareScreen([&](LONG x, LONG y) {
            if (!Inside(kWindow, x, y) || Inside(kCover, x, y)) return kSentinel;
            return writer.constant ? RGB(200, 100, 50)
                                   : Pattern(x - kWindow.left, y - kWindow.top);
        });
        EXPECT_EQ(diff, "");
    }
    EXPECT_EQ(host::DDrawLiveObjects(), 0);
}

TEST_F(CoveredWindowTest, ScreenContextDrawsEverywhereAndHiddenWindowsNowhere) {
    HWND window = Popup(kWindow);
    gditest::PaintScreen(kSentinel);
    ShowWindow(window, SW_HIDE);
    DrawWithFill(window);
    EXPECT_EQ(gditest::CompareScreen([](LONG, LONG) { return kSentinel; }), "");

    HDC screen = GetDC(0);
    RECT all{-160, 0, 320, 200};
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(screen, &all, brush);
    DeleteObject(brush);
    ReleaseDC(0, screen);
    EXPECT_EQ(gditest::CompareScreen([](LONG, LONG) { return RGB(1, 2, 3); }), "");
    DestroyWindow(window);
    EXPECT_EQ(GetDC(window), 0u);
}

// The screen's resolution is the primary monitor's; the desktop's spans
// every monitor (a window covering the screen is sized by it).
TEST_F(CoveredWindowTest, ScreenCapsGiveThePrimaryMonitorAndTheWholeDesktop) {
    HDC screen = GetDC(0);
    const int caps[][2] = {{TECHNOLOGY, DT_RASDISPLAY}, {BITSPIXEL, 32},       {HORZRES, 320},
                           {VERTRES, 200},              {DESKTOPHORZRES, 480}, {DESKTOPVERTRES, 200}};
    for (const auto& [index, value] : caps) EXPECT_EQ(GetDeviceCaps(screen, index), value) << index;
    ReleaseDC(0, screen);
}

}  // namespace

namespace {

TEST_F(CoveredWindowTest, WindowContextsDrawTheFrameAndClientContextsOnlyTheClient) {
    HWND window = CreateWindowExA(0, "gdiTestWindow", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 30, 30,
                                  100, 60, 0, 0, 0, nullptr);
    RECT outer, client;
    ASSERT_TRUE(GetWindowRect(window, &outer));
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const RECT inner{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    ASSERT_LT(inner.right - inner.left, outer.right - outer.left);  // the border takes room
    struct Case {
        const char* what;
        HDC (*get)(HWND);
        RECT area;
    };
    const Case cases[] = {{"window", &GetWindowDC, outer}, {"client", &GetDC, inner}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gditest::PaintScreen(kSentinel);
        HDC dc = c.get(window);
        RECT all{0, 0, 1000, 1000};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(window, dc);
        const RECT area = c.area;
        EXPECT_EQ(gditest::CompareScreen([&](LONG x, LONG y) {
                      return Inside(area, x, y) ? RGB(255, 255, 255) : kSentinel;
                  }),
                  "");
    }
}

}  // namespace
