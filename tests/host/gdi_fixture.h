// A desktop for the drawing tests: two monitors of different layouts (a
// 32-bit primary and a 5-6-5 one to its left, at negative coordinates),
// helpers for pop-up windows and for comparing the screen with what a
// drawing should have produced.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"

namespace gditest {

// Left: 160 x 120 in 5-6-5 at (-160, 0); right: 320 x 200, 32-bit, primary.
inline std::vector<host::MonitorSetup> TwoMonitors() {
    host::MonitorSetup primary;
    primary.rect = {0, 0, 320, 200};
    primary.layout = host::PixelLayout::Bgrx32;
    host::MonitorSetup left;
    left.rect = {-160, 0, 0, 120};
    left.refreshHz = 75;
    left.layout = host::PixelLayout::Rgb565;
    return {primary, left};
}

// A colour as a monitor of the given layout stores and returns it.
inline COLORREF Stored(host::PixelLayout layout, COLORREF colour) {
    std::array<COLORREF, 256> palette{};
    BYTE pixel[4] = {};
    host::EncodePixel(layout, palette, colour, pixel);
    return host::DecodePixel(layout, palette, pixel);
}

// Sets every pixel of every monitor to `colour`.
inline void PaintScreen(COLORREF colour) {
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        host::Monitor* m = host::MonitorAt(i);
        for (LONG y = 0; y < m->Height(); ++y)
            for (LONG x = 0; x < m->Width(); ++x)
                host::EncodePixel(m->layout, m->palette, colour,
                                  m->Row(y) + std::size_t(x) * std::size_t(m->bytesPerPixel));
    }
}

// Compares every screen pixel with expected(x, y) as its monitor stores it;
// returns "" or a description of the first mismatches and their count.
inline std::string CompareScreen(const std::function<COLORREF(LONG, LONG)>& expected) {
    std::string report;
    int mismatches = 0;
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        const host::Monitor* m = host::MonitorAt(i);
        for (LONG y = m->rect.top; y < m->rect.bottom; ++y)
            for (LONG x = m->rect.left; x < m->rect.right; ++x) {
                const COLORREF want = Stored(m->layout, expected(x, y));
                const COLORREF got = m->PixelAt(x, y);
                if (want != got && ++mismatches <= 3) {
                    char line[96];
                    std::snprintf(line, sizeof line, "(%d,%d): got %06X want %06X; ", int(x),
                                  int(y), unsigned(got), unsigned(want));
                    report += line;
                }
            }
    }
    if (mismatches) report += std::to_string(mismatches) + " pixels differ";
    return report;
}

inline bool Inside(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// One entry of DirectDrawEnumerateExA.
struct DeviceEntry {
    GUID guid;
    bool hasGuid;
    HMONITOR monitor;
};

inline BOOL CollectDevice(GUID* guid, char*, char*, void* context, HMONITOR monitor) {
    static_cast<std::vector<DeviceEntry>*>(context)->push_back(
        {guid ? *guid : GUID{}, guid != nullptr, monitor});
    return TRUE;
}

inline std::vector<DeviceEntry> EnumerateDevices(DWORD flags) {
    std::vector<DeviceEntry> entries;
    EXPECT_EQ(DirectDrawEnumerateExA(&CollectDevice, &entries, flags), DD_OK);
    return entries;
}

inline LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A fresh desktop with the two monitors and a window class without
// background brush.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDesktop();
        ASSERT_TRUE(host::ConfigureMonitors(TwoMonitors()));
        WNDCLASSA wc;
        wc.lpfnWndProc = &TestWindowProc;
        wc.lpszClassName = "gdiTestWindow";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override { host::ResetDesktop(); }

    // A visible pop-up window without frame: its client area is `rect`.
    static HWND Popup(const RECT& rect) {
        return CreateWindowExA(0, "gdiTestWindow", "", WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, 0, 0, 0, nullptr);
    }
};

}  // namespace gditest
