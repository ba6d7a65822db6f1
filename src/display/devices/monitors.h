// The monitors of the desktop, listed once through the multi-monitor entry
// points of "user32.dll", with their handles and screen rectangles. Without
// those entry points the primary screen counts as one monitor with handle 0.
// Monitor handles serve the whole display code as monitor keys; key 0 stands
// for the primary monitor wherever a handle is looked up.
#pragma once

#include <cstdint>

#include "host/base.h"
#include "host/kernel/modules.h"

inline constexpr int kMonMaxMonitors = 16;

struct MonitorListEntry {
    HMONITOR handle = 0;
    RECT rect{};  // screen coordinates, right and bottom exclusive
};

struct MonitorList {
    std::int32_t loaded = 0;          // 1 after the first enumeration attempt
    HMODULE user32 = 0;
    FARPROC enumDisplayMonitors = nullptr;
    FARPROC monitorFromPoint = nullptr;
    FARPROC getMonitorInfo = nullptr; // looked up, never called
    HMONITOR primary = 0;             // 0 without "MonitorFromPoint"
    std::int32_t count = 0;           // 1 to 16 once enumerated
    MonitorListEntry entries[kMonMaxMonitors];
};

// Fills the list once; later calls return at once.
void MonEnum();
// The list, enumerated on first use.
const MonitorList* MonGetList();
// The rectangle of a monitor handle (0: the primary monitor): 1 with `rect`
// set, 0 with `rect` untouched for an unknown handle.
int MonGetRect(HMONITOR monitor, RECT* rect);

// Tests: forget the list so that the next use enumerates the desktop again.
void MonResetForTest();
