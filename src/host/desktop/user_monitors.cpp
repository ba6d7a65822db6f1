// System metrics and the monitor calls.
#include <algorithm>
#include <cstring>

#include "host/desktop/frame_metrics.h"
#include "host/desktop/window_state.h"
#include "host/kernel/modules.h"

using namespace host;

// The multi-monitor calls are taken by name from "user32.dll".
void host::DesktopInstall() {
    ModuleRegisterEntry("user32.dll", "EnumDisplayMonitors", reinterpret_cast<FARPROC>(&EnumDisplayMonitors));
    ModuleRegisterEntry("user32.dll", "MonitorFromPoint", reinterpret_cast<FARPROC>(&MonitorFromPoint));
    ModuleRegisterEntry("user32.dll", "GetMonitorInfoA", reinterpret_cast<FARPROC>(&GetMonitorInfoA));
}

namespace {

const Monitor* NearestLocked(POINT p) {
    const Monitor* best = nullptr;
    long long bestDistance = -1;
    for (auto& m : Desk().monitors) {
        const long long dx = p.x < m->rect.left ? m->rect.left - p.x : p.x >= m->rect.right ? p.x - m->rect.right + 1 : 0;
        const long long dy = p.y < m->rect.top ? m->rect.top - p.y : p.y >= m->rect.bottom ? p.y - m->rect.bottom + 1 : 0;
        const long long distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            best = m.get();
            bestDistance = distance;
        }
    }
    return best;
}

HMONITOR MonitorForPointLocked(POINT p, DWORD flags) {
    for (auto& m : Desk().monitors)
        if (PtInRect(&m->rect, p)) return m->handle;
    if (flags == MONITOR_DEFAULTTOPRIMARY) return Desk().monitors.front()->handle;
    if (flags == MONITOR_DEFAULTTONEAREST) return NearestLocked(p)->handle;
    return 0;
}

}  // namespace

int GetSystemMetrics(int index) {
    std::lock_guard lock(Desk().mutex);
    const DesktopState& d = Desk();
    const RECT primary = d.monitors.front()->rect;
    const RECT virt = ScreenRegionLocked().Bounds();
    bool sameFormat = true;
    for (auto& m : d.monitors) sameFormat = sameFormat && m->layout == d.monitors.front()->layout;
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return primary.right - primary.left;
    case SM_CYSCREEN:
    case SM_CYMAXIMIZED: return primary.bottom - primary.top;
    case SM_CYFULLSCREEN: return primary.bottom - primary.top - kCaptionHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return kScrollBarSize;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kClientEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return kDoubleClickSize;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_XVIRTUALSCREEN: return virt.left;
    case SM_YVIRTUALSCREEN: return virt.top;
    case SM_CXVIRTUALSCREEN: return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN: return virt.bottom - virt.top;
    case SM_CMONITORS: return int(d.monitors.size());
    case SM_SAMEDISPLAYFORMAT: return sameFormat ? 1 : 0;
    default: return 0;
    }
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    std::lock_guard lock(Desk().mutex);
    return MonitorForPointLocked(point, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return flags == MONITOR_DEFAULTTONULL ? 0 : Desk().monitors.front()->handle;
    // The monitor holding most of the window; among monitors holding equal
    // parts, the one with the window's centre, else the first of them. A
    // window on no monitor goes by its centre and the flags.
    const RECT r = WindowScreenRectLocked(*w);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HMONITOR best = 0;
    long long bestArea = 0;
    for (auto& m : Desk().monitors) {
        RECT overlap{};
        if (!IntersectRect(&overlap, &r, &m->rect)) continue;
        const long long area = (long long)(overlap.right - overlap.left) * (overlap.bottom - overlap.top);
        if (area > bestArea || (area == bestArea && PtInRect(&m->rect, centre))) {
            best = m->handle;
            bestArea = area;
        }
    }
    return best ? best : MonitorForPointLocked(centre, flags);
}

BOOL EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
    if (hdc || !proc) return FALSE;
    std::vector<std::pair<HMONITOR, RECT>> list;
    {
        std::lock_guard lock(Desk().mutex);
        for (auto& m : Desk().monitors) {
            RECT r = m->rect;
            if (clip && !IntersectRect(&r, &m->rect, clip)) continue;
            list.emplace_back(m->handle, r);
        }
    }
    for (auto& [handle, rect] : list)
        if (!proc(handle, 0, &rect, data)) break;
    return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    if (!info || (info->cbSize != kMonitorInfoBytes && info->cbSize != kMonitorInfoExBytes)) return FALSE;
    std::lock_guard lock(Desk().mutex);
    for (auto& m : Desk().monitors) {
        if (m->handle != monitor) continue;
        info->rcMonitor = m->rect;
        info->rcWork = m->workRect;
        info->dwFlags = m->primary ? MONITORINFOF_PRIMARY : 0;
        if (info->cbSize == kMonitorInfoExBytes) {
            auto* ex = reinterpret_cast<MONITORINFOEXA*>(info);
            std::memset(ex->szDevice, 0, sizeof ex->szDevice);
            std::memcpy(ex->szDevice, m->deviceName.data(), std::min<std::size_t>(m->deviceName.size(), CCHDEVICENAME - 1));
        }
        return TRUE;
    }
    return FALSE;
}
