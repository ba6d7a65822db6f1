// The program's DirectDraw state: "DDRAW.DLL" taken at run time on first use,
// one device per display device (monitor) with its primary surface, pixel
// layout and clipper, the sixteen client slots through which each display
// user learns that surfaces were lost, and the classification of a surface's
// layout into a PixelFormat.
//
// Results of the DirectDraw layer: 0 done, 1 not initialised or unavailable,
// 2 failed, 3 lost (the caller's slot or everything, or DirectDraw answered
// DDERR_SURFACELOST), 4 no device for the monitor, 5 the surface cannot be
// locked.
//
// The flags of the state and of the slots are atomics: they are written by
// whichever thread sees a loss and read by the display operations on the
// timer thread. The device table changes only under DDrawDevicesWriter (start-up,
// restore, reset); the operations that use a device hold DDrawDevicesReader.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "display/low/pixel_format.h"
#include "host/base.h"
#include "host/ddraw/ddraw.h"
#include "host/kernel/modules.h"

enum DDrawResult : std::int32_t {
    DDrawDone = 0,
    DDrawNotReady = 1,
    DDrawFailed = 2,
    DDrawLost = 3,
    DDrawNoDevice = 4,
    DDrawCantLock = 5,
};

inline constexpr int kDDrawMaxClients = 16;
inline constexpr int kDDrawMaxDevices = 16;

struct DDrawDevice;

// A clipper owned by whoever asked for it, registered in its device's list so
// that the device's release can clear it in place (all fields 0): its holder
// then finds it invalid instead of using a released clipper.
struct ClipperRecord {
    std::int32_t valid = 0;
    std::int32_t registered = 0;
    IDirectDrawClipper* clipper = nullptr;
    DDrawDevice* device = nullptr;
};

struct ClientSlot {
    std::atomic<std::int32_t> inUse{0};
    std::atomic<std::int32_t> lost{0};
};

// Channel arrays are in the order blue, green, red.
struct DDrawDevice {
    IDirectDraw* directDraw = nullptr;
    IDirectDrawSurface* primary = nullptr;
    ClipperRecord* clipper = nullptr;   // the device's own
    RECT monitorRect{};                 // screen coordinates
    std::int32_t spare[2] = {};
    std::int32_t monitorWidth = 0, monitorHeight = 0;
    RECT lockBounds{};                  // monitor top-left + surface size
    RECT wholeSurface{};                // {0, 0, surface width, surface height}
    std::int32_t surfaceWidth = 0, surfaceHeight = 0;
    std::int32_t bitsPerPixel = 0;
    DWORD masks[3] = {};
    std::int32_t bitCounts[3] = {};
    std::int32_t shifts[3] = {};
    std::int32_t format = PixUnsupported;
    std::int32_t bytesPerPixel = 0;
    HMONITOR monitor = 0;
    std::int32_t unusable[2] = {};
    HANDLE listMutex = 0;               // guards the clipper-record list
    std::int32_t listCapacity = 0, listCount = 0;
    ClipperRecord** list = nullptr;
};

struct DDrawDisplayDevice {
    GUID guid{};
    std::int32_t hasGuid = 0;
    HMONITOR monitor = 0;
};

using DirectDrawCreateFn = HRESULT (*)(GUID*, IDirectDraw**, IUnknown*);
using DirectDrawEnumerateExFn = HRESULT (*)(LPDDENUMCALLBACKEXA, void*, DWORD);

struct DDrawState {
    HWND cooperativeWindow = 0;          // always none
    std::atomic<std::int32_t> allLost{0};
    std::atomic<std::int32_t> initialised{0};
    std::atomic<std::int32_t> unavailable{0};
    HMODULE library = 0;
    DirectDrawCreateFn create = nullptr;
    DirectDrawEnumerateExFn enumerate = nullptr;
    std::int32_t spare[5] = {};
    std::int32_t displayDeviceCount = 0;
    DDrawDisplayDevice displayDevices[kDDrawMaxDevices];
    std::int32_t deviceCount = 0;
    DDrawDevice devices[kDDrawMaxDevices];
};

// Start-up: zero the state, free all slots, take the program's slot (0).
void DDrawInitClients();
// The state, set up by DDrawInitClients on first use.
DDrawState* DDrawGetState();
// The first free slot, marked in use, lost when everything is lost; -1 when
// all sixteen are taken.
int DDrawTakeClientSlot();
void DDrawReleaseClientSlot(int slot);
int DDrawProgramSlot();
// Everything lost: every slot in use must restore before its next use.
void DDrawMarkAllLost();
// 1 when DirectDraw is initialised and available, the slot is in use, and the
// slot or everything is lost.
int DDrawSlotIsLost(int slot);
// 0 restored; 1 not initialised or unavailable; 2 the slot is not in use or
// not lost. The first restore after a loss re-creates every device.
int DDrawRestore(int slot);
// What holds surfaces of the devices above this layer (the direct blit's
// window surfaces) lets them go through this call, made before the first
// restore after a loss re-creates the devices and before a reset.
void DDrawSetSurfaceRelease(void (*release)());
// Start-up of DirectDraw; nothing once initialised.
void DDrawInit(HWND window);
void DDrawInitDefault();
// The device of a monitor (0: the primary), or null when DirectDraw is not
// ready or the monitor has none. The caller holds DDrawDevicesReader.
DDrawDevice* DDrawFindDevice(HMONITOR monitor);
// As DDrawFindDevice, null also when the slot or everything is lost.
DDrawDevice* DDrawDeviceForSlot(HMONITOR monitor, int slot);
// 1 with the device ready, else 0 with everything of it released.
int DDrawCreateDevice(DDrawDevice* device, GUID* guid, HMONITOR monitor);
// The PixelFormat of a layout; PixUnsupported for 16 bits with an empty mask
// or a channel other than 5 or 6 bits wide, and for every layout not listed.
std::int32_t DDrawClassifyFormat(std::int32_t bits, DWORD redMask, DWORD greenMask, DWORD blueMask);
// 0 with a new record registered with the device; 1 when no clipper can be made.
int DDrawNewClipperRecord(DDrawDevice* device, ClipperRecord** record);
void DDrawFreeClipperRecord(ClipperRecord* record);
// Empties the direct blit's window-surface lists, shuts DirectDraw down when
// it was initialised, and clears the initialised and unavailable flags, so
// that the next use starts it again.
void DDrawReset();

// Shared hold of the device table for the length of one operation, and the
// exclusive hold of start-up, restore and reset.
std::shared_lock<std::shared_mutex> DDrawDevicesReader();
