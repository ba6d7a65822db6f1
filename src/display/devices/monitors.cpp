// The monitor list, enumerated once through "user32.dll".
#include "display/devices/monitors.h"

#include "host/desktop/user.h"

namespace {

MonitorList gList;

using EnumDisplayMonitorsFn = BOOL (*)(HDC, const RECT*, MONITORENUMPROC, LPARAM);
using MonitorFromPointFn = HMONITOR (*)(POINT, DWORD);

// Appends while there is room; later monitors are skipped, but the
// enumeration always goes on.
BOOL CollectMonitor(HMONITOR monitor, HDC, RECT* rect, LPARAM data) {
    MonitorList* list = reinterpret_cast<MonitorList*>(data);
    if (list->count < kMonMaxMonitors) list->entries[list->count++] = {monitor, *rect};
    return TRUE;
}

}  // namespace

void MonEnum() {
    if (gList.loaded) return;
    gList.user32 = LoadLibraryA("user32.dll");
    gList.enumDisplayMonitors = gList.monitorFromPoint = gList.getMonitorInfo = nullptr;
    if (gList.user32) {
        gList.enumDisplayMonitors = GetProcAddress(gList.user32, "EnumDisplayMonitors");
        gList.monitorFromPoint = GetProcAddress(gList.user32, "MonitorFromPoint");
        gList.getMonitorInfo = GetProcAddress(gList.user32, "GetMonitorInfoA");
        if (!gList.getMonitorInfo) gList.getMonitorInfo = GetProcAddress(gList.user32, "GetMonitorInfoW");
    }
    gList.loaded = 1;
    gList.primary = 0;
    if (gList.monitorFromPoint)
        gList.primary = reinterpret_cast<MonitorFromPointFn>(gList.monitorFromPoint)(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    gList.count = 0;
    BOOL listed = FALSE;
    if (gList.enumDisplayMonitors)
        listed = reinterpret_cast<EnumDisplayMonitorsFn>(gList.enumDisplayMonitors)(
            0, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&gList));
    if (!listed || gList.count == 0) {
        gList.entries[0] = {0, RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
        gList.count = 1;
    }
}

const MonitorList* MonGetList() {
    MonEnum();
    return &gList;
}

int MonGetRect(HMONITOR monitor, RECT* rect) {
    const MonitorList* list = MonGetList();
    if (monitor == 0) monitor = list->primary;
    for (int i = 0; i < list->count; ++i) {
        if (list->entries[i].handle == monitor) {
            *rect = list->entries[i].rect;
            return 1;
        }
    }
    return 0;
}

void MonResetForTest() {
    if (gList.user32) FreeLibrary(gList.user32);
    gList = MonitorList{};
}
