// The headless screen the display and transition benchmarks draw on.
#pragma once

#include <vector>

#include "display/devices/ddraw_state.h"
#include "display/devices/monitors.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"

// A fresh desktop of the given monitors, the display layer reset to it, and
// a visible pop-up window of class `className` at `r`.
inline HWND BenchScreenWindow(const std::vector<host::MonitorSetup>& monitors, const char* className,
                              const RECT& r) {
    host::ResetDesktop();
    host::ConfigureMonitors(monitors);
    DDrawReset();
    DDrawInitClients();
    MonResetForTest();
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, 0, 0, 0, nullptr);
}
