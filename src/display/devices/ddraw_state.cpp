// DirectDraw start-up, devices, client slots and format classification.
#include "display/devices/ddraw_state.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "display/devices/monitors.h"
#include "host/kernel/sync.h"
#include "host/kernel/handles.h"
#include "platform/alloc.h"
#include "platform/util.h"

namespace {

DDrawState gState;
ClientSlot gSlots[kDDrawMaxClients];
std::atomic<int> gClientsReady{0};
std::once_flag gClientsOnce;
std::shared_mutex gDevicesMutex;
constexpr int kProgramSlot = 0;
std::atomic<void (*)()> gSurfaceRelease{nullptr};

void ReleaseHeldSurfaces() {
    if (void (*release)() = gSurfaceRelease.load()) release();
}

void ClearState() {
    gState.cooperativeWindow = 0;
    gState.allLost = 0;
    gState.initialised = 0;
    gState.unavailable = 0;
    gState.library = 0;
    gState.create = nullptr;
    gState.enumerate = nullptr;
    std::memset(gState.spare, 0, sizeof gState.spare);
    gState.displayDeviceCount = 0;
    for (DDrawDisplayDevice& d : gState.displayDevices) d = DDrawDisplayDevice{};
    gState.deviceCount = 0;
    for (DDrawDevice& d : gState.devices) d = DDrawDevice{};
}

// Releases the clipper of every record of the device's list, clears the
// records in place and frees the list.
void ClearClipperList(DDrawDevice* device) {
    if (!device->listMutex) return;
    WaitForSingleObject(device->listMutex, INFINITE);
    for (int i = 0; i < device->listCount; ++i) {
        if (device->list[i]->clipper) device->list[i]->clipper->Release();
        *device->list[i] = ClipperRecord{};
    }
    PlatFree(device->list);
    device->list = nullptr;
    device->listCount = device->listCapacity = 0;
    ReleaseMutex(device->listMutex);
}

void ReleaseDevice(DDrawDevice* device) {
    if (device->clipper) DDrawFreeClipperRecord(device->clipper);
    device->clipper = nullptr;
    if (device->primary) device->primary->Release();
    device->primary = nullptr;
    ClearClipperList(device);
    if (device->listMutex) CloseHandle(device->listMutex);
    device->listMutex = 0;
    if (device->directDraw) device->directDraw->Release();
    device->directDraw = nullptr;
}

void ReleaseAllDevices() {
    for (int i = 0; i < gState.deviceCount; ++i) {
        ReleaseDevice(&gState.devices[i]);
        gState.devices[i] = DDrawDevice{};
    }
    gState.deviceCount = 0;
}

void ShutDown() {
    ReleaseAllDevices();
    gState.create = nullptr;
    gState.enumerate = nullptr;
    if (gState.library) FreeLibrary(gState.library);
    gState.library = 0;
}

void MarkUnavailable() {
    ShutDown();
    gState.unavailable = 1;
    gState.initialised = 1;
}

BOOL CollectDisplayDevice(GUID* guid, char*, char*, void*, HMONITOR monitor) {
    if (gState.displayDeviceCount < kDDrawMaxDevices) {
        DDrawDisplayDevice& d = gState.displayDevices[gState.displayDeviceCount++];
        d.hasGuid = guid != nullptr;
        d.guid = guid ? *guid : GUID{};
        d.monitor = monitor;
    }
    return TRUE;
}

// While more than one display device is listed, the first one without a GUID
// (the primary display driver entry) goes.
void DropDriverEntries() {
    while (gState.displayDeviceCount > 1) {
        int i = 0;
        while (i < gState.displayDeviceCount && gState.displayDevices[i].hasGuid) ++i;
        if (i == gState.displayDeviceCount) return;
        for (int j = i + 1; j < gState.displayDeviceCount; ++j) gState.displayDevices[j - 1] = gState.displayDevices[j];
        --gState.displayDeviceCount;
    }
}

void CreateDevices() {
    for (int i = 0; i < gState.displayDeviceCount; ++i) {
        DDrawDisplayDevice& d = gState.displayDevices[i];
        if (DDrawCreateDevice(&gState.devices[gState.deviceCount], d.hasGuid ? &d.guid : nullptr, d.monitor))
            ++gState.deviceCount;
    }
}

void ReadChannel(DWORD mask, std::int32_t* shift, std::int32_t* count) {
    if (mask == 0) {
        *shift = 32;
        *count = 0;
        return;
    }
    *shift = std::countr_zero(mask);
    *count = std::countr_one(mask >> *shift);
}

// Size, rectangles and layout of the primary surface; false gives the device up.
bool ReadFormat(DDrawDevice* device) {
    DDSURFACEDESC desc;
    desc.dwSize = kDdSurfaceDescSize;
    if (device->primary->GetSurfaceDesc(&desc) != DD_OK) return false;
    const LONG w = LONG(desc.dwWidth), h = LONG(desc.dwHeight);
    device->surfaceWidth = w;
    device->surfaceHeight = h;
    RECT rect;
    if (!MonGetRect(device->monitor, &rect)) rect = {0, 0, w, h};
    device->monitorRect = rect;
    device->monitorWidth = rect.right - rect.left;
    device->monitorHeight = rect.bottom - rect.top;
    device->lockBounds = {rect.left, rect.top, rect.left + w, rect.top + h};
    device->wholeSurface = {0, 0, w, h};
    const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    if (!(pf.dwFlags & DDPF_RGB)) return false;
    device->bitsPerPixel = std::int32_t(pf.dwRGBBitCount);
    device->bytesPerPixel = (device->bitsPerPixel + 7) / 8;
    device->masks[0] = pf.dwBBitMask;
    device->masks[1] = pf.dwGBitMask;
    device->masks[2] = pf.dwRBitMask;
    for (int c = 0; c < 3; ++c) ReadChannel(device->masks[c], &device->shifts[c], &device->bitCounts[c]);
    device->format = DDrawClassifyFormat(device->bitsPerPixel, pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
    return device->format != PixUnsupported;
}

}  // namespace

std::shared_lock<std::shared_mutex> DDrawDevicesReader() { return std::shared_lock(gDevicesMutex); }

// Program start, before any other thread uses DirectDraw.
void DDrawInitClients() {
    ClearState();
    for (ClientSlot& s : gSlots) s.inUse = 0, s.lost = 0;
    gSlots[kProgramSlot].inUse = 1;
    gClientsReady = 1;
}

DDrawState* DDrawGetState() {
    std::call_once(gClientsOnce, [] {
        if (!gClientsReady) DDrawInitClients();
    });
    return &gState;
}

int DDrawTakeClientSlot() {
    DDrawGetState();
    for (int i = 0; i < kDDrawMaxClients; ++i) {
        std::int32_t expected = 0;
        if (gSlots[i].inUse.compare_exchange_strong(expected, 1)) {
            gSlots[i].lost = gState.allLost.load();
            return i;
        }
    }
    return -1;
}

void DDrawReleaseClientSlot(int slot) {
    if (slot < 0 || slot >= kDDrawMaxClients) return;
    gSlots[slot].lost = 0;
    gSlots[slot].inUse = 0;
}

int DDrawProgramSlot() { return kProgramSlot; }

void DDrawMarkAllLost() {
    gState.allLost = 1;
    for (ClientSlot& s : gSlots)
        if (s.inUse) s.lost = 1;
}

int DDrawSlotIsLost(int slot) {
    if (!gState.initialised || gState.unavailable) return 0;
    if (slot < 0 || slot >= kDDrawMaxClients || !gSlots[slot].inUse) return 0;
    return gSlots[slot].lost || gState.allLost ? 1 : 0;
}

int DDrawRestore(int slot) {
    if (!gState.initialised || gState.unavailable) return DDrawNotReady;
    if (slot < 0 || slot >= kDDrawMaxClients || !gSlots[slot].inUse) return DDrawFailed;
    if (!gSlots[slot].lost && !gState.allLost) return DDrawFailed;
    if (gState.allLost) {
        ReleaseHeldSurfaces();
        std::unique_lock lock(gDevicesMutex);
        if (gState.allLost) {
            ReleaseAllDevices();
            CreateDevices();
            gState.allLost = 0;
        }
    }
    gSlots[slot].lost = 0;
    return DDrawDone;
}

void DDrawInit(HWND) {
    DDrawGetState();
    std::unique_lock lock(gDevicesMutex);
    if (gState.initialised) return;
    if (UtilGetWinVersion() == WinVer95) {
        MarkUnavailable();
        return;
    }
    ClearState();
    gState.library = LoadLibraryA("DDRAW.DLL");
    if (gState.library)
        gState.create = reinterpret_cast<DirectDrawCreateFn>(GetProcAddress(gState.library, "DirectDrawCreate"));
    if (!gState.create) {
        MarkUnavailable();
        return;
    }
    for (const char* name : {"DirectDrawEnumerateEx", "DirectDrawEnumerateExA", "DirectDrawEnumerateExW"}) {
        gState.enumerate = reinterpret_cast<DirectDrawEnumerateExFn>(GetProcAddress(gState.library, name));
        if (gState.enumerate) break;
    }
    if (gState.enumerate) {
        if (gState.enumerate(CollectDisplayDevice, nullptr, DDENUM_ATTACHEDSECONDARYDEVICES) != DD_OK) {
            MarkUnavailable();
            return;
        }
        DropDriverEntries();
    } else {
        gState.displayDevices[0] = DDrawDisplayDevice{};
        gState.displayDeviceCount = 1;
    }
    const HMONITOR primary = MonGetList()->primary;
    for (int i = 0; i < gState.displayDeviceCount; ++i)
        if (gState.displayDevices[i].monitor == 0) gState.displayDevices[i].monitor = primary;
    CreateDevices();
    gState.unavailable = gState.deviceCount == 0 ? 1 : 0;
    gState.initialised = 1;
}

void DDrawInitDefault() { DDrawInit(0); }

DDrawDevice* DDrawFindDevice(HMONITOR monitor) {
    if (!gState.initialised || gState.unavailable) return nullptr;
    if (monitor == 0) monitor = MonGetList()->primary;
    for (int i = 0; i < gState.deviceCount; ++i)
        if (gState.devices[i].monitor == monitor) return &gState.devices[i];
    return nullptr;
}

DDrawDevice* DDrawDeviceForSlot(HMONITOR monitor, int slot) {
    if (gState.allLost || slot < 0 || slot >= kDDrawMaxClients || gSlots[slot].lost) return nullptr;
    return DDrawFindDevice(monitor);
}

int DDrawCreateDevice(DDrawDevice* device, GUID* guid, HMONITOR monitor) {
    *device = DDrawDevice{};
    device->listMutex = CreateMutexA(nullptr, FALSE, nullptr);
    bool ready = device->listMutex != 0 && gState.create && gState.create(guid, &device->directDraw, nullptr) == DD_OK;
    device->monitor = monitor;
    ready = ready && device->directDraw->SetCooperativeLevel(0, DDSCL_NORMAL) == DD_OK;
    if (ready) {
        DDSURFACEDESC desc;
        desc.dwSize = kDdSurfaceDescSize;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ready = device->directDraw->CreateSurface(&desc, &device->primary, nullptr) == DD_OK;
    }
    if (ready && !ReadFormat(device)) {
        ready = false;
        device->unusable[0] = device->unusable[1] = 1;
    }
    ready = ready && DDrawNewClipperRecord(device, &device->clipper) == 0;
    if (ready) return 1;
    ReleaseDevice(device);
    *device = DDrawDevice{};
    return 0;
}

std::int32_t DDrawClassifyFormat(std::int32_t bits, DWORD red, DWORD green, DWORD blue) {
    struct Layout {
        std::int32_t bits;
        DWORD red, green, blue;
        std::int32_t format;
    };
    static constexpr Layout kLayouts[] = {
        {32, 0xff0000, 0xff00, 0xff, PixBgrx32},         {32, 0xff, 0xff00, 0xff0000, PixRgbx32},
        {32, 0xff000000, 0xff0000, 0xff00, PixXbgr32},   {32, 0xff00, 0xff0000, 0xff000000, PixXrgb32},
        {24, 0xff0000, 0xff00, 0xff, PixBgr24},          {24, 0xff, 0xff00, 0xff0000, PixRgb24},
    };
    for (const Layout& l : kLayouts)
        if (l.bits == bits && l.red == red && l.green == green && l.blue == blue) return l.format;
    if (bits != 16) return PixUnsupported;
    // A 16-bit layout the dither can serve: every channel a run of 5 or 6 bits.
    for (DWORD mask : {red, green, blue}) {
        std::int32_t shift, count;
        ReadChannel(mask, &shift, &count);
        if (count != 5 && count != 6) return PixUnsupported;
        if ((mask >> shift) != (DWORD(1) << count) - 1) return PixUnsupported;
    }
    return Pix16;
}

int DDrawNewClipperRecord(DDrawDevice* device, ClipperRecord** record) {
    *record = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    if (!device->directDraw || device->directDraw->CreateClipper(0, &clipper, nullptr) != DD_OK) return 1;
    ClipperRecord* r = static_cast<ClipperRecord*>(PlatAlloc(sizeof(ClipperRecord)));
    if (!r) {
        clipper->Release();
        return 1;
    }
    *r = ClipperRecord{1, 1, clipper, device};
    WaitForSingleObject(device->listMutex, INFINITE);
    bool added = true;
    if (device->listCount == device->listCapacity) {
        const int capacity = device->listCapacity ? device->listCapacity * 2 : 64;
        void* grown = PlatRealloc(device->list, sizeof(ClipperRecord*) * std::size_t(capacity));
        if (grown) {
            device->list = static_cast<ClipperRecord**>(grown);
            device->listCapacity = capacity;
        } else {
            added = false;
        }
    }
    if (added) device->list[device->listCount++] = r;
    ReleaseMutex(device->listMutex);
    if (!added) {
        clipper->Release();
        PlatFree(r);
        return 1;
    }
    *record = r;
    return 0;
}

void DDrawFreeClipperRecord(ClipperRecord* record) {
    if (!record) return;
    DDrawDevice* device = record->device;
    if (device && device->listMutex) {
        WaitForSingleObject(device->listMutex, INFINITE);
        for (int i = 0; i < device->listCount; ++i) {
            if (device->list[i] == record) {
                for (int j = i + 1; j < device->listCount; ++j) device->list[j - 1] = device->list[j];
                --device->listCount;
                break;
            }
        }
        ReleaseMutex(device->listMutex);
    }
    if (record->valid && record->clipper) record->clipper->Release();
    PlatFree(record);
}

void DDrawSetSurfaceRelease(void (*release)()) { gSurfaceRelease.store(release); }

void DDrawReset() {
    DDrawGetState();
    ReleaseHeldSurfaces();
    std::unique_lock lock(gDevicesMutex);
    if (gState.initialised) ShutDown();
    gState.allLost = 0;
    gState.initialised = 0;
    gState.unavailable = 0;
}
