// Clippers: follow a window and hand out its visible region on the device's
// monitor as a clip list.
#include "host/ddraw/ddraw_objects.h"

namespace host::dd {

Clipper::Clipper(HMONITOR monitor) : monitor_(monitor) { CountObject(1); }
Clipper::~Clipper() { CountObject(-1); }

HRESULT Clipper::SetHWnd(DWORD, HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
    // Taking the present generation as seen means that only changes after this call are reported.
    seenGeneration_ = WindowClipGeneration(window);
    return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* window) {
    if (!window) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(mutex_);
    *window = window_;
    return DD_OK;
}

HRESULT Clipper::IsClipListChanged(BOOL* changed) {
    if (!changed) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(mutex_);
    // The generation is read once and used for both the comparison and the update, so a change
    // arriving in between is left for the next call.
    const DWORD generation = WindowClipGeneration(window_);
    *changed = generation != seenGeneration_;
    seenGeneration_ = generation;
    return DD_OK;
}

// Copies the handle under the lock and queries the window after releasing it. False means no
// window is set; an empty region still gives true.
bool Clipper::VisibleRegion(RectSet& out) {
    HWND window;
    {
        std::lock_guard lock(mutex_);
        window = window_;
    }
    if (window == 0) return false;
    out = WindowVisibleRegion(window, false);
    return true;
}

HRESULT Clipper::GetClipList(const RECT* clip, BYTE* clipList, DWORD* size) {
    if (!size) return DDERR_INVALIDPARAMS;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        if (r.failClipList > 0) {
            --r.failClipList;
            return r.clipListFailure;
        }
    }
    RectSet region;
    if (!VisibleRegion(region)) return DDERR_NOCLIPLIST;
    Monitor* monitor = FindMonitor(monitor_);
    if (!monitor) return DDERR_GENERIC;
    // Surface coordinates: the monitor's top-left corner is 0,0.
    region = region.Intersect(monitor->rect);
    // On a monitor whose left edge is 1920, desktop x 2000 becomes 80. The caller's clip is
    // already in surface coordinates, so it may only be applied after this shift.
    region.Offset(-monitor->rect.left, -monitor->rect.top);
    if (clip) region = region.Intersect(*clip);
    const std::vector<RECT>& rects = region.Rects();
    const DWORD count = DWORD(rects.size());
    // Three rectangles need 32 + 48 = 80 bytes. A fully covered window is no error: it gives a
    // bare 32-byte header with count 0.
    const DWORD needed = kRgnDataHeaderBytes + 16 * count;
    if (!clipList) {
        *size = needed;
        return DD_OK;
    }
    if (*size < needed) {
        *size = needed;
        return DDERR_REGIONTOOSMALL;
    }
    RGNDATAHEADER header;
    header.nCount = count;
    header.nRgnSize = 16 * count;
    header.rcBound = region.Bounds();
    WriteRgnDataHeader(header, clipList);
    for (DWORD i = 0; i < count; ++i) WriteRgnDataRect(rects[i], clipList, i);
    *size = needed;
    return DD_OK;
}

}  // namespace host::dd
