#include "ui/ctl_button.h"

#include <cstdlib>

#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "picture/bitmap.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "ui/ui_window.h"

namespace {

constexpr char kButtonClass[] = "btn";
constexpr char kStaticClass[] = "sta";

enum ButtonState : std::int32_t { StateNormal = 0, StateOver = 1, StateDown = 2 };

// Frees a button record and takes its window down; from WM_DESTROY the
// window is already going.
void DestroyButton(CtlButton* b, bool windowGoing) {
    ObjDetach(b);
    RemovePropA(b->window, kUiRecordProperty);
    if (!windowGoing) DestroyWindow(b->window);
    UiFreePicture(b->normal);
    UiFreePicture(b->over);
    UiFreePicture(b->down);
    UiFreeText(b->size);
    UiFreeText(b->trigger);
    UiFreeText(b->in);
    UiFreeText(b->out);
    UiFreeRecord(b);
}

void DestroyStatic(CtlStatic* s, bool windowGoing) {
    ObjDetach(s);
    RemovePropA(s->window, kUiRecordProperty);
    if (!windowGoing) DestroyWindow(s->window);
    UiFreePicture(s->picture);
    UiFreeText(s->size);
    UiFreeRecord(s);
}

// Sets the state, running "in" on leaving normal and "out" on returning to
// it. The script may delete the button: the record is looked up again.
void SetState(HWND hwnd, std::int32_t state) {
    CtlButton* b = UiRecord<CtlButton>(hwnd);
    if (b == nullptr || b->state == state) return;
    b->state = state;
    ScriptCall(state != StateNormal ? b->in : b->out);
    if (UiRecord<CtlButton>(hwnd) != nullptr) InvalidateRect(hwnd, nullptr, FALSE);
}

// The pointer is over the button itself and inside its client area.
bool Inside(HWND hwnd, LPARAM lParam) {
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(hwnd, &client);
    if (!PtInRect(&client, point)) return false;
    ClientToScreen(hwnd, &point);
    return WindowFromPoint(point) == hwnd;
}

void OnMouseMove(HWND hwnd, CtlButton* b, WPARAM wParam, LPARAM lParam) {
    const bool inside = Inside(hwnd, lParam);
    if (b->pressed != 0) {
        if (!inside) SetCapture(hwnd);
        SetState(hwnd, inside ? StateDown : StateOver);
        return;
    }
    if (((wParam & MK_LBUTTON) != 0 && GetCapture() != hwnd) || !inside) {
        if (GetCapture() == hwnd) ReleaseCapture();
        SetState(hwnd, StateNormal);
    } else {
        SetCapture(hwnd);
        SetState(hwnd, StateOver);
    }
}

void OnButtonUp(HWND hwnd, CtlButton* b, LPARAM lParam) {
    const bool inside = Inside(hwnd, lParam);
    b->pressed = 0;
    if (GetCapture() == hwnd) {
        ReleaseCapture();
        SetState(hwnd, StateNormal);
        b = UiRecord<CtlButton>(hwnd);
        if (b != nullptr && inside) ScriptCall(b->trigger);
    } else if (!inside) {
        SetState(hwnd, StateNormal);
    } else if (b->state != StateOver) {
        SetState(hwnd, StateOver);
        if (UiRecord<CtlButton>(hwnd) != nullptr) SetCapture(hwnd);
    }
}

void PaintButton(HWND hwnd, const CtlButton* b) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd, &paint);
    UiSelectProgramPalette(dc);
    RECT client;
    GetClientRect(hwnd, &client);
    const Bitmap* pictures[] = {b->normal, b->over, b->down};
    const int brushes[] = {BLACK_BRUSH, GRAY_BRUSH, LTGRAY_BRUSH};
    const std::int32_t state = b->state >= StateNormal && b->state <= StateDown ? b->state : StateNormal;
    if (pictures[state] != nullptr)
        UiDrawPicture(dc, pictures[state], client);
    else
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(brushes[state])));
    EndPaint(hwnd, &paint);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CtlButton* b = UiRecord<CtlButton>(hwnd);
    if (b == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY: DestroyButton(b, true); return 0;
        case WM_PAINT: PaintButton(hwnd, b); return 0;
        case WM_MOUSEMOVE: OnMouseMove(hwnd, b, wParam, lParam); return 0;
        case WM_LBUTTONDOWN:
            b->pressed = 1;
            SetCapture(hwnd);
            SetState(hwnd, Inside(hwnd, lParam) ? StateDown : StateOver);
            return 0;
        case WM_LBUTTONUP: OnButtonUp(hwnd, b, lParam); return 0;
        case WM_KEYDOWN: UiForwardKey(message, wParam, lParam); return 0;
        case WM_MOUSEWHEEL: UiForwardWheel(wParam, lParam); return 0;
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void PaintStatic(HWND hwnd, const CtlStatic* s) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd, &paint);
    UiSelectProgramPalette(dc);
    RECT client;
    GetClientRect(hwnd, &client);
    const Bitmap* pic = s->picture;
    if (pic == nullptr || pic->width <= 0 || pic->height <= 0) {
        const HBRUSH brush = CreateSolidBrush(s->color);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    } else {
        for (LONG y = 0; y < client.bottom; y += pic->height)
            for (LONG x = 0; x < client.right; x += pic->width)
                UiDrawPicture(dc, pic, RECT{x, y, x + pic->width, y + pic->height});
    }
    EndPaint(hwnd, &paint);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CtlStatic* s = UiRecord<CtlStatic>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY: DestroyStatic(s, true); return 0;
        case WM_PAINT: PaintStatic(hwnd, s); return 0;
        case WM_MOUSEWHEEL: UiForwardWheel(wParam, lParam); return 0;
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Get and set of what both types share: rectangle, window, visibility, size.
void* CommonGet(HWND hwnd, std::int32_t id) {
    if (char* text = ScriptRectText(id, UiRectInParent(hwnd))) return text;
    if (id == KwHwnd) return reinterpret_cast<void*>(std::uintptr_t(hwnd));
    if (id == KwVisible) return UiVisibleText(hwnd);
    return nullptr;
}

bool CommonSet(HWND hwnd, char** size, std::int32_t id, const char* text) {
    if (ScriptIsRectAttribute(id)) {
        UiSetRectInParent(hwnd, id, text);
    } else if (id == KwVisible) {
        ShowWindow(hwnd, UiOddText(text) ? SW_SHOW : SW_HIDE);
    } else if (id == KwSize) {
        ScriptSetString(size, text);
    } else {
        return false;
    }
    return true;
}

void* ButtonCreate(void* init) { return init; }
void ButtonDestroy(void* data) { DestroyButton(static_cast<CtlButton*>(data), false); }

void* ButtonGet(void* data, std::int32_t id) {
    const auto* b = static_cast<CtlButton*>(data);
    switch (id) {
        case KwNormalstate: return b->normal;
        case KwOverstate: return b->over;
        case KwDownstate: return b->down;
        case KwHwnd:
        case KwVisible: return CommonGet(b->window, id);
        default:
            if (void* text = CommonGet(b->window, id)) return text;
            return UiCaptionText(b->window);
    }
}

std::int32_t ButtonSet(void** data, std::int32_t id, const char* text) {
    auto* b = static_cast<CtlButton*>(*data);
    if (CommonSet(b->window, &b->size, id, text)) return 0;
    Bitmap** picture = id == KwNormalstate ? &b->normal : id == KwOverstate ? &b->over
                                                        : id == KwDownstate ? &b->down
                                                                            : nullptr;
    if (picture != nullptr) {
        UiFreePicture(*picture);
        *picture = UiCopyPicture(text);
        return -1;
    }
    switch (id) {
        case KwTrigger: ScriptSetString(&b->trigger, text); return 0;
        case KwIn: ScriptSetString(&b->in, text); return 0;
        case KwOut: ScriptSetString(&b->out, text); return 0;
        default: SetWindowTextA(b->window, text != nullptr ? text : ""); return 0;
    }
}

void* StaticCreate(void* init) { return init; }
void StaticDestroy(void* data) { DestroyStatic(static_cast<CtlStatic*>(data), false); }

void* StaticGet(void* data, std::int32_t id) {
    const auto* s = static_cast<CtlStatic*>(data);
    if (id == KwInnerColor) return ScriptNumberText(std::int32_t(s->color));
    if (id == KwInnerBit) return s->picture;
    return CommonGet(s->window, id);
}

std::int32_t StaticSet(void** data, std::int32_t id, const char* text) {
    auto* s = static_cast<CtlStatic*>(*data);
    if (CommonSet(s->window, &s->size, id, text)) return 0;
    if (id == KwInnerColor) {
        s->color = COLORREF(UiNumberOf(text));
        InvalidateRect(s->window, nullptr, FALSE);
    } else if (id == KwInnerBit) {
        UiFreePicture(s->picture);
        s->picture = UiCopyPicture(text);
        InvalidateRect(s->window, nullptr, FALSE);
    }
    return -1;
}

const ScriptType kButtonType = {"button", ButtonCreate, ButtonDestroy, ButtonGet, ButtonSet};
const ScriptType kStaticType = {"static", StaticCreate, StaticDestroy, StaticGet, StaticSet};

int RegisterType(const ScriptType* type, const char* className, WNDPROC proc) {
    if (ObjRegisterType(type) != 0) return -1;
    WNDCLASSA wc;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    wc.lpszClassName = className;
    if (RegisterClassA(&wc) == 0) {
        ObjUnregisterType(type);
        return -1;
    }
    return 0;
}

template <typename T>
T* CreateRecord(HWND parent, const char* className, DWORD style) {
    auto* record = static_cast<T*>(UiAllocRecord(sizeof(T)));
    if (record == nullptr) return nullptr;
    record->window = CreateWindowExA(0, className, "", WS_CHILD | style, 0, 0, 100, 100, parent, 0, 0, nullptr);
    if (record->window == 0) {
        UiFreeRecord(record);
        return nullptr;
    }
    UiAttachRecord(record->window, record);
    return record;
}

}  // namespace

int CtlRegisterButton() { return RegisterType(&kButtonType, kButtonClass, ButtonProc); }
int CtlRegisterStatic() { return RegisterType(&kStaticType, kStaticClass, StaticProc); }

int CtlUnregisterButton() {
    UnregisterClassA(kButtonClass, 0);
    return 0;
}

int CtlUnregisterStatic() {
    UnregisterClassA(kStaticClass, 0);
    return 0;
}

CtlButton* CtlCreateButton(HWND parent) { return CreateRecord<CtlButton>(parent, kButtonClass, 0); }
CtlStatic* CtlCreateStatic(HWND parent) {
    return CreateRecord<CtlStatic>(parent, kStaticClass, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}
