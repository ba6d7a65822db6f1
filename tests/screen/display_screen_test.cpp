// The display stack under the SDL back end on a virtual X server: a pattern
// written through the LockList and ClipSegments of a window that another
// window partly covers, on DirectDraw and on GDI, lands in the framebuffer on
// exactly the visible part of the window, and the X screen shows the framebuffer.
#include <gtest/gtest.h>

#include <string>

#include "display/devices/display_context.h"
#include "display/display_pattern.h"
#include "host/desktop/desktop.h"
#include "host/start.h"
#include "screen/screen_support.h"

namespace {

constexpr RECT kWindow{120, 90, 360, 250};
constexpr RECT kCover{200, 130, 260, 170};

struct Outcome {
    std::string ddraw = "not run", gdi = "not run";
};
Outcome gOutcome;

bool Inside(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The cover is topmost and the window is not, so that activating the window
// (the window manager may) never lifts it over the cover.
HWND Popup(const RECT& r, HINSTANCE instance, DWORD exStyle) {
    return CreateWindowExA(exStyle, "displayScreen", "", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, 0, 0, instance, nullptr);
}

// The framebuffer holds the pattern on the visible part of the window and
// what it held before under the cover; the X screen shows the framebuffer.
std::string Check(const std::vector<COLORREF>& coverBefore) {
    std::size_t i = 0;
    for (LONG y = kWindow.top; y < kWindow.bottom; ++y)
        for (LONG x = kWindow.left; x < kWindow.right; ++x) {
            const host::Monitor* m = host::MonitorAtPoint(x, y);
            const COLORREF held = host::ReadScreenPixel(x, y);
            const COLORREF want = Inside(kCover, x, y) ? coverBefore[i++] : disptest::Stored(m, disptest::Pattern(x, y));
            if (held != want) return "framebuffer at " + std::to_string(x) + "," + std::to_string(y);
        }
    // The screen shows the framebuffer some refreshes later.
    std::string difference = "never compared";
    screentest::PumpUntil([&] {
        screentest::XwdImage image;
        difference = screentest::ReadXwd({}, image);
        for (LONG y = kWindow.top; difference.empty() && y < kWindow.bottom; ++y)
            for (LONG x = kWindow.left; x < kWindow.right; ++x)
                if (image.At(std::uint32_t(x), std::uint32_t(y)) != host::ReadScreenPixel(x, y)) {
                    difference = "X screen at " + std::to_string(x) + "," + std::to_string(y);
                    break;
                }
        return difference.empty();
    });
    return difference;
}

std::string DrawOnce(HWND window, std::int32_t forceGdi) {
    std::vector<COLORREF> coverBefore;
    for (LONG y = kWindow.top; y < kWindow.bottom; ++y)
        for (LONG x = kWindow.left; x < kWindow.right; ++x)
            if (Inside(kCover, x, y)) coverBefore.push_back(host::ReadScreenPixel(x, y));
    const DisplayOps* ops = DispGetOps();
    DisplayContext context;
    if (!ops->CreateContext(&context, window, forceGdi)) return "no context";
    if (context.ddrawInUse == forceGdi) return "wrong back end";
    LockList list;
    list.count = 1;
    list.entries[0].key = context.ddrawInUse ? context.monitors[0].key : 0;
    ops->SelectMonitors(&context, 1, &list.entries[0].key);
    ops->SetViewport(&context, 0, 0, context.clientWidth, context.clientHeight);
    std::string result = "lock failed";
    if (ops->Lock(&context, &list)) {
        disptest::WritePattern(ops, &context, &list);
        ops->Present(&context, &list);
        result = Check(coverBefore);
    }
    DispDestroyContext(&context);
    return result;
}

int DisplayWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "displayScreen";
    RegisterClassA(&wc);
    const HWND window = Popup(kWindow, instance, 0);
    const HWND cover = Popup(kCover, instance, WS_EX_TOPMOST);
    if (!window || !cover) return 1;
    gOutcome.ddraw = DrawOnce(window, 0);
    gOutcome.gdi = DrawOnce(window, 1);
    DestroyWindow(cover);
    DestroyWindow(window);
    return 7;
}

TEST(SdlDisplay, WritesThroughTheDisplayStackReachTheScreen) {
    ASSERT_TRUE(support::HaveTool("xwd")) << "xwd (x11-apps) is needed";
    ASSERT_STREQ(host::ChooseBackEnd().name, "sdl") << "no X display";
    char name[] = "screen_display_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, DisplayWinMain), 7);
    EXPECT_EQ(gOutcome.ddraw, "");
    EXPECT_EQ(gOutcome.gdi, "");
}

}  // namespace
