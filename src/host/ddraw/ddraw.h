// DirectDraw of the host layer: one device per monitor of the virtual desktop,
// whose primary surface is that monitor's framebuffer (direct writes through a
// lock and GDI output land in the same pixels), offscreen surfaces in the
// device's layout, clippers that follow a window's visible region, and waits
// for the vertical blank on the host clock.
//
// The interfaces are abstract classes with the platform's method names and
// results; objects are reference counted and go away at their last Release.
// Clip lists are in the coordinates of the clipper's device surface (the
// monitor's top-left corner is 0,0).
#pragma once

#include <cstddef>

#include "host/base.h"

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};

// ---------------------------------------------------------------------------
// Results

constexpr HRESULT MakeDdResult(DWORD code) { return HRESULT(0x88760000u + code); }

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DD_FALSE = 1;
inline constexpr HRESULT DDERR_GENERIC = HRESULT(0x80004005u);
inline constexpr HRESULT DDERR_UNSUPPORTED = HRESULT(0x80004001u);
inline constexpr HRESULT DDERR_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT DDERR_INVALIDPARAMS = HRESULT(0x80070057u);
inline constexpr HRESULT DDERR_INVALIDOBJECT = MakeDdResult(130);
inline constexpr HRESULT DDERR_INVALIDRECT = MakeDdResult(150);
inline constexpr HRESULT DDERR_NOCLIPLIST = MakeDdResult(205);
inline constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDdResult(206);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDdResult(380);
inline constexpr HRESULT DDERR_SURFACEBUSY = MakeDdResult(430);
inline constexpr HRESULT DDERR_CANTLOCKSURFACE = MakeDdResult(435);  // 0x887601B3
inline constexpr HRESULT DDERR_SURFACELOST = MakeDdResult(450);      // 0x887601C2
inline constexpr HRESULT DDERR_REGIONTOOSMALL = MakeDdResult(566);   // 0x88760236
inline constexpr HRESULT DDERR_NOTLOCKED = MakeDdResult(584);
inline constexpr HRESULT DDERR_WRONGMODE = MakeDdResult(587);

// ---------------------------------------------------------------------------
// Flags

inline constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;

inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;

inline constexpr DWORD DDSD_CAPS = 0x00000001;
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_LPSURFACE = 0x00000800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
inline constexpr DWORD DDSD_REFRESHRATE = 0x00040000;

inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;

inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
inline constexpr DWORD DDPF_RGB = 0x00000040;

inline constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;
inline constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;

inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
inline constexpr DWORD DDBLT_DDFX = 0x00000800;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;
inline constexpr DWORD DDBLTFX_NOTEARING = 0x00000008;

inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;

// ---------------------------------------------------------------------------
// Records

struct DDPIXELFORMAT {
    DWORD dwSize = 32;
    DWORD dwFlags = 0;
    DWORD dwFourCC = 0;
    DWORD dwRGBBitCount = 0;
    DWORD dwRBitMask = 0;
    DWORD dwGBitMask = 0;
    DWORD dwBBitMask = 0;
    DWORD dwRGBAlphaBitMask = 0;
};

struct DDSCAPS {
    DWORD dwCaps = 0;
};

// The surface description. Callers set dwSize to the platform's size, 108
// (kDdSurfaceDescSize); other sizes are refused with DDERR_INVALIDPARAMS.
struct DDSURFACEDESC {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwHeight = 0;
    DWORD dwWidth = 0;
    LONG lPitch = 0;
    DWORD dwBackBufferCount = 0;
    DWORD dwRefreshRate = 0;
    DWORD dwAlphaBitDepth = 0;
    DWORD dwReserved = 0;
    void* lpSurface = nullptr;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
inline constexpr DWORD kDdSurfaceDescSize = 108;

// The blit effects record; dwSize is the platform's 100 (kDdBltFxSize).
struct DDBLTFX {
    DWORD dwSize = 0;
    DWORD dwDDFX = 0;
    DWORD dwFillColor = 0;  // a pixel value in the destination's layout
};
inline constexpr DWORD kDdBltFxSize = 100;

// The 32-byte header of a clip list: header size 32, type 1 (rectangles),
// rectangle count, bytes of the rectangles, bounding rectangle. In a clip
// list buffer it is followed by the rectangles {left, top, right, bottom},
// every field a little-endian 32-bit word.
struct RGNDATAHEADER {
    DWORD dwSize = 32;
    DWORD iType = 1;
    DWORD nCount = 0;
    DWORD nRgnSize = 0;
    RECT rcBound;
};
inline constexpr DWORD kRgnDataHeaderBytes = 32;
inline constexpr DWORD RDH_RECTANGLES = 1;
RGNDATAHEADER ReadRgnDataHeader(const BYTE* buffer);
void WriteRgnDataHeader(const RGNDATAHEADER& header, BYTE* buffer);
// Rectangle `index` of the clip list in `buffer` (after the header).
RECT ReadRgnDataRect(const BYTE* buffer, DWORD index);
void WriteRgnDataRect(const RECT& rect, BYTE* buffer, DWORD index);

// ---------------------------------------------------------------------------
// Interfaces

class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDirectDrawClipper : public IUnknown {
public:
    // Writes the clip list (the window's visible region on the device, cut
    // to `clip` when given, in surface coordinates) into `clipList` as a
    // header and rectangles. With `clipList` null only sets *size to the
    // bytes needed; a *size below that gives DDERR_REGIONTOOSMALL (and the
    // size needed). Without a window: DDERR_NOCLIPLIST.
    virtual HRESULT GetClipList(const RECT* clip, BYTE* clipList, DWORD* size) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;
    // TRUE when the window's visible region changed since the clipper was
    // given the window or since the last call that answered TRUE.
    virtual HRESULT IsClipListChanged(BOOL* changed) = 0;
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
};

class IDirectDrawSurface : public IUnknown {
public:
    // Colour fill (DDBLT_COLORFILL with fx->dwFillColor) or a copy from
    // `source` (stretched by taking the source pixel under each destination
    // pixel's centre). On a primary surface with a clipper that follows a
    // window, only the window's visible region is written, and `dest` may
    // reach past the surface (what lies outside is clipped); otherwise it must
    // lie inside (DDERR_INVALIDRECT). `dest` null means the whole surface
    // (for primaries: the whole monitor).
    virtual HRESULT Blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                        DDBLTFX* fx) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) = 0;
    // Locks the rectangle (surface coordinates; null: whole surface) and
    // fills desc->lpSurface (its first pixel) and lPitch. A surface held by
    // another thread waits with DDLOCK_WAIT, else gives DDERR_SURFACEBUSY.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(void* pointer) = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    // The attached clipper with a reference added; DDERR_NOCLIPPERATTACHED.
    virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
};

class IDirectDraw : public IUnknown {
public:
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
    // The primary surface (DDSCAPS_PRIMARYSURFACE) or an offscreen plain
    // surface of the given width, height and RGB pixel format (the device's
    // format when none is given).
    virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface,
                                  IUnknown* outer) = 0;
    // Size, pixel format, pitch and refresh rate of the device's monitor.
    virtual HRESULT GetDisplayMode(DDSURFACEDESC* desc) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // Returns at the next refresh boundary of the monitor on the host clock
    // (multiples of 1000 / refresh ms from clock zero).
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT GetScanLine(DWORD* line) = 0;
};

// The enumeration callback: GUID null for the primary display driver entry.
// Returning FALSE stops the enumeration.
using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* guid, char* description, char* driverName,
                                     void* context, HMONITOR monitor);

// The primary display driver entry (no GUID, monitor 0) first, then one
// entry per monitor with its GUID and handle (only the primary monitor
// without DDENUM_ATTACHEDSECONDARYDEVICES).
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
// A device for the monitor the GUID names, or the primary monitor for null.
HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** directDraw, IUnknown* outer);

// ---------------------------------------------------------------------------
// Host side: failure injection and checks for tests.

namespace host {

// Registers (again) "DirectDrawCreate" and "DirectDrawEnumerateExA" as
// entries of "DDRAW.DLL" for LoadLibraryA / GetProcAddress; run at start-up
// (host/start.h).
void DDrawRegisterEntries();

// Every surface now existing becomes lost: its calls answer
// DDERR_SURFACELOST until Restore. With `untilRecreated`, Restore answers
// DDERR_WRONGMODE until a device is created again (DirectDrawCreate).
void DDrawLoseAllSurfaces(bool untilRecreated);
// The next `count` Lock calls fail with `result`.
void DDrawFailLocks(int count, HRESULT result = DDERR_CANTLOCKSURFACE);
// The next `count` offscreen CreateSurface calls fail (DDERR_OUTOFVIDEOMEMORY).
void DDrawFailOffscreen(int count);
// The next `count` GetClipList calls fail with `result`.
void DDrawFailClipList(int count, HRESULT result = DDERR_GENERIC);
// The next `count` DirectDrawEnumerateExA calls fail (DDERR_GENERIC).
void DDrawFailEnumerate(int count);
// Clears every pending failure.
void DDrawClearFaults();
// DirectDraw objects (devices, surfaces, clippers) still alive.
int DDrawLiveObjects();

}  // namespace host
