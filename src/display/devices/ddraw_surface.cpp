// Locks, waits, offscreen surfaces, blits and clipper wrappers over the
// monitors' DirectDraw devices.
#include "display/devices/ddraw_surface.h"

namespace {

using Reader = std::shared_lock<std::shared_mutex>;

bool Ready() {
    const DDrawState* state = DDrawGetState();
    return state->initialised && !state->unavailable;
}

// The common checks of an operation with a client slot: 0 with the device,
// else the result to give.
int CheckSlot(HMONITOR monitor, int slot, DDrawDevice** device) {
    *device = nullptr;
    if (!Ready()) return DDrawNotReady;
    if (DDrawSlotIsLost(slot)) return DDrawLost;
    *device = DDrawFindDevice(monitor);
    return *device ? DDrawDone : DDrawNoDevice;
}

// Lost answers mark everything lost.
int Outcome(HRESULT hr, int otherFailure) {
    if (hr == DD_OK) return DDrawDone;
    if (hr == DDERR_SURFACELOST) {
        DDrawMarkAllLost();
        return DDrawLost;
    }
    return otherFailure;
}

RECT ToSurface(const RECT& r, const DDrawDevice* device) {
    const LONG x = device->monitorRect.left, y = device->monitorRect.top;
    return {r.left - x, r.top - y, r.right - x, r.bottom - y};
}

DDSURFACEDESC Desc() {
    DDSURFACEDESC desc;
    desc.dwSize = kDdSurfaceDescSize;
    return desc;
}

bool RecordValid(const ClipperRecord* record) { return record && record->valid; }

// Makes the primary's clipping follow the window (or removes it without one):
// 0, 3 lost, 2 failed.
int SetUpClipper(DDrawDevice* device, HWND window) {
    if (!window) {
        const HRESULT hr = device->primary->SetClipper(nullptr);
        return Outcome(hr, DDrawDone);
    }
    HWND current = 0;
    if (ClipGetWindow(device->clipper, &current) != DD_OK || current != window) {
        if (ClipSetWindow(device->clipper, window) != DD_OK) return DDrawFailed;
    }
    IDirectDrawClipper* attached = nullptr;
    const HRESULT hr = device->primary->GetClipper(&attached);
    if (hr == DDERR_SURFACELOST) return Outcome(hr, DDrawFailed);
    const bool ours = hr == DD_OK && ClipMatches(device->clipper, attached);
    if (attached) attached->Release();
    if (ours) return DDrawDone;
    const int attach = DDrawAttachClipper(device->primary, device->clipper);
    if (attach == 0) return DDrawDone;
    return attach == 2 ? DDrawLost : DDrawFailed;
}

}  // namespace

int DDrawLockMonitor(HMONITOR monitor, int slot, SurfaceLock* lock) {
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device;
    if (const int r = CheckSlot(monitor, slot, &device)) return r;
    DDSURFACEDESC desc = Desc();
    RECT whole = device->wholeSurface;
    const int r = Outcome(device->primary->Lock(&whole, &desc, DDLOCK_WAIT, 0), DDrawFailed);
    if (r != DDrawDone) return r;
    lock->base = static_cast<BYTE*>(desc.lpSurface);
    lock->pitch = desc.lPitch;
    lock->first = {lock->base, -std::ptrdiff_t(device->bytesPerPixel) * device->monitorRect.left -
                                   std::ptrdiff_t(device->monitorRect.top) * desc.lPitch};
    return DDrawDone;
}

int DDrawLockRect(HMONITOR monitor, int slot, SurfaceLock* lock, const RECT& rect) {
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device;
    if (const int r = CheckSlot(monitor, slot, &device)) return r;
    const RECT& b = device->lockBounds;
    if (rect.left < b.left || rect.top < b.top || rect.right > b.right || rect.bottom > b.bottom) return DDrawFailed;
    RECT local = ToSurface(rect, device);
    DDSURFACEDESC desc = Desc();
    const HRESULT hr = device->primary->Lock(&local, &desc, DDLOCK_WAIT, 0);
    if (hr == DDERR_CANTLOCKSURFACE) return DDrawCantLock;
    const int r = Outcome(hr, DDrawFailed);
    if (r != DDrawDone) return r;
    lock->base = static_cast<BYTE*>(desc.lpSurface);
    lock->first = {lock->base, 0};
    lock->pitch = desc.lPitch;
    return DDrawDone;
}

// A loss between the lock and the unlock must not leave the surface held:
// the unlock reaches DirectDraw whenever the device exists, and the loss is
// reported afterwards.
int DDrawUnlock(HMONITOR monitor, int slot, SurfaceLock* lock) {
    Reader reader = DDrawDevicesReader();
    if (!Ready()) return DDrawNotReady;
    DDrawDevice* device = DDrawFindDevice(monitor);
    if (!device) return DDrawNoDevice;
    const int r = Outcome(device->primary->Unlock(lock->base), DDrawFailed);
    *lock = SurfaceLock{};
    return DDrawSlotIsLost(slot) ? DDrawLost : r;
}

HRESULT DDrawWaitVBlank(HMONITOR monitor) {
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device = DDrawFindDevice(monitor);
    if (!device) return DDERR_GENERIC;
    return device->directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0);
}

int DDrawGetScanLine(HMONITOR monitor) {
    Reader reader = DDrawDevicesReader();
    if (!Ready()) return -2;
    DDrawDevice* device = DDrawFindDevice(monitor);
    if (!device) return -4;
    DWORD line = 0;
    if (device->directDraw->GetScanLine(&line) != DD_OK) return -3;
    return int(line);
}

int DDrawTestLock(DDrawDevice* device) {
    DDSURFACEDESC desc = Desc();
    RECT whole = device->wholeSurface;
    const HRESULT hr = device->primary->Lock(&whole, &desc, DDLOCK_WAIT, 0);
    if (hr == DDERR_CANTLOCKSURFACE) return 0;
    if (hr == DD_OK) device->primary->Unlock(desc.lpSurface);
    return 1;
}

int DDrawGetRefreshRate(HMONITOR monitor) {
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device = DDrawFindDevice(monitor);
    if (!device) return 0;
    DDSURFACEDESC desc = Desc();
    if (device->directDraw->GetDisplayMode(&desc) != DD_OK) return 0;
    return int(desc.dwRefreshRate);
}

int DDrawCreateOffscreen(HMONITOR monitor, int slot, std::int32_t width, std::int32_t height, std::int32_t bits,
                         const DWORD* masks, IDirectDrawSurface** surface) {
    *surface = nullptr;
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device;
    if (const int r = CheckSlot(monitor, slot, &device)) return r;
    DDSURFACEDESC desc = Desc();
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    pf.dwSize = 32;
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = DWORD(bits < 1 ? device->bitsPerPixel : bits);
    const DWORD* m = masks ? masks : device->masks;
    pf.dwBBitMask = m[0];
    pf.dwGBitMask = m[1];
    pf.dwRBitMask = m[2];
    const int r = Outcome(device->directDraw->CreateSurface(&desc, surface, nullptr), DDrawFailed);
    if (r != DDrawDone) *surface = nullptr;
    return r;
}

void DDrawReleaseSurface(HMONITOR monitor, IDirectDrawSurface* surface) {
    Reader reader = DDrawDevicesReader();
    if (surface && DDrawFindDevice(monitor)) surface->Release();
}

int DDrawLockSurface(HMONITOR monitor, int slot, IDirectDrawSurface* surface, const void* marker, BYTE** pointer,
                     LONG* pitch) {
    if (!surface || !marker) return DDrawFailed;
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device;
    if (const int r = CheckSlot(monitor, slot, &device)) return r;
    DDSURFACEDESC desc = Desc();
    const int r = Outcome(surface->Lock(nullptr, &desc, DDLOCK_WAIT, 0), DDrawFailed);
    if (r != DDrawDone) return r;
    *pointer = static_cast<BYTE*>(desc.lpSurface);
    *pitch = desc.lPitch;
    return DDrawDone;
}

void DDrawUnlockSurface(HMONITOR monitor, IDirectDrawSurface* surface, BYTE* pointer) {
    Reader reader = DDrawDevicesReader();
    if (surface && DDrawFindDevice(monitor)) surface->Unlock(pointer);
}

int DDrawBlt(HMONITOR monitor, int slot, IDirectDrawSurface* source, const RECT& screenRect, const RECT& sourceRect,
             HWND window) {
    if (!source) return DDrawFailed;
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device;
    if (const int r = CheckSlot(monitor, slot, &device)) return r;
    if (const int r = SetUpClipper(device, window)) return r;
    RECT dest = ToSurface(screenRect, device);
    RECT src = sourceRect;
    DDBLTFX fx;
    fx.dwSize = kDdBltFxSize;
    fx.dwDDFX = DDBLTFX_NOTEARING;
    return Outcome(device->primary->Blt(&dest, source, &src, DDBLT_WAIT | DDBLT_DDFX, &fx), DDrawFailed);
}

int DDrawColorFill(HMONITOR monitor, int slot, const RECT& screenRect, DWORD colour, HWND window) {
    Reader reader = DDrawDevicesReader();
    DDrawDevice* device;
    if (const int r = CheckSlot(monitor, slot, &device)) return r;
    if (const int r = SetUpClipper(device, window)) return r;
    RECT dest = ToSurface(screenRect, device);
    DDBLTFX fx;
    fx.dwSize = kDdBltFxSize;
    fx.dwFillColor = colour;
    return Outcome(device->primary->Blt(&dest, nullptr, nullptr, DDBLT_WAIT | DDBLT_COLORFILL, &fx), DDrawFailed);
}

HRESULT ClipGetWindow(const ClipperRecord* record, HWND* window) {
    if (!RecordValid(record)) return 2;
    if (!record->clipper) return 1;
    return record->clipper->GetHWnd(window);
}

HRESULT ClipSetWindow(const ClipperRecord* record, HWND window) {
    if (!RecordValid(record)) return 2;
    if (!record->clipper) return 1;
    return record->clipper->SetHWnd(0, window);
}

int ClipMatches(const ClipperRecord* record, const IDirectDrawClipper* clipper) {
    return RecordValid(record) && record->clipper == clipper ? 1 : 0;
}

int DDrawAttachClipper(IDirectDrawSurface* surface, const ClipperRecord* record) {
    if (!RecordValid(record)) return 2;
    if (!record->clipper) return 1;
    const HRESULT hr = surface->SetClipper(record->clipper);
    if (hr == DD_OK) return 0;
    if (hr == DDERR_SURFACELOST) {
        DDrawMarkAllLost();
        return 2;
    }
    return 1;
}

HRESULT ClipIsChanged(const ClipperRecord* record, BOOL* changed) {
    if (!RecordValid(record)) return 2;
    if (!record->clipper) return 1;
    return record->clipper->IsClipListChanged(changed);
}

int ClipGetList(const ClipperRecord* record, const RECT* rect, BYTE* buffer, DWORD* size) {
    if (!RecordValid(record)) return 2;
    if (!record->clipper) return 1;
    const HRESULT hr = record->clipper->GetClipList(rect, buffer, size);
    if (hr == DD_OK) return 0;
    return hr == DDERR_REGIONTOOSMALL ? 3 : 1;
}
