#include "player/viewer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/time.h"
#include "host/start.h"
#include "picture/bitmap.h"
#include "picture/bitmap_geometry.h"
#include "picture/bitmap_tone.h"
#include "platform/util.h"
#include "player/launch_state.h"
#include "player/show_playback.h"
#include "player/show_read.h"
#include "player/show_set.h"
#include "player/slide_picture.h"
#include "player/viewer_statements.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "transitions/catalogue/engine_api.h"
#include "ui/thumb_area.h"
#include "ui/ui_objects.h"
#include "ui/ui_window.h"

ViewerState* SlideshowViewer = nullptr;
std::int32_t CursorShown = 1;
DWORD LastMouseMove = 0;

namespace {

constexpr char kViewerClass[] = "vwr";
constexpr char kPreviewClass[] = "screenSaverClass";
constexpr int kCursorFirst = 200, kCursorCount = 5;

UINT_PTR gDigitTimer = 0;
HCURSOR gCursors[kCursorCount] = {};

void FreeBitmap(Bitmap*& bmp) {
    if (bmp) BitDestroy(bmp);
    bmp = nullptr;
}

void Repaint(const ViewerState* v) { InvalidateRect(v->hwnd, nullptr, FALSE); }

std::int32_t Number(const char* text) { return std::int32_t(UiNumberOf(text)); }

void SetBitmapAttribute(ViewerState* v, const char* text) {
    if (text == nullptr || UtilCompareTextNoCase(text, v->name, INT32_MAX) == 0) return;
    ViewSavePrompt(v, GetParent(v->hwnd));
    Bitmap* bmp = ShowDecodePicture(text);
    if (!bmp) return;
    ViewSetPicture(v, bmp, text);
    if (v->current) {
        RECT c;
        GetClientRect(v->hwnd, &c);
        const double z = std::min(double(c.right) / v->current->width, double(c.bottom) / v->current->height);
        v->zoom = ViewClampZoom(z);
        ViewDropDisplay(v);
        Repaint(v);
    }
}

// The picture keeps its name: "setViewer" hands the attribute's number as
// its text, which as the name would make the next reload, and the save
// dialog's initial file, that number.
void Reload(ViewerState* v) {
    Bitmap* bmp = ShowDecodePicture(v->name);
    if (!bmp) return;
    v->fitOnSet = 1;
    const std::string name = v->name;
    ViewSetPicture(v, bmp, name.c_str());
}

// The mouse modes: the crop selection frame would be erased on leaving mode
// 0, but no selection is ever made, so only the mode changes.
void SetMouseMode(ViewerState* v, std::int32_t mode) { v->mouseMode = mode; }

void SetSsActive(ViewerState* v, std::int32_t on) {
    if (Launch.saverMode && on != 0) {
        if (Launch.windowArg != 0) {
            const bool intro = Launch.passwordMode != 0;
            ShowFree(CurrentShow);
            CurrentShow = intro ? ShowReadFile(-1) : nullptr;
            CurrentShowNumber = intro && CurrentShow ? -1 : 0;
            if (!CurrentShow) CurrentShow = ShowReadFile(0);
        }
        ShowStart(v, 2);
    }
    ViewSetSlideshow(v, on);
}

char* Flag(bool on) { return ScriptFormatLong(on ? 1 : 0); }

void* ViewTypeCreate(void* init) { return init; }
void ViewTypeDestroy(void* data) { ViewDestroy(static_cast<ViewerState*>(data)); }

const ScriptType kViewerType = {"viewer", ViewTypeCreate, ViewTypeDestroy, ViewGet, ViewSet};

// The preview child over the window the command line's number names (a
// window of another program, found through the host); the program quits
// when there is no such window or the child cannot be made.
void MakePreviewChild() {
    if (Launch.windowArg == 0) return;
    const HWND parent = host::OpenPreviewParent(DWORD(Launch.windowArg));
    if (parent == 0) {
        PostQuitMessage(0);
        return;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = ViewSaverPreviewProc;
    wc.lpszClassName = kPreviewClass;
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    RegisterClassA(&wc);
    RECT r;
    GetClientRect(parent, &r);
    const HWND child = CreateWindowExA(0, kPreviewClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                       0, 0, r.right - r.left, r.bottom - r.top, parent, 0, Launch.instance, nullptr);
    if (child == 0) {
        PostQuitMessage(0);
        return;
    }
    Launch.windowArg = child;
}

}  // namespace

double ViewClampZoom(double z) { return z < 0.1 ? 0.1 : z > 100 ? 100 : z; }

int ViewRegister() {
    if (ObjRegisterType(&kViewerType) != 0) return -1;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ViewWindowProc;
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    wc.hInstance = Launch.instance;
    wc.lpszClassName = kViewerClass;
    if (RegisterClassA(&wc) == 0) {
        ObjUnregisterType(&kViewerType);
        return -1;
    }
    ViewRegisterStatements();
    gDigitTimer = SetTimer(0, 0, 50, ViewDigitTimerProc);
    MakePreviewChild();
    if (!Launch.saverMode) LastMouseMove = GetTickCount();
    for (int i = 0; i < kCursorCount; ++i)
        gCursors[i] = LoadCursorA(Launch.instance, MAKEINTRESOURCEA(WORD(kCursorFirst + i)));
    return 0;
}

void ViewUnregister() {
    if (!Launch.saverMode && !CursorShown) {
        ShowCursor(TRUE);
        CursorShown = 1;
        ReleaseCapture();
    }
    if (gDigitTimer != 0) KillTimer(0, gDigitTimer);
    gDigitTimer = 0;
    for (HCURSOR& c : gCursors) {
        if (c != 0) DestroyCursor(c);
        c = 0;
    }
    UnregisterClassA(kViewerClass, Launch.instance);
}

ViewerState* ViewCreate(HWND parent) {
    auto* v = static_cast<ViewerState*>(UiAllocRecord(sizeof(ViewerState)));
    if (!v) return nullptr;
    v->hwnd = CreateWindowExA(0, kViewerClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 100, 100,
                              parent, 0, Launch.instance, nullptr);
    if (v->hwnd == 0) {
        UiFreeRecord(v);
        return nullptr;
    }
    UiAttachRecord(v->hwnd, v);
    v->zoom = 1.0;
    v->fitOnSet = 1;
    v->ssDelay = 6000;
    v->ssOrder = 1;
    v->transitionsOn = 1;
    v->selection[0] = -1;
    if (Bitmap* bmp = BitCreate("bitmap", 1, 1, 24)) {
        std::memset(bmp->rows[0], 0, 3);
        ViewSetPicture(v, bmp, "");
    }
    return v;
}

void ViewDestroy(ViewerState* v) {
    if (!v) return;
    ViewSavePrompt(v, GetParent(v->hwnd));
    if (SlideshowViewer == v) SlideshowViewer = nullptr;
    ViewStopShowTimer();
    ViewEndTransition(v);
    ViewFreeFrames(v);
    FreeBitmap(v->prepared);
    if (v->displayContext) {
        EngInitApi()->DestroyDisplay(v->displayContext);
        delete v->displayContext;
        v->displayContext = nullptr;
    }
    ObjDetach(v);
    const HWND hwnd = v->hwnd;
    if (const HDC dc = GetDC(hwnd)) {
        SelectPalette(dc, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
        ReleaseDC(hwnd, dc);
    }
    RemovePropA(hwnd, kUiRecordProperty);
    DestroyWindow(hwnd);
    if (v->display != v->current) FreeBitmap(v->display);
    if (v->current != v->loaded) FreeBitmap(v->current);
    FreeBitmap(v->loaded);
    v->display = v->current = nullptr;
    FreeBitmap(v->tile);
    for (char** text : {&v->sizeText, &v->doubleFn, &v->validFn, &v->invalidFn}) UiFreeText(*text);
    UiFreeRecord(v);
}

void* ViewGet(void* record, std::int32_t id) {
    auto* v = static_cast<ViewerState*>(record);
    if (ScriptIsRectAttribute(id)) return ScriptRectText(id, UiRectInParent(v->hwnd));
    switch (id) {
        case KwCrop: return Flag(v->mouseMode == 0);
        case KwHwnd: return reinterpret_cast<void*>(std::uintptr_t(v->hwnd));
        case KwVisible: return Flag(IsWindow(v->hwnd) && IsWindowVisible(v->hwnd));
        case KwInnerColor: return reinterpret_cast<void*>(std::uintptr_t(std::uint32_t(v->backColour)));
        case KwInnerBit: return v->tile;
        case KwDouble: return v->doubleFn;
        case KwSsActive: return ScriptFormatLong(v->ssActive);
        case KwSsDelay: return ScriptFormatLong(v->ssDelay);
        case KwSsPause: return ScriptFormatLong(v->ssPause);
        case KwSsOrder: return ScriptFormatLong(v->ssOrder);
        case KwZoom: return ScriptFormatLong(std::int32_t(v->zoom * 1000));
        case KwPan: return Flag(v->mouseMode == 1);
        case KwValid: return v->validFn;
        case KwInvalid: return v->invalidFn;
        case KwReadFiles: return ScriptFormatLong(std::int32_t(ThumbEntries().size()));
        case KwRedeye: return Flag(v->mouseMode == 2);
        case KwFade: return ScriptFormatLong(v->fade);
        default: return nullptr;
    }
}

std::int32_t ViewSet(void** record, std::int32_t id, const char* text) {
    auto* v = static_cast<ViewerState*>(*record);
    if (ScriptIsRectAttribute(id)) {
        UiSetRectInParent(v->hwnd, id, text);
        return 0;
    }
    const std::int32_t n = Number(text);
    switch (id) {
        case KwBitmap: SetBitmapAttribute(v, text); return -1;
        case KwCrop:
            if (v->mouseMode != 0) {
                SetMouseMode(v, 0);
                ViewSetZoom(v, v->zoom, false);
            }
            return -1;
        // Clamped like "zoom": the pan scaling of later zooms divides by it.
        case KwMaximize: v->zoom = ViewClampZoom(n / 1000.0); return -1;
        case KwVisible: ShowWindow(v->hwnd, UiOddText(text) ? SW_SHOW : SW_HIDE); return 0;
        case KwSize: ScriptSetString(&v->sizeText, text); return 0;
        case KwInnerColor: v->backColour = n; Repaint(v); return -1;
        case KwInnerBit: {
            FreeBitmap(v->tile);
            if (const Bitmap* tile = UiPicture(text)) v->tile = BitCopy(tile);
            return -1;
        }
        case KwAngle: ViewCommitAdjustments(v); v->angle += n; break;
        case KwBright: v->bright += n; break;
        case KwContrast: v->contrast += n; break;
        case KwBlack: v->black += n; break;
        case KwWhite: v->white += n; break;
        case KwHorz:
            ViewCommitAdjustments(v);
            if (n != 0) v->flipX ^= 1;
            break;
        case KwVert:
            ViewCommitAdjustments(v);
            if (n != 0) v->flipY ^= 1;
            break;
        case KwDouble: ScriptSetString(&v->doubleFn, text); return 0;
        case KwSsActive: SetSsActive(v, n); return -1;
        case KwSsDelay: v->ssDelay = n; return -1;
        case KwSsPause: v->ssPause = n; return -1;
        case KwSsOrder: v->ssOrder = n; return -1;
        case KwZoom: ViewSetZoom(v, n / 1000.0, false); return -1;
        case KwZoomAdd: ViewSetZoom(v, n / 1000.0 + v->zoom, false); return -1;
        case KwPan: SetMouseMode(v, 1); Repaint(v); return -1;
        case KwValid: ScriptSetString(&v->validFn, text); return 0;
        case KwInvalid: ScriptSetString(&v->invalidFn, text); return 0;
        case KwRedeye:
            SetMouseMode(v, 2);
            ViewSetZoom(v, v->zoom, false);
            return -1;
        case KwFade: v->fade = n; return 0;
        case KwReload: Reload(v); return 0;
        default: return -1;
    }
    v->adjustPending = 1;
    Repaint(v);
    return 0;
}

void ViewSetZoom(ViewerState* v, double z, bool onlyWhenChanged) {
    z = ViewClampZoom(z);
    if (onlyWhenChanged && z == v->zoom) return;
    if (v->zoom != 0) {
        v->panX = std::int32_t(v->panX * (z / v->zoom));
        v->panY = std::int32_t(v->panY * (z / v->zoom));
    }
    v->zoom = z;
    ViewDropDisplay(v);
    Repaint(v);
}

void ViewFitZoom(ViewerState* v) {
    if (!v->current || v->current->width <= 0 || v->current->height <= 0) return;
    RECT c;
    GetClientRect(v->hwnd, &c);
    ViewSetZoom(v, std::min(double(c.right) / v->current->width, double(c.bottom) / v->current->height), true);
}

void ViewPictureRect(const ViewerState* v, RECT* out) {
    RECT c;
    GetClientRect(v->hwnd, &c);
    if (!v->current) {
        *out = c;
        return;
    }
    const std::int32_t dw = std::int32_t(v->current->width * v->zoom);
    const std::int32_t dh = std::int32_t(v->current->height * v->zoom);
    out->left = (c.right - dw) / 2 - v->panX;
    out->top = (c.bottom - dh) / 2 - v->panY;
    out->right = out->left + dw;
    out->bottom = out->top + dh;
}

void ViewDropDisplay(ViewerState* v) {
    if (v->display != v->current) FreeBitmap(v->display);
    v->display = nullptr;
}

void ViewResetAdjustments(ViewerState* v) {
    v->bright = v->contrast = v->black = v->white = 0;
    v->angle = v->flipX = v->flipY = 0;
    v->adjustPending = 0;
    v->selection[0] = -1;
    v->selection[1] = v->selection[2] = v->selection[3] = 0;
}

void ViewApplyAdjustments(ViewerState* v) {
    if (!v->loaded || v->ssActive || !v->adjustPending) return;
    Bitmap* copy = BitCopy(v->loaded);
    if (!copy) return;
    if (v->bright || v->contrast || v->black || v->white) {
        BitLevels(copy, v->bright, v->contrast, v->black, v->white);
        v->modified = 1;
    }
    if (v->angle != 0) {
        if (Bitmap* turned = BitRotate(copy, v->angle)) {
            BitDestroy(copy);
            copy = turned;
        }
        v->modified = 1;
    }
    if (v->flipX || v->flipY) {
        if (Bitmap* mirrored = BitFlip(copy, v->flipX, v->flipY)) {
            BitDestroy(copy);
            copy = mirrored;
        }
        v->modified = 1;
    }
    ViewDropDisplay(v);
    if (v->current != v->loaded) FreeBitmap(v->current);
    v->current = copy;
    v->adjustPending = 0;
}

void ViewCommitAdjustments(ViewerState* v) {
    ViewApplyAdjustments(v);
    if (v->current && v->current != v->loaded) {
        if (v->display == v->loaded) v->display = nullptr;
        FreeBitmap(v->loaded);
        v->loaded = v->current;
    }
    ViewResetAdjustments(v);
}

HWND ViewTargetWindow(const ViewerState* v) { return Launch.windowArg != 0 ? Launch.windowArg : v->hwnd; }

ViewerState* ViewTheViewer() {
    if (ObjTypeOf("viewer") != &kViewerType) return nullptr;
    const auto hwnd = HWND(reinterpret_cast<std::uintptr_t>(ObjGet("viewer", KwHwnd)));
    return hwnd != 0 ? UiRecord<ViewerState>(hwnd) : nullptr;
}
