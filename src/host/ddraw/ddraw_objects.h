// The DirectDraw objects behind the interfaces of host/ddraw/ddraw.h, and
// the shared bookkeeping: live objects, lost surfaces, injected failures.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"

namespace host::dd {

// Reference counting shared by every object; the last Release deletes.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

class Surface;

struct Registry {
    std::mutex mutex;
    std::set<Surface*> surfaces;
    int liveObjects = 0;
    // Counts device creations, so a loss "until re-created" can tell.
    long devicesCreated = 0;
    int failLocks = 0;
    HRESULT lockFailure = DDERR_CANTLOCKSURFACE;
    int failOffscreen = 0;
    int failClipList = 0;
    HRESULT clipListFailure = DDERR_GENERIC;
    int failEnumerate = 0;
};
Registry& TheRegistry();
void CountObject(int delta);
// Takes one injected failure from a counter; true when one was pending.
bool TakeFault(int Registry::*counter);

class Device final : public Counted<IDirectDraw> {
public:
    explicit Device(HMONITOR monitor);
    ~Device() override;

    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface,
                          IUnknown* outer) override;
    HRESULT GetDisplayMode(DDSURFACEDESC* desc) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
    HRESULT GetScanLine(DWORD* line) override;

    HMONITOR monitor() const { return monitor_; }

private:
    HMONITOR monitor_;
};

class Clipper final : public Counted<IDirectDrawClipper> {
public:
    explicit Clipper(HMONITOR monitor);
    ~Clipper() override;

    HRESULT GetClipList(const RECT* clip, BYTE* clipList, DWORD* size) override;
    HRESULT GetHWnd(HWND* window) override;
    HRESULT IsClipListChanged(BOOL* changed) override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;

    // The window's visible region on the monitor, in screen coordinates;
    // false when the clipper follows no window.
    bool VisibleRegion(RectSet& out);

private:
    std::mutex mutex_;
    HMONITOR monitor_;
    HWND window_ = 0;
    DWORD seenGeneration_ = 0;
};

// A surface's pixels for one call: where they are and how they are laid out.
struct PixelView {
    BYTE* bits = nullptr;
    LONG pitch = 0;
    LONG width = 0;
    LONG height = 0;
    PixelLayout layout = PixelLayout::Bgrx32;
    int bytesPerPixel = 4;
    const std::array<COLORREF, 256>* palette = nullptr;
    SurfaceGuard* guard = nullptr;
    RECT screenRect{};  // primaries: the monitor on the virtual screen
};

class Surface final : public Counted<IDirectDrawSurface> {
public:
    // The primary surface of the device's monitor.
    explicit Surface(Device* device);
    // An offscreen surface.
    Surface(Device* device, LONG width, LONG height, PixelLayout layout);
    ~Surface() override;

    HRESULT Blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                DDBLTFX* fx) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(void* pointer) override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT GetClipper(IDirectDrawClipper** clipper) override;
    HRESULT IsLost() override;
    HRESULT Restore() override;

    // Marks the surface lost; with `untilRecreated` it cannot be restored
    // before a device is created after `devicesCreated`.
    void MarkLost(bool untilRecreated, long devicesCreated);

private:
    // The pixels now; false when the primary's monitor is gone or changed
    // its layout or size since the surface was made (a mode change).
    bool View(PixelView& view);
    bool Lost();
    void FillDesc(const PixelView& view, DDSURFACEDESC& desc) const;

    Device* device_;
    bool primary_;
    // Primaries: the monitor's layout and size when made.
    PixelLayout layout_;
    LONG width_, height_;
    // Offscreen surfaces own their pixels and their lock.
    std::vector<BYTE> pixels_;
    LONG pitch_ = 0;
    std::array<COLORREF, 256> palette_{};
    SurfaceGuard guard_;

    std::mutex mutex_;
    Clipper* clipper_ = nullptr;
    std::atomic<bool> lost_{false};
    bool lostUntilRecreated_ = false;
    long lostAt_ = 0;
};

// The DirectDraw pixel format of a layout, and the layout of a format.
DDPIXELFORMAT FormatOfLayout(PixelLayout layout);
bool LayoutOfFormat(const DDPIXELFORMAT& format, PixelLayout& layout);

}  // namespace host::dd
