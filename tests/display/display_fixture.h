// A desktop for the display-stack tests: two monitors of different layouts
// (a 32-bit primary and a 5-6-5 one to its left, at negative coordinates),
// pop-up windows, and a fresh start of the display code's monitor list and
// DirectDraw state for each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "display/devices/ddraw_state.h"
#include "display/devices/monitors.h"
#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/clock.h"
#include "host/kernel/modules.h"

namespace disptest {

inline constexpr RECT kPrimary{0, 0, 320, 200};
inline constexpr RECT kLeft{-160, 0, 0, 120};

inline std::vector<host::MonitorSetup> TwoMonitors() {
    host::MonitorSetup primary;
    primary.rect = kPrimary;
    primary.layout = host::PixelLayout::Bgrx32;
    host::MonitorSetup left;
    left.rect = kLeft;
    left.refreshHz = 75;
    left.layout = host::PixelLayout::Rgb565;
    return {primary, left};
}

inline LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The display code starts from nothing: monitor list, DirectDraw state and
// slots; the desktop has the two monitors.
inline void FreshDisplay() {
    DDrawReset();
    DDrawInitClients();
    MonResetForTest();
    host::DDrawClearFaults();
    host::ModuleResetSwitches();
    // Tests may register a stand-in enumeration under the first name the
    // start-up asks for; it stays off unless a test switches it on.
    host::ModuleSetEntryPresent("DDRAW.DLL", "DirectDrawEnumerateEx", false);
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::UseVirtualClock(1000);
        host::ResetDesktop();
        ASSERT_TRUE(host::ConfigureMonitors(TwoMonitors()));
        WNDCLASSA wc;
        wc.lpfnWndProc = &PlainProc;
        wc.lpszClassName = "displayTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        FreshDisplay();
    }
    void TearDown() override {
        FreshDisplay();
        EXPECT_EQ(host::DDrawLiveObjects(), 0);
        host::ResetDesktop();
        host::UseRealClock();
    }

    // A visible pop-up window without frame: its client area is `rect`.
    static HWND Popup(const RECT& rect) {
        return CreateWindowExA(0, "displayTest", "", WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, 0, 0, 0, nullptr);
    }
    static HMONITOR Handle(std::size_t index) { return host::MonitorAt(index)->handle; }
};

}  // namespace disptest
