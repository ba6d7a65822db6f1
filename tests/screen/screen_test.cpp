// The SDL back end on a virtual X server: what GDI and a DirectDraw lock put
// into the framebuffers is what the X screen shows, and X input arrives as the
// program's messages with the right codes and client coordinates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/time.h"
#include "host/sdl/screen.h"
#include "support/support.h"

namespace {

constexpr RECT kWindow{100, 80, 340, 240};

struct Outcome {
    bool created = false;
    bool drew = false;
    HRESULT ddResult = 0;
    std::string screenDifference = "never compared";
    bool gotKey = false;
    UINT keyCode = 0;
    bool gotClick = false;
    POINT clickAt{};
};
Outcome gOutcome;

LRESULT TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) {
        gOutcome.gotKey = true;
        gOutcome.keyCode = UINT(wParam);
    } else if (message == WM_LBUTTONDOWN) {
        gOutcome.gotClick = true;
        gOutcome.clickAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void Pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (LONG(GetTickCount() - end) < 0) {
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

std::uint32_t Be32(const std::string& s, std::size_t at) {
    return std::uint32_t(BYTE(s[at])) << 24 | std::uint32_t(BYTE(s[at + 1])) << 16 |
           std::uint32_t(BYTE(s[at + 2])) << 8 | std::uint32_t(BYTE(s[at + 3]));
}

// Reads the X root window with xwd and compares the window's rectangle with
// the virtual desktop's framebuffer; empty when every pixel agrees.
std::string CompareScreen() {
    support::ToolRun run = support::RunTool({"xwd", "-root", "-silent"});
    if (run.exitCode != 0) return "xwd failed: " + run.err;
    const std::string& x = run.out;
    if (x.size() < 100) return "short xwd output";
    const std::uint32_t headerSize = Be32(x, 0), width = Be32(x, 16), height = Be32(x, 20);
    const std::uint32_t byteOrder = Be32(x, 28), bitsPerPixel = Be32(x, 44);
    const std::uint32_t bytesPerLine = Be32(x, 48), colours = Be32(x, 72);
    if ((bitsPerPixel != 32 && bitsPerPixel != 24) || byteOrder != 0)
        return "unexpected xwd pixel format: " + std::to_string(bitsPerPixel) + " bits";
    const std::size_t step = bitsPerPixel / 8;
    const std::size_t pixels = headerSize + std::size_t(colours) * 12;
    if (x.size() < pixels + std::size_t(bytesPerLine) * height) return "truncated xwd output";
    for (LONG y = kWindow.top; y < kWindow.bottom; ++y) {
        for (LONG px = kWindow.left; px < kWindow.right; ++px) {
            if (std::uint32_t(px) >= width || std::uint32_t(y) >= height) return "window off screen";
            const char* p = x.data() + pixels + std::size_t(y) * bytesPerLine + std::size_t(px) * step;
            const COLORREF shown = RGB(BYTE(p[2]), BYTE(p[1]), BYTE(p[0]));
            const COLORREF expected = host::ReadScreenPixel(px, y);
            if (shown != expected) {
                return "pixel " + std::to_string(px) + "," + std::to_string(y) + " shows " +
                       std::to_string(shown) + ", framebuffer holds " + std::to_string(expected);
            }
        }
    }
    return {};
}

void Draw(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
    FillRect(dc, &client, red);
    DeleteObject(red);

    // A 64 x 32 gradient as a bottom-up 24-bit DIB.
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = 32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    std::vector<BYTE> bits(64 * 3 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE* p = &bits[std::size_t(y * 64 + x) * 3];
            p[0] = BYTE(x * 4);
            p[1] = BYTE(y * 8);
            p[2] = BYTE(255 - x * 2);
        }
    SetDIBitsToDevice(dc, 10, 10, 64, 32, 0, 0, 0, 32, bits.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(hwnd, dc);

    // A green block written straight into the primary surface.
    IDirectDraw* dd = nullptr;
    gOutcome.ddResult = DirectDrawCreate(nullptr, &dd, nullptr);
    if (gOutcome.ddResult != DD_OK) return;
    dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL);
    DDSURFACEDESC desc{};
    desc.dwSize = kDdSurfaceDescSize;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    gOutcome.ddResult = dd->CreateSurface(&desc, &primary, nullptr);
    if (gOutcome.ddResult == DD_OK) {
        DDSURFACEDESC locked{};
        locked.dwSize = kDdSurfaceDescSize;
        gOutcome.ddResult = primary->Lock(nullptr, &locked, DDLOCK_WAIT, 0);
        if (gOutcome.ddResult == DD_OK) {
            auto* base = static_cast<BYTE*>(locked.lpSurface);
            for (LONG y = kWindow.top + 100; y < kWindow.top + 130; ++y)
                for (LONG x = kWindow.left + 150; x < kWindow.left + 190; ++x) {
                    BYTE* p = base + std::size_t(y) * std::size_t(locked.lPitch) + std::size_t(x) * 4;
                    p[0] = 20, p[1] = 220, p[2] = 60, p[3] = 0;
                }
            primary->Unlock(nullptr);
            gOutcome.drew = true;
        }
        primary->Release();
    }
    dd->Release();
}

int TestWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestProc;
    wc.hInstance = instance;
    wc.lpszClassName = "screenTest";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "screenTest", "screen test", WS_POPUP | WS_VISIBLE,
                                kWindow.left, kWindow.top, kWindow.right - kWindow.left,
                                kWindow.bottom - kWindow.top, 0, 0, instance, nullptr);
    if (!hwnd) return 1;
    gOutcome.created = true;
    Pump(50);
    Draw(hwnd);

    // Presenting runs at the display's refresh on the main thread: give it
    // a few frames, and more on a slow machine.
    for (int attempt = 0; attempt < 40 && !gOutcome.screenDifference.empty(); ++attempt) {
        Pump(100);
        gOutcome.screenDifference = CompareScreen();
    }

    support::RunTool({"xdotool", "mousemove", std::to_string(kWindow.left + 50),
                      std::to_string(kWindow.top + 40), "click", "1"});
    support::RunTool({"xdotool", "key", "a"});
    for (int i = 0; i < 100 && !(gOutcome.gotKey && gOutcome.gotClick); ++i) Pump(50);

    DestroyWindow(hwnd);
    UnregisterClassA("screenTest", instance);
    return 7;
}

TEST(SdlScreen, ShowsTheFramebufferAndDeliversInput) {
    ASSERT_TRUE(support::HaveTool("xwd")) << "xwd (x11-apps) is needed";
    ASSERT_TRUE(support::HaveTool("xdotool")) << "xdotool is needed";
    ASSERT_EQ(host::ChooseBackEnd(), host::BackEndKind::Sdl) << "no X display";
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, TestWinMain), 7);
    EXPECT_TRUE(gOutcome.created);
    EXPECT_TRUE(gOutcome.drew) << "DirectDraw result " << std::hex << gOutcome.ddResult;
    EXPECT_EQ(gOutcome.screenDifference, "");
    EXPECT_TRUE(gOutcome.gotKey);
    EXPECT_EQ(gOutcome.keyCode, UINT('A'));
    EXPECT_TRUE(gOutcome.gotClick);
    EXPECT_EQ(gOutcome.clickAt, (POINT{50, 40}));
}

}  // namespace
