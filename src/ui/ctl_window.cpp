#include "ui/ctl_window.h"

#include <cstdlib>

#include "host/desktop/user.h"
#include "display/palette/palette.h"
#include "host/gdi/gdi.h"
#include "script/keywords.h"
#include "script/launch_values.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "ui/ui_window.h"

namespace {

constexpr char kWindowClass[] = "wnd";
constexpr DWORD kFrameStyles = WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;

// The client rectangle seen just before the last position change.
RECT gClientBefore{};

void DestroyRecord(CtlWindow* w, bool windowGoing) {
    ObjDetach(w);
    RemovePropA(w->window, kUiRecordProperty);
    if (!windowGoing) DestroyWindow(w->window);
    UiFreeText(w->size);
    UiFreeText(w->close);
    UiFreeRecord(w);
}

void SetStyle(HWND hwnd, DWORD add, DWORD remove) {
    const DWORD style = (DWORD(GetWindowLongA(hwnd, GWL_STYLE)) | add) & ~remove;
    SetWindowLongA(hwnd, GWL_STYLE, LONG(style));
    SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// One side of the virtual screen; the desktop's resolution when the system
// has no virtual-screen size.
int VirtualSize(int metric, int desktopCaps, int screenCaps) {
    const int size = GetSystemMetrics(metric);
    if (size > 0) return size;
    const HDC dc = GetDC(0);
    int caps = GetDeviceCaps(dc, desktopCaps);
    if (caps <= 0) caps = GetDeviceCaps(dc, screenCaps);
    ReleaseDC(0, dc);
    return caps;
}

// The client rectangle on the screen.
RECT ClientOnScreen(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    POINT corner{0, 0};
    ClientToScreen(hwnd, &corner);
    OffsetRect(&client, corner.x, corner.y);
    return client;
}

void SetClientRect(HWND hwnd, std::int32_t id, const char* text) {
    RECT rect = ClientOnScreen(hwnd);
    if (ScriptSetRectValue(id, text, rect) != 1) return;
    if (CtlCoverScreen(hwnd) == 1) return;
    AdjustWindowRectEx(&rect, DWORD(GetWindowLongA(hwnd, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void* WindowCreate(void* init) { return init; }
void WindowDestroy(void* data) { DestroyRecord(static_cast<CtlWindow*>(data), false); }

void* WindowGet(void* data, std::int32_t id) {
    const HWND hwnd = static_cast<CtlWindow*>(data)->window;
    RECT rect;
    GetWindowRect(hwnd, &rect);
    if (char* text = ScriptWindowRectText(id, rect)) return text;
    GetClientRect(hwnd, &rect);
    if (char* text = ScriptRectText(id, rect)) return text;
    if (id == KwHwnd) return reinterpret_cast<void*>(std::uintptr_t(hwnd));
    return UiCaptionText(hwnd);
}

std::int32_t WindowSet(void** data, std::int32_t id, const char* text) {
    auto* w = static_cast<CtlWindow*>(*data);
    const HWND hwnd = w->window;
    if (ScriptIsRectAttribute(id)) {
        SetClientRect(hwnd, id, text);
        return 0;
    }
    switch (id) {
        case KwMaximize:
            if (!IsWindowVisible(hwnd))
                w->pendingMaximize = UiOddText(text) ? 1 : 0;
            else
                ShowWindow(hwnd, UiOddText(text) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
            break;
        case KwVisible:
            if (!UiOddText(text))
                ShowWindow(hwnd, SW_HIDE);
            else if (!LaunchIsPreview())
                ShowWindow(hwnd, SW_SHOW);
            break;
        case KwSize: ScriptSetString(&w->size, text); break;
        case KwClose: ScriptSetString(&w->close, text); break;
        case KwResize:
            if (UiNumberOf(text) != 0) {
                SetStyle(hwnd, WS_THICKFRAME | WS_MAXIMIZEBOX, 0);
            } else {
                if (IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
                SetStyle(hwnd, 0, WS_THICKFRAME | WS_MAXIMIZEBOX);
            }
            break;
        default: SetWindowTextA(hwnd, text != nullptr ? text : ""); break;
    }
    return 0;
}

const ScriptType kWindowType = {"window", WindowCreate, WindowDestroy, WindowGet, WindowSet};

// After a position change: the size function when the client size changed.
// The script may delete the window; nothing of the record is used after it.
void CheckSize(HWND hwnd, CtlWindow* w) {
    if (w->checkingSize != 0) return;
    RECT client;
    GetClientRect(hwnd, &client);
    if (client.right - client.left == gClientBefore.right - gClientBefore.left &&
        client.bottom - client.top == gClientBefore.bottom - gClientBefore.top)
        return;
    w->checkingSize = 1;
    ScriptCall(w->size);
    if (CtlWindow* still = UiRecord<CtlWindow>(hwnd)) still->checkingSize = 0;
}

BOOL InvalidateChild(HWND child, LPARAM) {
    InvalidateRect(child, nullptr, TRUE);
    return TRUE;
}

// Realizes the program palette in the window; when colours changed the
// window and its children are repainted. The number of changed colours.
LRESULT RealizeProgramPalette(HWND hwnd) {
    if (PalPalette == 0) return 0;
    const HDC dc = GetDC(hwnd);
    const HPALETTE old = SelectPalette(dc, PalPalette, FALSE);
    const UINT changed = RealizePalette(dc);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(hwnd, dc);
    if (changed > 0) {
        InvalidateRect(hwnd, nullptr, TRUE);
        EnumChildWindows(hwnd, InvalidateChild, 0);
    }
    return LRESULT(changed);
}

void OnDestroy(CtlWindow* w) {
    char* close = w->close;
    w->close = nullptr;
    DestroyRecord(w, true);
    ScriptCall(close);
    UiFreeText(close);
}

LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CtlWindow* w = UiRecord<CtlWindow>(hwnd);
    if (w == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY: OnDestroy(w); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(hwnd, &paint);
            UiSelectProgramPalette(dc);
            const RECT all{0, 0, 10000, 10000};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_SHOWWINDOW:
            if (wParam != 0 && w->pendingMaximize != 0) {
                w->pendingMaximize = 0;
                ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_WINDOWPOSCHANGING: GetClientRect(hwnd, &gClientBefore); break;
        case WM_WINDOWPOSCHANGED: {
            const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
            CheckSize(hwnd, w);
            return result;
        }
        case WM_KEYDOWN: UiForwardKey(message, wParam, lParam); return 0;
        case WM_MOUSEWHEEL: UiForwardWheel(wParam, lParam); return 0;
        case WM_QUERYNEWPALETTE: return RealizeProgramPalette(hwnd);
        case WM_PALETTECHANGED:
            if (HWND(wParam) != hwnd) return RealizeProgramPalette(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // A maximized window has no frame.
            if ((wParam & 0xFFF0) == SC_MAXIMIZE) SetStyle(hwnd, 0, kFrameStyles);
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int CtlRegisterWindow() {
    if (ObjRegisterType(&kWindowType) != 0) return -1;
    WNDCLASSA wc;
    wc.lpfnWndProc = WindowProc;
    wc.hIcon = LoadIconA(0, MAKEINTRESOURCEA(100));
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    if (RegisterClassA(&wc) == 0) {
        ObjUnregisterType(&kWindowType);
        return -1;
    }
    return 0;
}

CtlWindow* CtlCreateWindow(HWND owner, const char* title, bool resizable) {
    auto* w = static_cast<CtlWindow*>(UiAllocRecord(sizeof(CtlWindow)));
    if (w == nullptr) return nullptr;
    const DWORD exStyle = LaunchIsScreenSaver() || LaunchIsPreview() ? WS_EX_TOPMOST : 0;
    DWORD style = WS_CLIPCHILDREN;
    if (title != nullptr)
        style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | (resizable ? WS_THICKFRAME | WS_MAXIMIZEBOX : 0);
    else
        style |= WS_POPUP | (resizable ? WS_THICKFRAME : 0);
    w->window = CreateWindowExA(exStyle, kWindowClass, title != nullptr ? title : "", style, 0, 0, CtlNewWindowSize, CtlNewWindowSize, owner,
                                0, 0, nullptr);
    if (w->window == 0) {
        UiFreeRecord(w);
        return nullptr;
    }
    UiAttachRecord(w->window, w);
    CtlCoverScreen(w->window);
    return w;
}

int CtlCoverScreen(HWND hwnd) {
    if (!LaunchIsScreenSaver()) return 0;
    SetStyle(hwnd, 0, kFrameStyles);
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = VirtualSize(SM_CXVIRTUALSCREEN, DESKTOPHORZRES, HORZRES);
    const int height = VirtualSize(SM_CYVIRTUALSCREEN, DESKTOPVERTRES, VERTRES);
    SetWindowPos(hwnd, 0, left, top, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
    return 1;
}
