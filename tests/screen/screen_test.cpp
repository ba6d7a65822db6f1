// The SDL back end on a virtual X server: what GDI and a DirectDraw lock put
// into the framebuffers is what the X screen shows, and X input arrives as the
// program's messages with the right codes and client coordinates.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/time.h"
#include "host/kernel/clock.h"
#include "host/sdl/save_dialog.h"
#include "host/sdl/sdl.h"
#include "host/start.h"
#include "show_builder.h"
#include "support/child_entry.h"
#include "support/support.h"
#include "screen/screen_support.h"

// X11's headers come last: they define names such as None and Bool.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace {

using screentest::Pump;
using screentest::PumpUntil;
using screentest::ReadXwd;
using screentest::RunBounded;
using screentest::XwdImage;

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
    int clickTool = -1, keyTool = -1;  // xdotool's exit codes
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

// Reads the X root window with xwd and compares the window's rectangle with
// the virtual desktop's framebuffer; empty when every pixel agrees.
std::string CompareScreen() {
    XwdImage image;
    if (std::string failure = ReadXwd({}, image); !failure.empty()) return failure;
    for (LONG y = kWindow.top; y < kWindow.bottom; ++y) {
        for (LONG px = kWindow.left; px < kWindow.right; ++px) {
            if (std::uint32_t(px) >= image.width || std::uint32_t(y) >= image.height) return "window off screen";
            const COLORREF shown = image.At(std::uint32_t(px), std::uint32_t(y));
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

// A visible, topmost pop-up window of a class of its own.
HWND TopmostPopup(HINSTANCE instance, const char* className, WNDPROC proc, const RECT& r, const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(WS_EX_TOPMOST, className, title, WS_POPUP | WS_VISIBLE, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, 0, 0, instance, nullptr);
}

int TestWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    HWND hwnd = TopmostPopup(instance, "screenTest", TestProc, kWindow, "screen test");
    if (!hwnd) return 1;
    gOutcome.created = true;
    Draw(hwnd);

    // Presenting runs at the display's refresh on the main thread: the
    // screen shows the drawing some refreshes later.
    PumpUntil([] { return (gOutcome.screenDifference = CompareScreen()).empty(); });

    gOutcome.clickTool = RunBounded({"xdotool", "mousemove", std::to_string(kWindow.left + 50),
                                     std::to_string(kWindow.top + 40), "click", "1"}).exitCode;
    gOutcome.keyTool = RunBounded({"xdotool", "key", "a"}).exitCode;
    PumpUntil([] { return gOutcome.gotKey && gOutcome.gotClick; });

    DestroyWindow(hwnd);
    UnregisterClassA("screenTest", instance);
    return 7;
}

TEST(SdlScreen, ShowsTheFramebufferAndDeliversInput) {
    ASSERT_TRUE(support::HaveTool("xwd")) << "xwd (x11-apps) is needed";
    ASSERT_TRUE(support::HaveTool("xdotool")) << "xdotool is needed";
    ASSERT_STREQ(host::ChooseBackEnd().name, "sdl") << "no X display";
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, TestWinMain), 7);
    EXPECT_TRUE(gOutcome.created);
    EXPECT_TRUE(gOutcome.drew) << "DirectDraw result " << std::hex << gOutcome.ddResult;
    EXPECT_EQ(gOutcome.screenDifference, "") << "the screen never showed the drawing";
    EXPECT_EQ(gOutcome.clickTool, 0);
    EXPECT_EQ(gOutcome.keyTool, 0);
    EXPECT_TRUE(gOutcome.gotKey) << "the key never arrived";
    EXPECT_EQ(gOutcome.keyCode, UINT('A'));
    EXPECT_TRUE(gOutcome.gotClick) << "the click never arrived";
    EXPECT_EQ(gOutcome.clickAt, (POINT{50, 40}));
}

// A preview inside a window of another program: the X window id becomes the
// parent of the program's child window, whose drawing shows in that window.
std::string gPreviewWindow;   // the X window id, decimal
COLORREF gPreviewShows = 0;   // the colour at the middle of that window
bool gPreviewParentFound = false;

int PreviewWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    const HWND parent = host::OpenPreviewParent(std::uint32_t(std::stoul(gPreviewWindow)));
    if (!parent) return 1;
    gPreviewParentFound = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "previewTest";
    RegisterClassA(&wc);
    RECT area;
    GetClientRect(parent, &area);
    HWND child = CreateWindowExA(0, "previewTest", "", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                                 area.bottom, parent, 0, instance, nullptr);
    if (!child) return 2;
    HDC dc = GetDC(child);
    HBRUSH blue = CreateSolidBrush(RGB(10, 40, 230));
    FillRect(dc, &area, blue);
    DeleteObject(blue);
    ReleaseDC(child, dc);
    PumpUntil([] {
        XwdImage image;
        if (ReadXwd(gPreviewWindow, image).empty() && image.width && image.height)
            gPreviewShows = image.At(image.width / 2, image.height / 2);
        return gPreviewShows == RGB(10, 40, 230);
    });
    DestroyWindow(child);
    return 0;
}

// Run as a child process by the preview and cover tests: a bare X window of
// another program, whose id goes into the file the environment names.
int BareWindowMain() {
    const char* idFile = std::getenv("KALIDOR_TEST_XID_FILE");
    if (!idFile || SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
    SDL_Window* window = SDL_CreateWindow("preview parent", 500, 300, 300, 200, SDL_WINDOW_BORDERLESS);
    if (!window) return 4;
    // Filled once, so that it hides what lies under it.
    if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 20, 20, 60));
        SDL_UpdateWindowSurface(window);
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return 5;
    support::WriteFileText(std::string(idFile) + ".part", std::to_string(info.info.x11.window));
    std::filesystem::rename(std::string(idFile) + ".part", idFile);
    for (;;) {
        SDL_Event e;
        SDL_WaitEventTimeout(&e, 100);
    }
}
const support::ChildEntry kBareWindow("bare-window", &BareWindowMain);

// Starts the bare window of another program; its X window id (decimal), or
// empty when it made none, and the child's process id in `pid`.
std::string StartBareWindow(const support::TempDir& dir, pid_t& pid) {
    const std::string idFile = (dir / "xid").string();
    std::vector<std::string> words = support::ChildCommand("bare-window");
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("KALIDOR_TEST_XID_FILE=" + idFile);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return {};
    // The child writes the file once its window exists (bounded as the
    // program's own waits are).
    for (DWORD waited = 0; waited < screentest::kStateBoundMs && !std::filesystem::exists(idFile); waited += 10)
        usleep(10000);
    return std::filesystem::exists(idFile) ? support::ReadFileText(idFile) : std::string();
}

void StopBareWindow(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(SdlScreen, PreviewDrawsIntoAWindowOfAnotherProgram) {
    support::TempDir dir;
    pid_t pid = 0;
    const std::string id = StartBareWindow(dir, pid);
    gPreviewWindow = id;
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    const int result = id.empty() ? -1 : host::RunProgram(1, argv, PreviewWinMain);
    StopBareWindow(pid);
    ASSERT_FALSE(id.empty()) << "the child made no window";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(gPreviewParentFound);
    EXPECT_EQ(gPreviewShows, RGB(10, 40, 230)) << "the other program's window never showed the drawing";
}

// A still window, drawn once, is on the screen when it first appears, after
// another program's window covered it and went away, and after it was hidden
// and shown again: the screen presents it again each time X lost what it
// showed. Each step waits for the screen to show it (the present observer,
// the X screen read back), never for a time.
constexpr RECT kStill{550, 350, 650, 430};  // inside the bare window (500, 300, 300 x 200)
constexpr COLORREF kStillColour = RGB(240, 180, 20);
std::mutex gStillMutex;
HWND gStillWindow = 0;
int gStillPresents = 0;

void CountStillPresents(HWND hwnd, const BYTE*, LONG, LONG, host::ClockNs) {
    std::lock_guard lock(gStillMutex);
    if (hwnd == gStillWindow) ++gStillPresents;
}

int StillPresents() {
    std::lock_guard lock(gStillMutex);
    return gStillPresents;
}

// The colour X shows at the middle of the still window.
COLORREF StillShows() {
    XwdImage image;
    if (!ReadXwd({}, image).empty()) return CLR_INVALID;
    return image.At(std::uint32_t(kStill.left + kStill.right) / 2, std::uint32_t(kStill.top + kStill.bottom) / 2);
}

// Dispatches until the screen presented the window more than `presents`
// times and X shows `shown` (or anything else, when `other`); false when it
// does not come.
bool WaitForScreen(int presents, COLORREF shown, bool other = false) {
    return PumpUntil([&] { return StillPresents() > presents && (StillShows() == shown) != other; });
}

struct StillSeen {
    bool first = false, covered = false, uncovered = false, shownAgain = false;
};
StillSeen gStill;
std::string gStillFolder;

int StillWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    gStillWindow = TopmostPopup(instance, "stillTest", DefWindowProcA, kStill, "");
    if (!gStillWindow) return 1;
    const HDC dc = GetDC(gStillWindow);
    const HBRUSH brush = CreateSolidBrush(kStillColour);
    const RECT all{0, 0, kStill.right - kStill.left, kStill.bottom - kStill.top};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(gStillWindow, dc);
    gStill.first = WaitForScreen(0, kStillColour);

    support::TempDir dir;
    pid_t pid = 0;
    gStill.covered = !StartBareWindow(dir, pid).empty() && WaitForScreen(0, kStillColour, true);
    const int beforeUncover = StillPresents();
    StopBareWindow(pid);
    gStill.uncovered = gStill.covered && WaitForScreen(beforeUncover, kStillColour);

    ShowWindow(gStillWindow, SW_HIDE);
    PumpUntil([] { return StillShows() != kStillColour; });
    const int beforeShow = StillPresents();
    ShowWindow(gStillWindow, SW_SHOWNOACTIVATE);
    gStill.shownAgain = WaitForScreen(beforeShow, kStillColour);
    DestroyWindow(gStillWindow);
    UnregisterClassA("stillTest", instance);
    return 0;
}

TEST(SdlScreen, AStillWindowIsPresentedWhenShownAndWhenUncovered) {
    ASSERT_TRUE(support::HaveTool("xwd")) << "xwd (x11-apps) is needed";
    host::sdl::SetPresentObserver(&CountStillPresents);
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, StillWinMain), 0);
    host::sdl::SetPresentObserver(nullptr);
    EXPECT_TRUE(gStill.first) << "not shown when it appeared";
    EXPECT_TRUE(gStill.covered) << "the other program's window did not cover it";
    EXPECT_TRUE(gStill.uncovered) << "not presented again when uncovered";
    EXPECT_TRUE(gStill.shownAgain) << "not presented again when shown again";
}

// A message box on the screen: the user answers it (here xdotool presses
// Return, the default button) while the program's thread timers keep running.
// The box is the X toolkit's xmessage, a program of its own.
int gBoxAnswer = 0;
int gBoxTicks = 0;
int gBoxFound = -1, gBoxKey = -1;  // xdotool's exit codes

void CountTick(HWND, UINT, UINT_PTR, DWORD) { ++gBoxTicks; }

int BoxWinMain(HINSTANCE, HINSTANCE, char*, int) {
    const UINT_PTR timer = SetTimer(0, 0, 50, CountTick);
    std::thread user([] {
        gBoxFound = RunBounded({"xdotool", "search", "--sync", "--name", "kalidor box", "windowfocus", "--sync"})
                        .exitCode;
        gBoxKey = RunBounded({"xdotool", "key", "Return"}).exitCode;
    });
    gBoxAnswer = MessageBoxA(0, "Save the picture?", "kalidor box", MB_YESNOCANCEL | MB_DEFBUTTON2);
    user.join();
    KillTimer(0, timer);
    return 0;
}

TEST(SdlScreen, MessageBoxWaitsForTheUserWhileTimersRun) {
    ASSERT_TRUE(support::HaveTool("xmessage")) << "xmessage (x11-utils) is needed";
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, BoxWinMain), 0);
    EXPECT_EQ(gBoxFound, 0) << "the box never appeared, or never took the focus";
    EXPECT_EQ(gBoxKey, 0);
    EXPECT_EQ(gBoxAnswer, IDNO);  // the second button is the default; closing gives Cancel
    EXPECT_GT(gBoxTicks, 0);
}

// The save dialog on the screen: a stand-in chooser program made here
// records its arguments, waits until the program's thread timer has ticked
// (the program keeps running while the dialog is open) and answers a path,
// which GetSaveFileNameA hands back with its name and extension offsets.
struct SaveDialogSeen {
    BOOL result = FALSE;
    std::string file;
    WORD nameAt = 0, extensionAt = 0;
    int ticks = 0;
};
SaveDialogSeen gSave;
std::string gSaveFolder;

void SaveTick(HWND, UINT, UINT_PTR, DWORD) {
    if (gSave.ticks++ == 0) support::WriteFileText(gSaveFolder + "ticked", "");
}

int SaveWinMain(HINSTANCE, HINSTANCE, char*, int) {
    const UINT_PTR timer = SetTimer(0, 0, 50, SaveTick);
    char file[260] = "old\\pic.jpg";
    OPENFILENAMEA ofn;
    ofn.lpstrFilter = "JPEG Files\0*.jpg\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    gSave.result = GetSaveFileNameA(&ofn);
    gSave.file = file;
    gSave.nameAt = ofn.nFileOffset;
    gSave.extensionAt = ofn.nFileExtension;
    KillTimer(0, timer);
    return 0;
}

TEST(SdlScreen, SaveDialogAsksTheChooserProgramWhileTimersRun) {
    support::TempDir dir;
    gSaveFolder = dir.prefix();
    std::filesystem::create_directories(dir / "old");
    const std::string program = dir.prefix() + "chooser";
    support::WriteFileText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\n"
                                    "while [ ! -f \"$(dirname \"$0\")/ticked\" ]; do sleep 0.01; done\n"
                                    "printf '%s\\n' \"$(dirname \"$0\")/new.jpg\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    host::SetSaveDialogProgram(program);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, SaveWinMain), 0);
    std::filesystem::current_path(before);
    host::SetSaveDialogProgram("");
    EXPECT_EQ(support::ReadFileText(program + ".argv"),
              "--file-selection\n--save\n--confirm-overwrite\n--title=Save As\n--filename=" + dir.prefix() +
                  "old/pic.jpg\n--file-filter=JPEG Files | *.jpg\n");
    EXPECT_TRUE(gSave.result);
    EXPECT_EQ(gSave.file, dir.prefix() + "new.jpg");
    EXPECT_EQ(gSave.nameAt, dir.prefix().size());
    EXPECT_EQ(gSave.extensionAt, dir.prefix().size() + 4);
    EXPECT_GT(gSave.ticks, 0);
}

// A captioned, sizable window moved and resized by the user (xdotool standing
// in for the window manager): the program's window follows, its client area
// where the SDL window shows it.
RECT gMovedClient{};
int gSizeMessages = 0;
int gMoveTool = -1;  // xdotool's exit code

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) ++gSizeMessages;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int FrameWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = instance;
    wc.lpszClassName = "frameTest";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "frameTest", "kalidor frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50,
                                320, 240, 0, 0, instance, nullptr);
    if (!hwnd) return 1;
    const int sizesBefore = gSizeMessages;
    // The user's move and resize; whether the program follows is the state
    // waited for below, not xdotool's own wait for the window to move.
    const support::ToolRun found = RunBounded({"xdotool", "search", "--sync", "--name", "kalidor frame"});
    const std::string id = found.out.substr(0, found.out.find('\n'));
    gMoveTool = found.exitCode;
    if (gMoveTool == 0) gMoveTool = RunBounded({"xdotool", "windowmove", id, "200", "150"}).exitCode;
    if (gMoveTool == 0) gMoveTool = RunBounded({"xdotool", "windowsize", id, "300", "200"}).exitCode;
    PumpUntil([&] {
        RECT client;
        GetClientRect(hwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        gMovedClient = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        return gMovedClient == (RECT{200, 150, 500, 350});
    });
    // The move is made on another thread, whose WM_SIZE reaches this one's
    // queue a moment after the new rectangle is in place.
    PumpUntil([&] { return gSizeMessages > sizesBefore; });
    gSizeMessages -= sizesBefore;
    DestroyWindow(hwnd);
    UnregisterClassA("frameTest", instance);
    return 0;
}

TEST(SdlScreen, UserMovesAndResizesReachTheWindow) {
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, FrameWinMain), 0);
    EXPECT_EQ(gMoveTool, 0) << "xdotool found no window to move, or could not move it";
    EXPECT_EQ(gMovedClient, (RECT{200, 150, 500, 350})) << "the window never reached the place given";
    EXPECT_GT(gSizeMessages, 0) << "no WM_SIZE arrived";
}

// A program drawing one frame per vertical blank inside a DirectDraw lock
// (lock, wait for the blank, draw, unlock), 180 frames, its frame number in
// the window's first pixel; the screen counts what it presents. No frame is
// presented twice or out of order, the last one is presented, and a frame is
// lost only when the screen came late on a loaded machine: a read of the
// screen that stood in line before the program finished a frame always
// presents that frame (no lock goes before a waiting read), however slow the
// machine. How many frames a second keep up is the pacing benchmark's figure.
struct Presented {
    std::uint32_t frame;
    std::int64_t readStart;
};
std::mutex gPresentedMutex;
std::vector<Presented> gPresented;
HWND gCountedWindow = 0;
std::vector<std::int64_t> gFinished;  // when the program unlocked each frame
constexpr std::uint32_t kCountedFrames = 180;

void RecordPresent(HWND hwnd, const BYTE* pixels, LONG, LONG, host::ClockNs readStart) {
    if (hwnd != gCountedWindow) return;
    std::lock_guard lock(gPresentedMutex);
    gPresented.push_back({std::uint32_t(pixels[0] | pixels[1] << 8 | pixels[2] << 16), readStart});
}

int CountingWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    const RECT r{40, 40, 104, 104};
    gCountedWindow = TopmostPopup(instance, "countTest", DefWindowProcA, r, "");
    IDirectDraw* dd = nullptr;
    if (!gCountedWindow || DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK) return 1;
    DDSURFACEDESC desc{};
    desc.dwSize = kDdSurfaceDescSize;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    if (dd->CreateSurface(&desc, &primary, nullptr) != DD_OK) return 2;
    // Drawing starts once the screen shows the window.
    PumpUntil([] {
        std::lock_guard lock(gPresentedMutex);
        return !gPresented.empty();
    });
    while (gFinished.size() < kCountedFrames) {
        DDSURFACEDESC locked{};
        locked.dwSize = kDdSurfaceDescSize;
        if (primary->Lock(nullptr, &locked, DDLOCK_WAIT, 0) != DD_OK) return 3;
        dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0);
        const std::uint32_t frame = std::uint32_t(gFinished.size() + 1);
        BYTE* p = static_cast<BYTE*>(locked.lpSurface) + std::size_t(r.top) * std::size_t(locked.lPitch) +
                  std::size_t(r.left) * 4;
        p[0] = BYTE(frame), p[1] = BYTE(frame >> 8), p[2] = BYTE(frame >> 16);
        primary->Unlock(nullptr);
        gFinished.push_back(host::ClockNowNs());
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    PumpUntil([] {
        std::lock_guard lock(gPresentedMutex);
        return !gPresented.empty() && gPresented.back().frame == kCountedFrames;
    });
    primary->Release();
    dd->Release();
    DestroyWindow(gCountedWindow);
    UnregisterClassA("countTest", instance);
    return 0;
}

TEST(SdlScreen, EveryFrameDrawnPerRefreshIsPresentedOnce) {
    host::sdl::SetPresentObserver(&RecordPresent);
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, CountingWinMain), 0);
    host::sdl::SetPresentObserver(nullptr);

    const std::size_t drawn = gFinished.size();
    ASSERT_EQ(drawn, kCountedFrames);
    std::vector<std::uint32_t> shown;
    for (const Presented& p : gPresented)
        if (p.frame != 0) shown.push_back(p.frame);  // 0: before the first frame
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i], shown[i - 1]) << "frame " << shown[i] << " presented again or out of order";
    EXPECT_EQ(shown.back(), drawn) << "the last frame was not presented";
    std::size_t lost = 0;
    std::uint32_t before = 0;
    for (const Presented& p : gPresented) {
        // The frames between the one presented before and this one were
        // lost; the read that presented this one must have begun after they
        // were finished, or the next lock would have waited for it.
        if (p.frame == 0) continue;
        for (std::uint32_t f = before + 1; f < p.frame; ++f) {
            ++lost;
            EXPECT_GE(p.readStart, gFinished[f - 1]) << "frame " << f << " lost by a read that began in time";
        }
        before = p.frame;
    }
    std::printf("%zu frames drawn, %zu lost by reads that came late\n", drawn, lost);
}

}  // namespace

namespace {

// The cursor the screen shows, read on the main thread when a window's
// pixels were presented. Each step sets a cursor, then draws twice (its step
// number in red, then the same with green 1), each time waiting until the
// drawing was presented: the second is presented by a later round of the main
// loop than the one that took the cursor.
struct CursorSeen {
    int step;
    bool marked;  // the second drawing of the step
    SDL_Cursor* cursor;
    bool shown;
};
std::mutex gCursorMutex;
std::vector<CursorSeen> gCursorsSeen;
HWND gCursorWindow = 0;

void RecordCursor(HWND hwnd, const BYTE* pixels, LONG, LONG, host::ClockNs) {
    if (hwnd != gCursorWindow || pixels[2] == 0) return;
    std::lock_guard lock(gCursorMutex);
    gCursorsSeen.push_back(
        {pixels[2] - 1, pixels[1] == 1, SDL_GetCursor(), SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE});
}

// Fills the window with the step's colour and waits until it was presented.
bool DrawAndWait(int step, bool marked) {
    const HDC dc = GetDC(gCursorWindow);
    const HBRUSH brush = CreateSolidBrush(RGB(step + 1, marked ? 1 : 0, 0));
    const RECT all{0, 0, 64, 64};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(gCursorWindow, dc);
    return PumpUntil([&] {
        std::lock_guard lock(gCursorMutex);
        return !gCursorsSeen.empty() && gCursorsSeen.back().step == step && gCursorsSeen.back().marked == marked;
    });
}

int CursorWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    gCursorWindow = TopmostPopup(instance, "cursorTest", DefWindowProcA, RECT{40, 40, 104, 104}, "");
    if (!gCursorWindow) return 1;
    const HCURSOR steps[] = {LoadCursorA(0, IDC_HAND), LoadCursorA(instance, MAKEINTRESOURCEA(205)),
                             LoadCursorA(0, IDC_IBEAM), 0, LoadCursorA(0, IDC_ARROW)};
    for (int i = 0; i < int(std::size(steps)); ++i) {
        SetCursor(steps[i]);
        if (!DrawAndWait(i, false) || !DrawAndWait(i, true)) return 10 + i;  // never presented
    }
    DestroyWindow(gCursorWindow);
    UnregisterClassA("cursorTest", instance);
    return 0;
}

}  // namespace

// Each cursor the program sets is shown as a cursor of its own, and no
// cursor hides the pointer.
TEST(SdlScreen, TheCursorSetIsShown) {
    host::sdl::SetPresentObserver(&RecordCursor);
    char name[] = "screen_tests";
    char* argv[] = {name, nullptr};
    // 10 + a step: that step's drawing never reached the screen.
    EXPECT_EQ(host::RunProgram(1, argv, CursorWinMain), 0);
    host::sdl::SetPresentObserver(nullptr);
    std::vector<CursorSeen> last(5, CursorSeen{-1, false, nullptr, false});
    for (const CursorSeen& seen : gCursorsSeen)
        if (seen.marked && seen.step >= 0 && seen.step < 5) last[std::size_t(seen.step)] = seen;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(last[std::size_t(i)].step, i) << "step " << i << " never presented";
    for (int i : {0, 1, 2, 4}) {
        EXPECT_TRUE(last[std::size_t(i)].shown) << i;
        EXPECT_NE(last[std::size_t(i)].cursor, nullptr) << i;
    }
    EXPECT_FALSE(last[3].shown);
    EXPECT_NE(last[0].cursor, last[2].cursor);
    EXPECT_NE(last[2].cursor, last[4].cursor);
}

#ifdef KALIDOR_PROGRAM
// The program's screen-saver preview inside a window of another program:
// show 0 plays inside it, and the program ends with 0 once that window is
// gone (its program ended). Each step waits for what the screen shows or for
// the program to end, up to a limit.
TEST(SdlScreen, ProgramPreviewPlaysInAWindowOfAnotherProgramAndEndsWithIt) {
    support::TempDir dir;
    showbuilder::Show show;
    showbuilder::Slide slide;
    slide.background.colour = 0x3C78C8;  // red 200, green 120, blue 60
    slide.duration = 60000;
    show.slides.push_back(slide);
    showbuilder::SaveShow(dir.prefix(), 0, show);
    support::WriteFileText(dir / "preview.scr",
                           "begin init\n"
                           "window name=mainWindow text=Preview\n"
                           "bitmap name=blank width=4 height=3\n"
                           "viewer name=viewer parent=mainWindow source=blank\n"
                           "end\n"
                           "begin postInit\n"
                           "setViewer ssActive=1\n"
                           "end\n");
    pid_t parent = 0;
    const std::string id = StartBareWindow(dir, parent);
    ASSERT_FALSE(id.empty()) << "the child made no window";

    std::vector<std::string> words = {KALIDOR_PROGRAM, "-stub", dir.prefix() + "show.dat,\"/p " + id + "\""};
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::vector<std::string> env = {"KALIDOR_PROGRAM_PATH=" + dir.prefix() + "kalidor",
                                    "XDG_RUNTIME_DIR=" + dir.path().string()};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t program = 0;
    ASSERT_EQ(posix_spawn(&program, args[0], nullptr, nullptr, args.data(), envp.data()), 0);

    COLORREF shown = CLR_INVALID;
    // Both waits are for state (the colour shown, the program's end), with
    // the screen tests' common bound.
    for (DWORD waited = 0; waited < screentest::kStateBoundMs && shown != RGB(200, 120, 60); waited += 25) {
        XwdImage image;
        if (ReadXwd(id, image).empty() && image.width && image.height)
            shown = image.At(image.width / 2, image.height / 2);
        if (shown != RGB(200, 120, 60)) usleep(25000);
    }
    StopBareWindow(parent);
    int status = 0;
    pid_t ended = 0;
    for (DWORD waited = 0; waited < screentest::kStateBoundMs && ended == 0; waited += 25) {
        ended = waitpid(program, &status, WNOHANG);
        if (ended == 0) usleep(25000);
    }
    if (ended == 0) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    EXPECT_EQ(shown, RGB(200, 120, 60));
    EXPECT_NE(ended, 0) << "the program went on after its preview window went away";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // A number that names no X window ends the program at once, with 0.
    words.back() = dir.prefix() + "show.dat,\"/p 12345\"";
    args.assign({});
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&program, args[0], nullptr, nullptr, args.data(), envp.data()), 0);
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif  // KALIDOR_PROGRAM
