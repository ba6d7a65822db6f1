// A desktop for the transition runs: two monitors of chosen layouts (the
// second to the left of the primary, at negative coordinates), a window
// across both and optionally another window covering part of it, a display
// context on DirectDraw or GDI, and frames made from patterned pictures.
// The screen starts filled with a guard value, so writes outside the window
// show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "display/low/cpu_caps.h"
#include "display/devices/ddraw_state.h"
#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "picture/bitmap_frame.h"
#include "display/devices/monitors.h"
#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/clock.h"
#include "host/kernel/cpu.h"
#include "host/kernel/memory.h"
#include "host/kernel/modules.h"
#include "picture/bitmap.h"
#include "transitions/base/span_kernels.h"
#include "transitions/catalogue/catalogue.h"

namespace transtest {

inline constexpr RECT kPrimary{0, 0, 320, 200};
inline constexpr RECT kLeft{-160, 0, 0, 120};
inline constexpr RECT kWindow{-100, 10, 200, 110};  // client area on the screen, across both monitors
inline constexpr RECT kCover{-30, 40, 50, 70};
inline constexpr BYTE kGuard = 0x5A;

inline LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline bool Inside(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A 24-bit picture whose pixels depend on the position and the seed.
inline Bitmap* Pattern(int w, int h, int seed) {
    Bitmap* b = BitCreate("pattern", w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = b->rows[y] + 3 * x;
            p[0] = BYTE(x * 5 + seed * 40);
            p[1] = BYTE(y * 7 + seed * 90);
            p[2] = BYTE((x ^ y) * 3 + seed);
        }
    return b;
}

inline void FillGuard() {
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        host::Monitor* m = host::MonitorAt(i);
        std::fill(m->pixels.begin(), m->pixels.end(), kGuard);
    }
}

// The colour a monitor shows for a frame word drawn through its entry.
inline COLORREF ShownColour(const host::Monitor* m, const MonitorEntry& e, const Frame* frame, DWORD word) {
    const BYTE b0 = BYTE(word), b1 = BYTE(word >> 8), b2 = BYTE(word >> 16), b3 = BYTE(word >> 24);
    COLORREF colour = 0;
    switch (e.format) {
        case PixBgr24:
        case PixBgrx32: colour = RGB(b2, b1, b0); break;
        case PixRgb24:
        case PixRgbx32: colour = RGB(b0, b1, b2); break;
        case PixXbgr32: colour = RGB(b3, b2, b1); break;
        case PixXrgb32: colour = RGB(b1, b2, b3); break;
        case Pix16: {
            const DWORD packed = frame->encoding16
                                     ? (DWORD(b0) << e.shifts[0]) | (DWORD(b1) << e.shifts[1]) | (DWORD(b2) << e.shifts[2])
                                     : SpanPackWide(word, e.shifts, e.bitCounts);
            const BYTE bytes[4] = {BYTE(packed), BYTE(packed >> 8), 0, 0};
            return host::DecodePixel(m->layout, m->palette, bytes);
        }
        default: break;
    }
    BYTE bytes[4] = {};
    host::EncodePixel(m->layout, m->palette, colour, bytes);
    return host::DecodePixel(m->layout, m->palette, bytes);
}

// The whole catalogue, as on a machine with memory enough for every entry;
// FreeCatalogue empties the registry and gives the machine its own memory back.
inline void BuildFullCatalogue() {
    host::SetPhysicalMemory(std::uint64_t{256} << 20);
    TransBuildCatalogue();
}
inline void FreeCatalogue() {
    TransRegistryFree(TransRegistry());
    host::SetPhysicalMemory(std::nullopt);
}

// The processors whose capability words choose the kernels.
enum class Cpu { Machine, NoMmx, IntelSse, Amd3dNow };

inline void UseCpu(Cpu cpu) {
    if (cpu == Cpu::Machine) {
        host::CpuUseMachine();
        CpuResetSnapshot();
        return;
    }
    const char* vendor = cpu == Cpu::Amd3dNow ? "AuthenticAMD" : "GenuineIntel";
    DWORD ecx = 0;
    std::memcpy(&ecx, vendor + 8, 4);
    const DWORD mmx = 1u << 23, sse = 1u << 25;
    host::CpuSimulation sim;
    sim.leaves[0] = host::CpuIdRegs{1, 0, ecx, 0};
    sim.leaves[1] = host::CpuIdRegs{(cpu == Cpu::NoMmx ? 5u : 6u) << 8, 0, 0,
                                    cpu == Cpu::NoMmx ? 1u : cpu == Cpu::IntelSse ? mmx | sse : mmx};
    sim.leaves[0x80000000u] = host::CpuIdRegs{0x80000001u, 0, 0, 0};
    sim.leaves[0x80000001u] = host::CpuIdRegs{0, 0, 0, cpu == Cpu::Amd3dNow ? 1u << 31 : 0u};
    host::CpuSimulate(sim);
    CpuResetSnapshot();
}

class TransDisplayTest : public ::testing::Test {
protected:
    void Start(const std::vector<host::MonitorSetup>& monitors, bool cover, bool gdi) {
        host::UseVirtualClock(1000);
        // Time waits for the test's own steps, as for the user-interface thread.
        managed_.emplace();
        host::ResetDesktop();
        ASSERT_TRUE(host::ConfigureMonitors(monitors));
        WNDCLASSA wc;
        wc.lpfnWndProc = &PlainProc;
        wc.lpszClassName = "transTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        FreshDisplay();
        window_ = Popup(kWindow);
        if (cover) cover_ = Popup(kCover);
        ASSERT_NE(ops_->CreateContext(&context_, window_, gdi ? 1 : 0), 0);
        ASSERT_EQ(context_.ddrawInUse, gdi ? 0 : 1);
        FillGuard();
    }
    void TearDown() override {
        for (Frame* f : frames_) FrameFree(f);
        for (Bitmap* b : bitmaps_) BitDestroy(b);
        DispDestroyContext(&context_);
        UseCpu(Cpu::Machine);
        FreshDisplay();
        host::ResetDesktop();
        managed_.reset();
        host::UseRealClock();
    }
    static void FreshDisplay() {
        DDrawReset();
        DDrawInitClients();
        MonResetForTest();
        host::DDrawClearFaults();
        host::ModuleResetSwitches();
    }
    static HWND Popup(const RECT& r) {
        return CreateWindowExA(0, "transTest", "", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, 0, 0, 0, nullptr);
    }
    // A frame of the picture size centred on the display.
    Frame* MakeFrame(int w, int h, int seed) {
        Bitmap* b = Pattern(w, h, seed);
        bitmaps_.push_back(b);
        Frame* f = FrameFromBitmapOnDisplay(b, w, h, 0, 0, &context_);
        frames_.push_back(f);
        return f;
    }
    // "" when the screen shows the frame in the viewport, black in the rest
    // of the window's visible client area and the guard everywhere else.
    std::string CheckScreen(const Frame* frame) const {
        std::string report;
        int bad = 0;
        const LONG fx = context_.clientX + ((context_.clientWidth - frame->width) >> 1);
        const LONG fy = context_.clientY + ((context_.clientHeight - frame->height) >> 1);
        const RECT picture{fx, fy, fx + frame->width, fy + frame->height};
        for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
            const host::Monitor* m = host::MonitorAt(i);
            const MonitorEntry* entry = nullptr;
            for (int k = 0; k < context_.monitorCount; ++k)
                if (Inside(RECT{context_.monitors[k].left, context_.monitors[k].top, context_.monitors[k].right,
                                context_.monitors[k].bottom},
                           m->rect.left, m->rect.top))
                    entry = &context_.monitors[k];
            const BYTE guardBytes[4] = {kGuard, kGuard, kGuard, kGuard};
            const COLORREF guard = host::DecodePixel(m->layout, m->palette, guardBytes);
            for (LONG y = m->rect.top; y < m->rect.bottom; ++y)
                for (LONG x = m->rect.left; x < m->rect.right; ++x) {
                    const bool visible = Inside(kWindow, x, y) && !(cover_ && Inside(kCover, x, y));
                    COLORREF want = guard;
                    if (visible && Inside(picture, x, y) && entry) {
                        const DWORD word = frame->pixels[(y - fy) * frame->width + (x - fx)];
                        want = ShownColour(m, *entry, frame, word);
                    } else if (visible) {
                        want = 0;
                    }
                    const COLORREF got = m->PixelAt(x, y);
                    if (got != want && ++bad <= 3) {
                        char line[96];
                        std::snprintf(line, sizeof line, "(%d,%d) got %06X want %06X; ", int(x), int(y),
                                      unsigned(got), unsigned(want));
                        report += line;
                    }
                }
        }
        if (bad) report += std::to_string(bad) + " pixels differ";
        return report;
    }

    const DisplayOps* ops_ = DispGetOps();
    DisplayContext context_;
    HWND window_ = 0;
    HWND cover_ = 0;
    std::vector<Frame*> frames_;
    std::vector<Bitmap*> bitmaps_;
    std::optional<host::ManagedThread> managed_;
};

inline std::vector<host::MonitorSetup> TwoMonitors(host::PixelLayout primary, host::PixelLayout left,
                                                   DWORD primaryHz = 60, DWORD leftHz = 75) {
    host::MonitorSetup a;
    a.rect = kPrimary;
    a.layout = primary;
    a.refreshHz = primaryHz;
    host::MonitorSetup b;
    b.rect = kLeft;
    b.layout = left;
    b.refreshHz = leftHz;
    return {a, b};
}

}  // namespace transtest
