// The virtual desktop: the monitors with their framebuffers and the window
// geometry that GDI and DirectDraw draw through.
//
// Every monitor's framebuffer is both its DirectDraw primary surface and the
// target of GDI output on windows over it. Coordinates are virtual-screen
// coordinates (the primary monitor's top-left corner is 0,0; others may lie
// at negative coordinates). The window calls themselves are in host/desktop/user.h;
// this header holds what the drawing halves of the host layer and the tests
// need of the model. All functions may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/base.h"
#include "host/desktop/rect_set.h"
#include "host/kernel/clock.h"

namespace host {

// Pixel layouts of a framebuffer, named by the bytes of one pixel in memory
// (32- and 24-bit) or by the bits of a little-endian 16-bit word.
enum class PixelLayout {
    Bgrx32,  // blue, green, red, 0
    Rgbx32,  // red, green, blue, 0
    Xbgr32,  // 0, blue, green, red
    Xrgb32,  // 0, red, green, blue
    Bgr24,   // blue, green, red
    Rgb24,   // red, green, blue
    Rgb565,  // 16-bit word rrrrrggg gggbbbbb
    Rgb555,  // 16-bit word 0rrrrrgg gggbbbbb
    Pal8,    // one byte: an index into the monitor's palette
};

struct LayoutInfo {
    int bitsPerPixel = 0;
    // Channel masks of a pixel read as a little-endian integer of
    // bitsPerPixel bits; all zero for Pal8.
    DWORD redMask = 0, greenMask = 0, blueMask = 0;
};
LayoutInfo DescribeLayout(PixelLayout layout);

// Encodes a colour into one pixel of `layout` at `out` (bitsPerPixel / 8
// bytes), without dithering: 16-bit channels keep the high bits of each
// 8-bit channel; Pal8 takes the nearest palette entry (lowest index on ties).
void EncodePixel(PixelLayout layout, const std::array<COLORREF, 256>& palette, COLORREF color,
                 BYTE* out);
// Decodes one pixel back into a colour; 5- and 6-bit channels are widened
// by repeating their high bits (31 -> 255, 0 -> 0).
COLORREF DecodePixel(PixelLayout layout, const std::array<COLORREF, 256>& palette,
                     const BYTE* in);

// Exclusive hold of a framebuffer for a DirectDraw lock, and the gate that
// keeps GDI output off a surface another thread holds locked. Waits count as
// waiting for the host clock.
class SurfaceGuard {
public:
    // True when the calling thread now holds the surface. A surface held by
    // another thread makes it wait for the release when `wait` is set, else
    // fail at once; a surface the caller already holds fails (busy).
    bool Lock(bool wait);
    // Releases a hold of the calling thread; false when it holds none.
    bool Unlock();
    bool IsLocked() const;
    // GDI output: waits while another thread holds the surface, then keeps
    // lockers out until EndOutput. The holding thread itself passes.
    void BeginOutput();
    void EndOutput();
    // Reading the finished picture (presenting, dumps): waits like output,
    // but a reader waiting for a lock's release goes before the next lock,
    // so the frame drawn inside that lock is the one read. Reads do not
    // count as changes.
    void BeginRead();
    void EndRead();
    // A number that grows whenever the framebuffer may have changed: at the
    // end of every output and every lock. Numbers come from one counter for
    // all surfaces, so a new surface never repeats an old one's number.
    std::uint64_t Generation() const { return generation_.load(); }
    // How many threads are blocked in Lock and in BeginOutput right now, so a
    // test can go on once another thread really waits.
    int LocksWaiting() const;
    int OutputsWaiting() const;
    // When the latest read began (BeginRead was entered): from then on no
    // lock comes before that read, so the read shows every frame finished
    // before it.
    ClockNs LastReadStart() const;

private:
    void Changed();

    mutable std::mutex mutex_;
    ClockCondition changed_;
    std::thread::id holder_{};
    bool held_ = false;
    int outputs_ = 0;
    std::thread::id outputThread_{};
    int readersWaiting_ = 0;
    int locksWaiting_ = 0;
    int outputsWaiting_ = 0;
    ClockNs readStart_ = 0;
    std::atomic<std::uint64_t> generation_{NextGeneration()};
    static std::uint64_t NextGeneration();
};

// What a test chooses for one monitor.
struct MonitorSetup {
    RECT rect{0, 0, 1024, 768};
    DWORD refreshHz = 60;
    PixelLayout layout = PixelLayout::Bgrx32;
};

struct Monitor {
    HMONITOR handle = 0;
    RECT rect{};       // on the virtual screen
    RECT workRect{};   // the same as rect: the desktop has no task bar
    DWORD refreshHz = 60;
    PixelLayout layout = PixelLayout::Bgrx32;
    int bitsPerPixel = 32;
    int bytesPerPixel = 4;
    LONG pitch = 0;    // bytes per row, a multiple of 4
    std::vector<BYTE> pixels;  // top row first
    // The colours of Pal8 pixels; for other layouts unused. Starts as a
    // 6x6x6 colour cube (entries 0 to 215) and a grey ramp (216 to 255).
    std::array<COLORREF, 256> palette{};
    bool primary = false;
    std::string deviceName;  // "\\.\DISPLAY1", ...
    SurfaceGuard guard;

    LONG Width() const { return rect.right - rect.left; }
    LONG Height() const { return rect.bottom - rect.top; }
    // Row `y` counted from the monitor's top edge.
    BYTE* Row(LONG y) { return pixels.data() + std::size_t(y) * std::size_t(pitch); }
    const BYTE* Row(LONG y) const { return pixels.data() + std::size_t(y) * std::size_t(pitch); }
    // The colour at a virtual-screen point inside the monitor.
    COLORREF PixelAt(LONG x, LONG y) const;
};

inline constexpr std::size_t kMaxMonitors = 8;

// Replaces the monitor set (1 to 8 monitors, non-empty, not overlapping, the
// first is the primary and must have its top-left corner at 0,0). Framebuffers
// start black. False, with nothing changed, when the set is not acceptable.
// Windows keep their rectangles; their visible regions are recomputed.
bool ConfigureMonitors(const std::vector<MonitorSetup>& setups);
// Back to the start state: one 1024x768 Bgrx32 monitor at 60 Hz, no windows,
// classes, properties, atoms, timers, queued messages, clipboard data,
// recorded boxes or scripted answers; cursor counter 0, no focus or capture.
// The GDI hooks stay installed.
void ResetDesktop();

std::size_t MonitorCount();
// The monitor by position in the set (0 is the primary); null past the end.
// Monitor pointers stay valid until the set is replaced or reset.
Monitor* MonitorAt(std::size_t index);
Monitor* FindMonitor(HMONITOR handle);
// The monitor holding the point, or null.
Monitor* MonitorAtPoint(LONG x, LONG y);
// The bounding rectangle of all monitors.
RECT VirtualScreenRect();
// The union of all monitor rectangles.
RectSet ScreenRegion();

// The colour at a virtual-screen point; black outside every monitor.
COLORREF ReadScreenPixel(LONG x, LONG y);

// Window geometry for drawing. All rectangles and regions are in
// virtual-screen coordinates; `wholeWindow` picks the window rectangle
// (window DCs) instead of the client area (client and paint DCs).
//
// The visible region is the area minus everything that covers it: windows
// above it and above each of its ancestors (top-level windows always, child
// windows when the covered one has WS_CLIPSIBLINGS), clipped by every
// ancestor's client area, minus its visible children when it has
// WS_CLIPCHILDREN, and cut to the monitors. Hidden windows (or windows with a
// hidden ancestor) have an empty region.
bool WindowScreenRect(HWND hwnd, bool wholeWindow, RECT* out);
RectSet WindowVisibleRegion(HWND hwnd, bool wholeWindow);
// The screen point that is 0,0 of a window DC or a client DC.
POINT WindowDcOrigin(HWND hwnd, bool wholeWindow);
// A counter that moves whenever the window's visible client region changes
// (moves, sizes, restacking, showing, hiding, style changes of it or of
// windows around it). 0 for a window that does not exist.
DWORD WindowClipGeneration(HWND hwnd);

// Hooks the GDI half fills, through which USER reaches device contexts and
// regions without depending on GDI's headers:
// - acquireDc / releaseDc: a DC for painting a window's client area, clipped
//   to `clip` (screen coordinates), and its release (BeginPaint / EndPaint);
// - fillRect: a fill of a rectangle in the DC's coordinates, used by the
//   default background erasing with the class brush;
// - setRegion: makes an existing region hold `rects` (GetUpdateRgn);
// - createPrinterDc: a printer DC for the print dialog (0 when none).
// Without hooks BeginPaint hands out 0, GetUpdateRgn fails and the print
// dialog cannot return a DC.
struct GdiHooks {
    HDC (*acquireDc)(HWND hwnd, const RectSet& clip) = nullptr;
    void (*releaseDc)(HWND hwnd, HDC dc) = nullptr;
    void (*fillRect)(HDC dc, const RECT& rect, HBRUSH brush) = nullptr;
    bool (*setRegion)(HRGN region, const RectSet& rects) = nullptr;
    HDC (*createPrinterDc)() = nullptr;
};
void SetGdiHooks(const GdiHooks& hooks);

// Registers the multi-monitor calls as entries of "user32.dll"; run at
// start-up (host/start.h).
void DesktopInstall();

GdiHooks GetGdiHooks();

// Copies screen rectangles out of the monitor framebuffers into rows of
// 32-bit blue-green-red-x pixels, top row first, one block per rectangle;
// what lies on no monitor is black. Each monitor is read once for all the
// rectangles, between the frames of a DirectDraw lock
// (SurfaceGuard::BeginRead), so every rectangle on it shows the same frame.
// The result holds, per rectangle, the largest Generation() of the monitors
// it was read from, taken while reading them.
std::vector<std::uint64_t> CopyScreenPixels(const std::vector<RECT>& rects, std::vector<std::vector<BYTE>>& out);
// The same for one rectangle.
std::uint64_t CopyScreenPixels(const RECT& rect, std::vector<BYTE>& out);

// When the next screen refresh is presented: the middle of the primary
// monitor's refresh period after `now` on the host clock. Vertical blanks
// (DirectDraw's WaitForVerticalBlank) come at whole multiples of the period,
// so a program drawing one frame per blank has finished it by then.
ClockNs NextPresentTime(ClockNs now);

// Writes a binary PPM (P6) of a rectangle of the virtual screen; pixels
// outside every monitor are black. False when the file cannot be written or
// the rectangle is empty.
bool DumpScreenRect(const RECT& rect, const std::filesystem::path& file);
bool DumpMonitor(std::size_t index, const std::filesystem::path& file);

}  // namespace host
