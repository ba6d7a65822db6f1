// Start-up, the message loop and shut-down.
#include "player/win_main.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "codec/jpg_glue_decode.h"
#include "display/devices/ddraw_state.h"
#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/time.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "platform/util.h"
#include "player/launch_state.h"
#include "player/show_set.h"
#include "player/viewer.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "script/script_loader.h"
#include "transitions/base/registry.h"
#include "transitions/catalogue/engine_api.h"
#include "ui/bitmap_type.h"
#include "ui/ctl_button.h"
#include "ui/ctl_window.h"
#include "ui/thumb_area.h"
#include "ui/ui_statements.h"
#include "ui/window_statements.h"

namespace {

// Housekeeping (scroll bars, detached objects) runs at most this often while
// messages arrive.
constexpr DWORD kHousekeepingMs = 250;

// The main window's client size when no show gives one and the scripts did
// not size it.
constexpr std::int32_t kUnsizedWidth = 640, kUnsizedHeight = 480;

BOOL FindVisibleWindow(HWND hwnd, LPARAM found) {
    if (hwnd == Launch.splashWindow || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

// Start-up ended with nothing for the user: no show or intro could be read
// and the scripts made no visible window (a preview draws its own child).
bool NothingToShow() {
    if (SetSettingsRead || CurrentShow || Launch.windowArg != 0 || Launch.configureMode) return false;
    bool found = false;
    EnumWindows(&FindVisibleWindow, LPARAM(&found));
    return !found;
}

// Says so in a box and on the standard error stream.
void TellNothingToShow() {
    const std::string text = "Nothing to show: no show, intro or script window in " + Launch.dataDir;
    std::fprintf(stderr, "kalidor: %s\n", text.c_str());
    MessageBoxA(0, text.c_str(), "kalidor", MB_OK | MB_ICONERROR);
}

HWND MakeSplash() {
    const int width = 300, height = 60;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const bool visible = !Launch.saverMode && !Launch.passwordMode;
    const HWND splash = CreateWindowExA(0, "button", "Initializing...", WS_POPUP | WS_THICKFRAME | (visible ? WS_VISIBLE : 0),
                                        left, top, width, height, 0, 0, Launch.instance, nullptr);
    if (splash != 0 && visible) {
        // Drawn without a focus mark.
        SendMessageA(splash, WM_KILLFOCUS, 0, 0);
        UpdateWindow(splash);
    }
    return splash;
}

void SetSplashText(const char* text) {
    if (Launch.splashWindow == 0) return;
    SetWindowTextA(Launch.splashWindow, text);
    UpdateWindow(Launch.splashWindow);
}

void CreateScreenSizeObjects() {
    ObjCreate("string", "screen_width", ScriptFormatLong(GetSystemMetrics(SM_CXSCREEN)));
    ObjCreate("string", "screen_height", ScriptFormatLong(GetSystemMetrics(SM_CYSCREEN)));
}

void RunMessageLoop() {
    DWORD housekeeping = GetTickCount() - 1000;
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (GetTickCount() - housekeeping >= kHousekeepingMs) {
                ThumbUpdateScrollBars(nullptr);
                ObjCollect();
                housekeeping = GetTickCount();
            }
        }
        if (!Launch.firstIdleDone) {
            if (!ThumbRolls().empty()) ThumbReadFiles(ThumbRolls().front().c_str());
            ScriptCall("postInit");
            Launch.firstIdleDone = 1;
            continue;  // postInit may have posted messages
        }
        WaitMessage();
    }
}

bool HiddenCursor() { return Launch.saverMode && Launch.windowArg == 0; }

// Shut-down from the step the start reached: 2 after the set was loaded, 3
// after the window types were registered, 4 after the codec failed.
void ShutDown(int from) {
    if (from <= 1 && HiddenCursor()) ShowCursor(TRUE);
    if (from <= 2) ShowUnloadSet();
    if (from <= 3) {
        ViewUnregister();
        ThumbUnregister();
        CtlUnregisterButton();
        CtlUnregisterStatic();
        JpgShutdown();
    }
    BitShutdown();
    ScriptFreeAll();
    ObjShutdown();
    PalShutdown();
    ShowStopEngine();
    FileInit(1);
    if (Launch.splashWindow != 0) DestroyWindow(Launch.splashWindow);
    Launch.splashWindow = 0;
    if (Launch.propertyAtom != 0) GlobalDeleteAtom(Launch.propertyAtom);
    Launch.propertyAtom = 0;
    MemShutdown();
}

}  // namespace

void ShowStartEngine() {
    const EngineApi* api = EngInitApi();
    if (api->BuildCatalogue != nullptr) api->BuildCatalogue();
}

void ShowStopEngine() {
    const EngineApi* api = EngInitApi();
    if (api->FreeRegistry != nullptr) api->FreeRegistry(TransRegistry());
}

void ShowSizeMainWindow() {
    if (Launch.saverMode) return;
    const HWND window = HWND(reinterpret_cast<std::uintptr_t>(ObjGet("mainWindow", KwHwnd)));
    if (window == 0 || !IsWindow(window)) return;
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // Without show 0 no show gives the size: the window keeps the one the
    // scripts gave it, and one they left as it was made gets a usual size.
    const bool madeSize = outer.right - outer.left == CtlNewWindowSize && outer.bottom - outer.top == CtlNewWindowSize;
    if (!SetSettingsRead && !madeSize) return;
    const std::int32_t wantedWidth = SetSettingsRead ? std::max(MainWindowWidth, 10) : kUnsizedWidth;
    const std::int32_t wantedHeight = SetSettingsRead ? std::max(MainWindowHeight, 10) : kUnsizedHeight;
    const std::int32_t frameWidth = (outer.right - outer.left) - client.right;
    const std::int32_t frameHeight = (outer.bottom - outer.top) - client.bottom;
    const std::int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    std::int32_t width = wantedWidth + frameWidth;
    std::int32_t height = wantedHeight + frameHeight;
    if (width > screenWidth || height > screenHeight) {
        const std::int32_t w = width - frameWidth, h = height - frameHeight;
        const std::int32_t boxWidth = screenWidth - frameWidth, boxHeight = screenHeight - frameHeight;
        width = UtilFitSize(w, h, boxWidth, boxHeight, 0) + frameWidth;
        height = UtilFitSize(w, h, boxWidth, boxHeight, 1) + frameHeight;
    }
    SetWindowPos(window, 0, (screenWidth - width) / 2, (screenHeight - height) / 2, width, height,
                 SWP_NOACTIVATE | SWP_NOZORDER);
    if (MaximizeMain) SendMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    UpdateWindow(window);
}

int WinMain(HINSTANCE instance, HINSTANCE, char* commandLine, int) {
    Launch.propertyAtom = GlobalAddAtomA("mini");
    Launch.instance = instance;
    if (!LaunchReadCommandLine(commandLine)) return 0;
    Launch.splashWindow = MakeSplash();
    FileInit(0);
    DDrawInitClients();
    ShowStartEngine();
    PalInit();
    ObjRegisterStringType();
    ScriptLoadAll(Launch.dataFilePath.c_str());
    BitInit();
    UiRegisterBitmapType();
    if (JpgInit() != 0) {
        ShutDown(4);
        return 0;
    }
    UiRegisterStatements();
    // The window types with their statements ("window", "static", "button",
    // "thumbArea" and the roll statements).
    UiRegisterWindowTypes();
    UiRegisterThumbArea();
    ViewRegister();
    SetSplashText("Buffering Audio...");
    if (ShowLoadSet() != 0) {
        ShutDown(3);
        return 0;
    }
    CreateScreenSizeObjects();
    ScriptCall("init");
    ShowSizeMainWindow();
    if (Launch.splashWindow != 0) ShowWindow(Launch.splashWindow, SW_HIDE);
    if (HiddenCursor()) ShowCursor(FALSE);
    if (NothingToShow()) {
        TellNothingToShow();
        ShutDown(1);
        return 1;
    }
    RunMessageLoop();
    ShutDown(1);
    return 0;
}
