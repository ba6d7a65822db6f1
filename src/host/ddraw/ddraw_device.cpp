// Enumeration, devices, display modes and vertical-blank waits.
#include <cstdio>

#include "host/ddraw/ddraw_objects.h"
#include "host/le_bytes.h"
#include "host/kernel/clock.h"
#include "host/kernel/modules.h"

namespace host::dd {

// Built on first use, which the language makes thread-safe, so no initialisation order between
// files matters.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

void CountObject(int delta) {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().liveObjects += delta;
}

// The member pointer selects which fault counter to use. Test and decrement share one lock, so two
// threads cannot both take the last pending fault.
bool TakeFault(int Registry::*counter) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (r.*counter <= 0) return false;
    --(r.*counter);
    return true;
}

DDPIXELFORMAT FormatOfLayout(PixelLayout layout) {
    const LayoutInfo info = DescribeLayout(layout);
    DDPIXELFORMAT format;
    format.dwFlags = layout == PixelLayout::Pal8 ? DDPF_PALETTEINDEXED8 : DDPF_RGB;
    format.dwRGBBitCount = DWORD(info.bitsPerPixel);
    format.dwRBitMask = info.redMask;
    format.dwGBitMask = info.greenMask;
    format.dwBBitMask = info.blueMask;
    return format;
}

// Searches by building each layout's own format and comparing, which keeps it in step with
// FormatOfLayout. Without a match it returns false and leaves layout as the caller set it.
bool LayoutOfFormat(const DDPIXELFORMAT& format, PixelLayout& layout) {
    static const PixelLayout all[] = {
        PixelLayout::Bgrx32, PixelLayout::Rgbx32, PixelLayout::Xbgr32, PixelLayout::Xrgb32,
        PixelLayout::Bgr24,  PixelLayout::Rgb24,  PixelLayout::Rgb565, PixelLayout::Rgb555,
        PixelLayout::Pal8};
    for (PixelLayout candidate : all) {
        const DDPIXELFORMAT f = FormatOfLayout(candidate);
        // Only the RGB and palette flags are compared; other flag bits are ignored. Palette
        // formats have no meaningful channel masks, so those are skipped for Pal8.
        const bool same = (format.dwFlags & (DDPF_RGB | DDPF_PALETTEINDEXED8)) == f.dwFlags &&
                          format.dwRGBBitCount == f.dwRGBBitCount &&
                          (candidate == PixelLayout::Pal8 ||
                           (format.dwRBitMask == f.dwRBitMask && format.dwGBitMask == f.dwGBitMask &&
                            format.dwBBitMask == f.dwBBitMask));
        if (same) {
            layout = candidate;
            return true;
        }
    }
    return false;
}

namespace {

// Every monitor's GUID carries its handle, so a GUID leads back to it.
GUID MonitorGuid(HMONITOR monitor) {
    // Data1 holds the handle and the rest is a fixed mark, which lets DirectDrawCreate recognise
    // GUIDs made here.
    GUID guid;
    guid.Data1 = monitor;
    guid.Data2 = 0x6B61;
    guid.Data3 = 0x6C64;
    const BYTE tail[8] = {'d', 'd', 'r', 'a', 'w', 'm', 'o', 'n'};
    for (int i = 0; i < 8; ++i) guid.Data4[i] = tail[i];
    return guid;
}

}  // namespace

Device::Device(HMONITOR monitor) : monitor_(monitor) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    ++r.liveObjects;
    // Not lowered when a device goes away: DDrawLoseAllSurfaces passes this count to the surfaces
    // as the mark against which a later creation shows.
    ++r.devicesCreated;
}

Device::~Device() { CountObject(-1); }

HRESULT Device::CreateClipper(DWORD, IDirectDrawClipper** clipper, IUnknown* outer) {
    if (!clipper || outer) return DDERR_INVALIDPARAMS;
    *clipper = new Clipper(monitor_);
    return DD_OK;
}

HRESULT Device::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) {
    if (!surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    // The result was nulled just above, so every failure from here on leaves the caller with a
    // null surface.
    if (!desc || desc->dwSize != kDdSurfaceDescSize || outer) return DDERR_INVALIDPARAMS;
    if (!(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    Monitor* monitor = FindMonitor(monitor_);
    if (!monitor) return DDERR_GENERIC;
    // A primary takes its shape from the monitor, so any width, height or format in the
    // description is ignored, and no offscreen fault is used up.
    if (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
        *surface = new Surface(this);
        return DD_OK;
    }
    if (!(desc->ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN)) return DDERR_UNSUPPORTED;
    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
        return DDERR_INVALIDPARAMS;
    // Surfaces up to 16384 pixels a side.
    if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > 16384 ||
        desc->dwHeight > 16384)
        return DDERR_INVALIDPARAMS;
    // The monitor's layout is the default and is replaced only when a given format matches a known
    // one.
    PixelLayout layout = monitor->layout;
    if ((desc->dwFlags & DDSD_PIXELFORMAT) && !LayoutOfFormat(desc->ddpfPixelFormat, layout))
        return DDERR_INVALIDPARAMS;
    // Checked last, so only a request that would otherwise succeed uses up an injected failure.
    if (TakeFault(&Registry::failOffscreen)) return DDERR_OUTOFVIDEOMEMORY;
    *surface = new Surface(this, LONG(desc->dwWidth), LONG(desc->dwHeight), layout);
    return DD_OK;
}

HRESULT Device::GetDisplayMode(DDSURFACEDESC* desc) {
    if (!desc || desc->dwSize != kDdSurfaceDescSize) return DDERR_INVALIDPARAMS;
    Monitor* monitor = FindMonitor(monitor_);
    if (!monitor) return DDERR_GENERIC;
    // These flags name the fields filled below; the rest of the description keeps the caller's
    // values.
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = DWORD(monitor->Width());
    desc->dwHeight = DWORD(monitor->Height());
    desc->lPitch = monitor->pitch;
    desc->dwRefreshRate = monitor->refreshHz;
    desc->ddpfPixelFormat = FormatOfLayout(monitor->layout);
    return DD_OK;
}

HRESULT Device::SetCooperativeLevel(HWND, DWORD flags) {
    // Normal windowed use, or exclusive full screen (which changes nothing
    // on the virtual desktop).
    if (!(flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE))) return DDERR_INVALIDPARAMS;
    return DD_OK;
}

namespace {

// The monitor's refresh period on the host clock.
bool RefreshPeriod(HMONITOR handle, ClockNs& period, LONG& lines) {
    Monitor* monitor = FindMonitor(handle);
    // A refresh rate of 0 is refused here, which keeps the divisions by the rate and by the period
    // valid.
    if (!monitor || monitor->refreshHz == 0) return false;
    // Whole nanoseconds, rounded down: 60 Hz gives 16666666.
    period = ClockNs(1000000000) / ClockNs(monitor->refreshHz);
    lines = monitor->Height();
    return true;
}

}  // namespace

HRESULT Device::WaitForVerticalBlank(DWORD flags, HANDLE event) {
    if (flags != DDWAITVB_BLOCKBEGIN || event != 0) return DDERR_UNSUPPORTED;
    ClockNs period;
    LONG lines;
    if (!RefreshPeriod(monitor_, period, lines)) return DDERR_GENERIC;
    // Refreshes begin at whole multiples of the period from clock zero; a
    // wait always ends at the next one, never at the present instant.
    const ClockNs now = ClockNowNs();
    // At 60 Hz and clock 40000000, the quotient is 2 and the wait ends at 3 * 16666666 = 49999998.
    // Exactly on a boundary it lasts one full period.
    ClockSleepUntil((now / period + 1) * period);
    return DD_OK;
}

HRESULT Device::GetScanLine(DWORD* line) {
    if (!line) return DDERR_INVALIDPARAMS;
    ClockNs period;
    LONG lines;
    if (!RefreshPeriod(monitor_, period, lines)) return DDERR_GENERIC;
    *line = DWORD((ClockNowNs() % period) * lines / period);
    return DD_OK;
}

}  // namespace host::dd

using namespace host::dd;

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags) {
    if (!callback) return DDERR_INVALIDPARAMS;
    if (TakeFault(&Registry::failEnumerate)) return DDERR_GENERIC;
    // The callback takes non-const text, so it gets writable local arrays. They and the GUID below
    // live only for the call; a callback must copy what it wants to keep.
    char description[] = "Primary Display Driver";
    char driver[] = "display";
    // Stopping early is the callback's choice and still counts as success.
    if (!callback(nullptr, description, driver, context, 0)) return DD_OK;
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        host::Monitor* monitor = host::MonitorAt(i);
        if (!monitor->primary && !(flags & DDENUM_ATTACHEDSECONDARYDEVICES)) continue;
        GUID guid = MonitorGuid(monitor->handle);
        char name[64];
        // Names longer than 63 characters are cut to fit.
        std::snprintf(name, sizeof name, "%s", monitor->deviceName.c_str());
        char monitorDescription[64];
        // Numbered by position among all monitors, so skipped ones leave gaps instead of shifting
        // the numbers.
        std::snprintf(monitorDescription, sizeof monitorDescription, "Display %zu", i + 1);
        if (!callback(&guid, monitorDescription, name, context, monitor->handle)) break;
    }
    return DD_OK;
}

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** directDraw, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (outer) return DDERR_INVALIDPARAMS;
    HMONITOR monitor = 0;
    if (guid) {
        // Rebuilding the GUID from its own Data1 and comparing the whole rejects foreign GUIDs
        // that merely begin with a valid handle. The lookup then rejects handles with no monitor
        // behind them.
        if (!(*guid == MonitorGuid(guid->Data1)) || !host::FindMonitor(guid->Data1))
            return DDERR_INVALIDPARAMS;
        monitor = guid->Data1;
    } else {
        // Relies on the primary monitor being at index 0.
        host::Monitor* primary = host::MonitorAt(0);
        if (!primary) return DDERR_GENERIC;
        monitor = primary->handle;
    }
    *directDraw = new Device(monitor);
    return DD_OK;
}

namespace {

// Coordinates pass through unsigned words and back unchanged in sign: -5 is stored as 0xFFFFFFFB
// and loads as -5.
RECT LoadRect(const BYTE* p) {
    using host::LoadLe32;
    return RECT{LONG(LoadLe32(p)), LONG(LoadLe32(p + 4)), LONG(LoadLe32(p + 8)),
                LONG(LoadLe32(p + 12))};
}

void StoreRect(BYTE* p, const RECT& rect) {
    using host::StoreLe32;
    StoreLe32(p, DWORD(rect.left));
    StoreLe32(p + 4, DWORD(rect.top));
    StoreLe32(p + 8, DWORD(rect.right));
    StoreLe32(p + 12, DWORD(rect.bottom));
}

}  // namespace

// Reads 32 bytes without checking size or type; the caller vouches for the buffer and judges the
// values.
RGNDATAHEADER ReadRgnDataHeader(const BYTE* buffer) {
    using host::LoadLe32;
    RGNDATAHEADER header;
    header.dwSize = LoadLe32(buffer);
    header.iType = LoadLe32(buffer + 4);
    header.nCount = LoadLe32(buffer + 8);
    header.nRgnSize = LoadLe32(buffer + 12);
    header.rcBound = LoadRect(buffer + 16);
    return header;
}

void WriteRgnDataHeader(const RGNDATAHEADER& header, BYTE* buffer) {
    using host::StoreLe32;
    StoreLe32(buffer, header.dwSize);
    StoreLe32(buffer + 4, header.iType);
    StoreLe32(buffer + 8, header.nCount);
    StoreLe32(buffer + 12, header.nRgnSize);
    // The bounds fill bytes 16 to 31, so the first rectangle follows directly at 32.
    StoreRect(buffer + 16, header.rcBound);
}

RECT ReadRgnDataRect(const BYTE* buffer, DWORD index) {
    // Rectangle 2 starts at 32 + 16 * 2 = 64. The index is not checked against the header's count.
    return LoadRect(buffer + kRgnDataHeaderBytes + 16 * std::size_t(index));
}

void WriteRgnDataRect(const RECT& rect, BYTE* buffer, DWORD index) {
    StoreRect(buffer + kRgnDataHeaderBytes + 16 * std::size_t(index), rect);
}

// Marks the surfaces with the registry locked throughout, so the list and the device count belong
// to the same moment.
void host::DDrawLoseAllSurfaces(bool untilRecreated) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (Surface* surface : r.surfaces) surface->MarkLost(untilRecreated, r.devicesCreated);
}

// Sets the number of pending failures instead of adding to it, so a count of 0 cancels them. The
// result is stored under the same lock and cannot be paired with another call's count.
void host::DDrawFailLocks(int count, HRESULT result) {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().failLocks = count;
    TheRegistry().lockFailure = result;
}

void host::DDrawFailOffscreen(int count) {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().failOffscreen = count;
}

void host::DDrawFailClipList(int count, HRESULT result) {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().failClipList = count;
    TheRegistry().clipListFailure = result;
}

void host::DDrawFailEnumerate(int count) {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().failEnumerate = count;
}

// Clears the counters only. The stored result codes stay but have no effect at count 0, and lost
// surfaces stay lost.
void host::DDrawClearFaults() {
    std::lock_guard lock(TheRegistry().mutex);
    Registry& r = TheRegistry();
    r.failLocks = r.failOffscreen = r.failClipList = r.failEnumerate = 0;
}

int host::DDrawLiveObjects() {
    std::lock_guard lock(TheRegistry().mutex);
    return TheRegistry().liveObjects;
}

// Entries are stored under one generic function type, so a caller must cast back to the real
// signature before calling.
void host::DDrawRegisterEntries() {
    // The library exports the A and W forms of the enumeration only.
    ModuleRegisterEntry("DDRAW.DLL", "DirectDrawCreate", reinterpret_cast<FARPROC>(&DirectDrawCreate));
    ModuleRegisterEntry("DDRAW.DLL", "DirectDrawEnumerateExA",
                        reinterpret_cast<FARPROC>(&DirectDrawEnumerateExA));
}
