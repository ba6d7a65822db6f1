// The window procedure of the class "vwr": painting the picture or the
// show's transition, keys for show selection, paging, pausing and leaving,
// clicks on the menu page, the cursor, and the screen saver's exits.
#include <cstring>
#include <string>

#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/time.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_draw.h"
#include "player/launch_state.h"
#include "player/menu_def.h"
#include "player/menu_music.h"
#include "player/show_playback.h"
#include "player/show_read.h"
#include "player/show_set.h"
#include "player/viewer.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "transitions/catalogue/engine_api.h"
#include "ui/thumb_area.h"
#include "ui/ui_objects.h"
#include "ui/ui_window.h"

namespace {

constexpr POINT kNoPoint{-1, -1};
POINT gSaverStartPos = kNoPoint;
POINT gLastMousePos = kNoPoint;

const EngineApi& Api() { return *EngInitApi(); }

bool IsNone(const POINT& p) { return p.x == -1 && p.y == -1; }

bool Playing(const ViewerState* v) { return SlideshowViewer != nullptr && v->ssActive; }

LRESULT EndSaver() {
    if (SlideshowViewer) ViewDestroy(SlideshowViewer);
    PostQuitMessage(0);
    return 0;
}

// Screen-saver input; true when the message was taken.
bool SaverInput(UINT message, LPARAM lParam, LRESULT& result) {
    if (message == WM_KEYDOWN) {
        result = EndSaver();
        return true;
    }
    if (message < WM_MOUSEMOVE || message > WM_MBUTTONDBLCLK) return false;
    result = 0;
    if (message != WM_MOUSEMOVE) {
        result = EndSaver();
        return true;
    }
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (IsNone(gSaverStartPos)) {
        gSaverStartPos = p;
    } else if (p.x - gSaverStartPos.x > 5 || gSaverStartPos.x - p.x > 5) {
        result = EndSaver();
    }
    return true;
}

void DrawTiles(HDC dc, const ViewerState* v, const RECT& c) {
    const std::int32_t tw = v->tile->width, th = v->tile->height;
    if (tw <= 0 || th <= 0) return;
    for (std::int32_t j = 0; j * th < c.bottom; ++j)
        for (std::int32_t i = 0; i * tw < c.right; ++i) {
            const RECT r{c.left + i * tw, c.top + j * th, c.left + (i + 1) * tw, c.top + (j + 1) * th};
            BitDraw(v->tile, dc, &r);
        }
}

void PaintPlain(HWND hwnd, ViewerState* v) {
    if (v->loaded) ViewApplyAdjustments(v);
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(hwnd, region, FALSE);
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    const HPALETTE oldPalette = PalPalette != 0 ? SelectPalette(dc, PalPalette, FALSE) : 0;
    if (PalPalette != 0) RealizePalette(dc);
    RECT c;
    GetClientRect(hwnd, &c);
    RECT p;
    ViewPictureRect(v, &p);
    if (!v->display && v->current) {
        v->display = v->current;
        if (PalScreenBits <= 8 && PalScreenBits != 0 && v->current->bits != 8)
            if (Bitmap* eight = BitConvert(v->current, 8)) v->display = eight;
    }
    if (v->display) {
        BitDraw(v->display, dc, &p);
        const HRGN picture = CreateRectRgn(p.left, p.top, p.right, p.bottom);
        CombineRgn(region, region, picture, RGN_DIFF);
        DeleteObject(picture);
    }
    SelectClipRgn(dc, region);
    if (v->tile) {
        DrawTiles(dc, v, c);
    } else {
        const HBRUSH brush = CreateSolidBrush(COLORREF(v->backColour));
        FillRect(dc, &c, brush);
        DeleteObject(brush);
    }
    SelectClipRgn(dc, 0);
    if (ThumbEntries().empty()) {
        const char* text = static_cast<const char*>(ObjGet("noFilesText", KwText));
        if (text != nullptr) {
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkMode(dc, TRANSPARENT);
            RECT r = c;
            DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    DeleteObject(region);
    if (oldPalette != 0) SelectPalette(dc, oldPalette, FALSE);
    EndPaint(hwnd, &ps);
}

void Paint(HWND hwnd, ViewerState* v) {
    if (Playing(v) && (v->running || (v->transitionsOn && v->newFrame))) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        if (DisplayContext* dc = v->displayContext) {
            if (!v->running) {
                Api().ShowFrame(v->newFrame, dc, 1, 0);
            } else if (!ShowIsPaused()) {
                Api().ShowFrame(v->newFrame, dc, 0, 0);
                v->run->showToFrame = 1;
            } else if (Api().FinishRun(v->run) == 0) {
                Api().ShowFrame(v->newFrame, dc, 1, 0);
            }
        }
        EndPaint(hwnd, &ps);
        return;
    }
    PaintPlain(hwnd, v);
}

// Frees the current show and reads show `number`; in slideshow mode again
// with the same play mode when it was read.
void ChangeShow(ViewerState* v) {
    ShowFree(CurrentShow);
    CurrentShow = ShowReadFile(CurrentShowNumber);
    if (!CurrentShow) return;
    ViewSetSlideshow(v, 1);
    ShowStart(v, ShowGetPlayMode());
}

// Menu paging and the menu page need a show: after a failed show read show
// 0 is read again first.
void EnsureShow() {
    if (CurrentShow) return;
    CurrentShow = ShowReadFile(0);
    CurrentShowNumber = 0;
}

void KeyEscape(HWND hwnd, ViewerState* v) {
    v->typedDigits[0] = '\0';
    if (!v->ssActive) {
        MenuStopMusic();
        ViewSetSlideshow(v, 0);
        PostMessageA(hwnd, WM_QUIT, 0, 0);
        return;
    }
    const std::int32_t n = CurrentShowNumber;
    ViewSetSlideshow(v, 0);
    ShowFree(CurrentShow);
    CurrentShow = ShowReadFile(0);
    CurrentShowNumber = 0;
    if (CurrentShow && CurrentShow->noMenu) {
        if (n < 0) {
            ViewSetSlideshow(v, 1);
            ShowStart(v, 2);
        } else {
            PostQuitMessage(0);
        }
        return;
    }
    MenuStartMusic(CurrentShow);
    MenuResumeMusic(CurrentShow);
    ViewShowMenuPage(v);
}

void KeyPage(ViewerState* v, std::int32_t step) {
    if (v->ssActive) {
        ViewSetSlideshow(v, 0);
        CurrentShowNumber += step;
        if (CurrentShowNumber < 0) CurrentShowNumber = ShowCount - 1;
        if (CurrentShowNumber >= ShowCount) CurrentShowNumber = 0;
        ChangeShow(v);
        return;
    }
    if (step < 0 && MenuPage > 0) MenuPage -= 1;
    if (step > 0 && MenuPage < MenuPages - 1) MenuPage += 1;
    EnsureShow();
    ViewShowMenuPage(v);
}

void KeyDown(HWND hwnd, ViewerState* v, WPARAM key) {
    char digit = 0;
    if (key >= '0' && key <= '9') digit = char(key);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) digit = char('0' + (key - VK_NUMPAD0));
    if (digit != 0) {
        const std::size_t n = std::strlen(v->typedDigits);
        if (n < 9) {
            v->typedDigits[n] = digit;
            v->typedDigits[n + 1] = '\0';
        }
        v->digitTick = std::int32_t(GetTickCount());
        return;
    }
    switch (key) {
        case VK_RETURN: v->digitTick -= 1000000; break;
        case VK_PAUSE:
            if (ShowIsPaused())
                ShowResume(v);
            else
                ShowPause(v);
            break;
        case VK_ESCAPE: KeyEscape(hwnd, v); break;
        case VK_PRIOR: KeyPage(v, -1); break;
        case VK_NEXT: KeyPage(v, 1); break;
        default: break;
    }
}

void LeftButtonDown(ViewerState* v, LPARAM lParam) {
    if (v->ssActive) return;
    RECT p;
    ViewPictureRect(v, &p);
    const std::int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const std::int32_t r = MenuHitTest(p.right - p.left, p.bottom - p.top, x - p.left, y - p.top, nullptr);
    if (r < 0) {
        MenuStopMusic();
        MessageBeep(MB_OK);
        return;
    }
    // As for a typed number: the music stops when the show starts, and a
    // show that cannot be read beeps and leaves the page playing.
    std::snprintf(v->typedDigits, sizeof v->typedDigits, "%.9s", std::to_string(r + 1).c_str());
    if (ViewSelectShow(v) == -1) MessageBeep(MB_OK);
    if ((v = ViewTheViewer()) != nullptr) v->typedDigits[0] = '\0';
}

void MouseMove(HWND hwnd, LPARAM lParam) {
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const std::int64_t dx = std::int64_t(p.x) - gLastMousePos.x, dy = std::int64_t(p.y) - gLastMousePos.y;
    if (!IsNone(gLastMousePos) && dx * dx + dy * dy <= 9) return;
    gLastMousePos = p;
    if (!CursorShown) {
        ShowCursor(TRUE);
        CursorShown = 1;
        LastMouseMove = GetTickCount();
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    LastMouseMove = GetTickCount();
}

void ToggleMaximized(HWND hwnd) {
    const HWND parent = GetParent(hwnd);
    const HWND top = parent != 0 ? GetParent(parent) : 0;
    if (top == 0) return;
    constexpr DWORD kFrame = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;
    const DWORD style = DWORD(GetWindowLongA(top, GWL_STYLE));
    if (IsZoomed(top)) {
        SetWindowLongA(top, GWL_STYLE, LONG(style | kFrame));
        SendMessageA(top, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else {
        SetWindowLongA(top, GWL_STYLE, LONG(style & ~kFrame));
        SendMessageA(top, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    }
}

}  // namespace

LRESULT ViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ViewerState* v = UiRecord<ViewerState>(hwnd);
    if (!v) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (Launch.saverMode) {
        LRESULT result = 0;
        if (SaverInput(message, lParam, result)) return result;
    }
    switch (message) {
        case WM_DESTROY:
            ViewDestroy(v);
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_PAINT: Paint(hwnd, v); return 0;
        case WM_SETCURSOR:
            if (!Launch.saverMode && !CursorShown) return 1;
            break;
        case WM_WINDOWPOSCHANGING:
            if (v->current) {
                RECT c, p;
                GetClientRect(hwnd, &c);
                ViewPictureRect(v, &p);
                if (p.right - p.left == c.right || p.bottom - p.top == c.bottom) v->fitted = 1;
            }
            break;
        case WM_WINDOWPOSCHANGED:
            if (!v->ssActive && v->current) {
                ViewFitZoom(v);
                return 0;
            }
            break;
        case WM_KEYDOWN: KeyDown(hwnd, v, wParam); return 0;
        case WM_LBUTTONDOWN: LeftButtonDown(v, lParam); return 0;
        case WM_MOUSEMOVE: MouseMove(hwnd, lParam); return 0;
        case WM_LBUTTONDBLCLK: ToggleMaximized(hwnd); return 0;
        case WM_MOUSEWHEEL:
            if (const HWND area = UiWindowOf("thumbArea"); area != 0 && IsWindow(area))
                return SendMessageA(area, message, wParam, lParam);
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
