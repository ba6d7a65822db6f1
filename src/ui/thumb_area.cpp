#include "ui/thumb_area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/memory.h"
#include "host/kernel/process.h"
#include "picture/bitmap.h"
#include "platform/file_cache.h"
#include "platform/pack_index.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "script/script_values.h"
#include "ui/thumb_internal.h"
#include "ui/ui_objects.h"
#include "ui/ui_window.h"

namespace {

constexpr char kThumbClass[] = "thm";
constexpr UINT kDragQuery = 555;

std::vector<ThumbEntry> gEntries;
std::vector<std::string> gRolls;
std::int32_t gRollIndex = 0;
HCURSOR gCellCursor = 0;
bool gUpdatingBars = false;

ThumbArea* AreaOf(HWND hwnd) { return UiRecord<ThumbArea>(hwnd); }

void DestroyArea(ThumbArea* a, bool windowGoing) {
    ObjDetach(a);
    RemovePropA(a->window, kUiRecordProperty);
    if (!windowGoing) DestroyWindow(a->window);
    UiFreePicture(a->background);
    for (char** text : {&a->size, &a->normalFn, &a->selectedFn, &a->missingFn, &a->missingSelectedFn, &a->trigger})
        UiFreeText(*text);
    UiFreeRecord(a);
}

RECT Client(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return client;
}

std::int32_t Along(const ThumbArea* a, const RECT& r) { return a->horizontal ? r.right - r.left : r.bottom - r.top; }
std::int32_t Across(const ThumbArea* a, const RECT& r) { return a->horizontal ? r.bottom - r.top : r.right - r.left; }
std::int32_t CellAlong(const ThumbArea* a) { return a->horizontal ? a->cellWidth : a->cellHeight; }
std::int32_t CellAcross(const ThumbArea* a) { return a->horizontal ? a->cellHeight : a->cellWidth; }

// Moves the view to the position (kept within 0 .. limit), scrolling the
// window content by the difference.
void ScrollTo(ThumbArea* a, std::int32_t position) {
    position = std::max(0, std::min(position, a->scrollLimit));
    const std::int32_t delta = position - a->scrollPos;
    if (delta == 0) return;
    a->scrollPos = position;
    if (a->horizontal)
        ScrollWindow(a->window, -delta, 0, nullptr, nullptr);
    else
        ScrollWindow(a->window, 0, -delta, nullptr, nullptr);
    SetScrollPos(a->window, a->horizontal ? SB_HORZ : SB_VERT, position, TRUE);
}

void OnScroll(ThumbArea* a, int code) {
    const RECT client = Client(a->window);
    const std::int32_t page = Along(a, client);
    std::int32_t position = a->scrollPos;
    switch (code) {
        case SB_LINEUP: position -= a->cellHeight; break;
        case SB_LINEDOWN: position += a->cellHeight; break;
        case SB_PAGEUP: position -= page; break;
        case SB_PAGEDOWN: position += page - page % CellAlong(a); break;
        case SB_TOP: position = 0; break;
        case SB_BOTTOM: position = a->scrollLimit; break;
        default: return;
    }
    ScrollTo(a, position);
}

std::int32_t LastSelected() {
    for (std::size_t i = gEntries.size(); i-- > 0;)
        if (gEntries[i].selected) return std::int32_t(i);
    return -1;
}

// Selects exactly the one entry; the frames of changed cells are rebuilt.
void SelectOnly(ThumbArea* a, std::int32_t index) {
    const ThumbLayout layout = ThumbLayoutOf(a);
    for (std::size_t i = 0; i < gEntries.size(); ++i) {
        ThumbEntry& e = gEntries[i];
        const bool selected = std::int32_t(i) == index;
        if (e.selected == selected) continue;
        e.selected = selected;
        UiFreePicture(e.frame);
        const RECT cell = ThumbCellRect(layout, std::int32_t(i));
        InvalidateRect(a->window, &cell, FALSE);
    }
}

// Scrolls the cell fully into view.
void ShowCell(ThumbArea* a, std::int32_t index) {
    const RECT cell = ThumbCellRect(ThumbLayoutOf(a), index);
    const std::int32_t start = a->horizontal ? cell.left : cell.top;
    const std::int32_t end = a->horizontal ? cell.right : cell.bottom;
    const std::int32_t size = Along(a, Client(a->window));
    if (start < 0)
        ScrollTo(a, a->scrollPos + start);
    else if (end > size)
        ScrollTo(a, a->scrollPos + end - size);
}

bool CellVisible(ThumbArea* a, std::int32_t index) {
    const RECT cell = ThumbCellRect(ThumbLayoutOf(a), index);
    const RECT client = Client(a->window);
    RECT both;
    return IntersectRect(&both, &cell, &client) != 0;
}

bool ViewerVisible() {
    const HWND viewer = UiWindowOf("viewer");
    return viewer != 0 && IsWindowVisible(viewer);
}

void OnKey(HWND hwnd, ThumbArea* a, WPARAM key, LPARAM lParam) {
    const std::int32_t count = std::int32_t(gEntries.size());
    const std::int32_t j = LastSelected();
    const RECT client = Client(hwnd);
    const std::int32_t line = std::max(1, Across(a, client) / CellAcross(a));
    const std::int32_t page = std::max(1, line * (Along(a, client) / CellAlong(a)));
    const std::int32_t cellStep = a->horizontal ? 1 : line;  // Up and Down
    const std::int32_t sideStep = a->horizontal ? line : 1;  // Left and Right
    std::int32_t target = j;
    std::int32_t pendingScroll = 0;
    switch (key) {
        case VK_RETURN:
            if (j >= 0) ThumbChoose(hwnd, j);
            return;
        case VK_HOME: target = 0; break;
        case VK_END: target = count - 1; break;
        case VK_LEFT: target = j - sideStep; break;
        case VK_RIGHT: target = j + sideStep; break;
        case VK_UP: target = j - cellStep; break;
        case VK_DOWN: target = j + cellStep; break;
        case VK_PRIOR:
        case VK_NEXT: {
            const std::int32_t sign = key == VK_PRIOR ? -1 : 1;
            if (!IsWindowVisible(hwnd)) {
                target = j + sign;
            } else if (j >= 0 && CellVisible(a, j)) {
                target = j + sign * page;
                pendingScroll = sign * Along(a, client);
            } else {
                ScrollTo(a, a->scrollPos + sign * Along(a, client));
                return;
            }
            break;
        }
        default:
            ThumbForwardToViewer(WM_KEYDOWN, key, lParam);
            return;
    }
    if (count == 0) return;
    target = std::max(0, std::min(target, count - 1));
    if (gEntries[std::size_t(target)].selected) return;
    ScrollTo(a, a->scrollPos + pendingScroll);
    SelectOnly(a, target);
    ShowCell(a, target);
    if (ViewerVisible()) ThumbChoose(hwnd, target);
}

// The 28-byte block of the drag query: source, target, 32770, 0, x, y, 0.
struct DragQuery {
    std::uint32_t source, target, kind, zero1;
    std::int32_t x, y;
    std::uint32_t zero2;
};

// A file-drop block: the 20-byte header {offset of the names, drop point,
// not in the client area, wide names} and the one name with two NULs.
HGLOBAL MakeDropBlock(const std::string& name, POINT point) {
    const std::size_t bytes = 20 + name.size() + 2;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (block == 0) return 0;
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    const std::uint32_t fields[5] = {20, std::uint32_t(point.x), std::uint32_t(point.y), 0, 0};
    for (int f = 0; f < 5; ++f)
        for (int b = 0; b < 4; ++b) p[4 * f + b] = BYTE(fields[f] >> (8 * b));
    std::memcpy(p + 20, name.data(), name.size());
    GlobalUnlock(block);
    return block;
}

HWND TargetUnder(LPARAM lParam, HWND hwnd, POINT* targetPoint) {
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &point);
    const HWND target = WindowFromPoint(point);
    if (target != 0) ScreenToClient(target, &point);
    *targetPoint = point;
    return target;
}

void OnDragMove(HWND hwnd, LPARAM lParam) {
    POINT point;
    const HWND target = TargetUnder(lParam, hwnd, &point);
    LRESULT accepts = 0;
    if (target != 0) {
        DragQuery query{hwnd, target, 32770, 0, point.x, point.y, 0};
        accepts = SendMessageA(target, kDragQuery, 1, reinterpret_cast<LPARAM>(&query));
    }
    SetCursor(LoadCursorA(0, accepts != 0 ? IDC_ARROW : IDC_NO));
}

void OnDrop(HWND hwnd, ThumbArea* a, LPARAM lParam) {
    a->dragging = 0;
    ReleaseCapture();
    POINT point;
    const HWND target = TargetUnder(lParam, hwnd, &point);
    if (target == 0 || a->dragIndex < 0 || a->dragIndex >= std::int32_t(gEntries.size())) return;
    if (const HGLOBAL block = MakeDropBlock(gEntries[std::size_t(a->dragIndex)].name, point))
        PostMessageA(target, WM_DROPFILES, WPARAM(block), 0);
}

void OnClick(HWND hwnd, ThumbArea* a, LPARAM lParam) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const std::int32_t index = ThumbHitTest(ThumbLayoutOf(a), std::int32_t(gEntries.size()), point);
    if (index < 0) return;
    SelectOnly(a, index);
    ThumbChoose(hwnd, index);
    a = AreaOf(hwnd);
    if (a == nullptr) return;
    a->dragging = 1;
    a->dragIndex = index;
    SetCapture(hwnd);
}

void OnMouseMove(HWND hwnd, ThumbArea* a, LPARAM lParam) {
    if (a->dragging != 0) {
        OnDragMove(hwnd, lParam);
        return;
    }
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool overCell = ThumbHitTest(ThumbLayoutOf(a), std::int32_t(gEntries.size()), point) >= 0;
    SetCursor(overCell ? gCellCursor : LoadCursorA(0, IDC_ARROW));
}

LRESULT ThumbProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ThumbArea* a = AreaOf(hwnd);
    if (a == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY: DestroyArea(a, true); return 0;
        case WM_PAINT: ThumbPaint(hwnd, a); return 0;
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGED: {
            const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
            if (ThumbArea* still = AreaOf(hwnd)) ThumbUpdateScrollBars(still);
            return result;
        }
        case WM_HSCROLL:
        case WM_VSCROLL: OnScroll(a, LOWORD(wParam)); return 0;
        case WM_MOUSEWHEEL: {
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            for (int turned = 0; turned + WHEEL_DELTA <= std::abs(delta); turned += WHEEL_DELTA)
                OnScroll(a, delta < 0 ? SB_LINEDOWN : SB_LINEUP);
            return 0;
        }
        case WM_KEYDOWN: OnKey(hwnd, a, wParam, lParam); return 0;
        case WM_LBUTTONDOWN: OnClick(hwnd, a, lParam); return 0;
        case WM_MOUSEMOVE: OnMouseMove(hwnd, a, lParam); return 0;
        case WM_LBUTTONUP:
            if (a->dragging != 0) OnDrop(hwnd, a, lParam);
            return 0;
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

char* RollNameText() {
    if (gRollIndex < 0 || gRollIndex >= std::int32_t(gRolls.size())) return nullptr;
    const std::string root = ScriptResolvePath(static_cast<const char*>(ObjGet("rollFolder", KwText)));
    const std::string& roll = gRolls[std::size_t(gRollIndex)];
    std::size_t start = roll.compare(0, root.size(), root) == 0 ? root.size() : 0;
    while (start < roll.size() && (roll[start] == '/' || roll[start] == '\\')) ++start;
    const std::size_t end = roll.find_first_of("/\\", start);
    const std::string name = roll.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char* text = ScriptScratchText(name.size() + 1);
    if (text != nullptr) std::memcpy(text, name.c_str(), name.size() + 1);
    return text;
}

void* AreaCreate(void* init) { return init; }
void AreaDestroy(void* data) { DestroyArea(static_cast<ThumbArea*>(data), false); }

void* AreaGet(void* data, std::int32_t id) {
    const auto* a = static_cast<ThumbArea*>(data);
    if (char* text = ScriptRectText(id, UiRectInParent(a->window))) return text;
    const std::int32_t rolls = std::int32_t(gRolls.size());
    switch (id) {
        case KwTrigger: return a->trigger;
        case KwNormalstate: return a->normalFn;
        case KwOverstate: return a->selectedFn;
        case KwDownstate: return a->missingFn;
        case KwSeldownstate: return a->missingSelectedFn;
        case KwThumbsizex: return ScriptNumberText(a->cellWidth);
        case KwThumbsizey: return ScriptNumberText(a->cellHeight);
        case KwHwnd: return reinterpret_cast<void*>(std::uintptr_t(a->window));
        case KwVisible: return UiVisibleText(a->window);
        case KwInnerColor: return ScriptNumberText(std::int32_t(a->backgroundColor));
        case KwInnerBit: return a->background;
        case KwHorz: return ScriptNumberText(a->horizontal);
        case KwImageWidth: return ScriptNumberText(a->pictureWidth);
        case KwImageHeight: return ScriptNumberText(a->pictureHeight);
        case KwReadFiles: return ScriptNumberText(std::int32_t(gEntries.size()));
        case KwFirstRoll: return ScriptNumberText(gRollIndex == 0 ? 1 : 0);
        case KwLastRoll: return ScriptNumberText(gRollIndex == rolls - 1 ? 1 : 0);
        case KwRolls: return ScriptNumberText(rolls);
        case KwRoll: return ScriptNumberText(gRollIndex);
        case KwRollName: return RollNameText();
        case KwPath: return const_cast<char*>(a->path);
        default: return nullptr;
    }
}

// Cell sizes and the picture box below 1 are refused: layout, hit test,
// keys and scrolling divide by them.
std::int32_t SetSize(std::int32_t& field, const char* text) {
    const long value = UiNumberOf(text);
    if (value >= 1 && value <= INT32_MAX) field = std::int32_t(value);
    return -1;
}

std::int32_t AreaSet(void** data, std::int32_t id, const char* text) {
    auto* a = static_cast<ThumbArea*>(*data);
    if (ScriptIsRectAttribute(id)) {
        UiSetRectInParent(a->window, id, text);
        return 0;
    }
    switch (id) {
        case KwTrigger:
        case KwSetViewer: ScriptSetString(&a->trigger, text); return 0;
        case KwNormalstate: ScriptSetString(&a->normalFn, text); return 0;
        case KwOverstate: ScriptSetString(&a->selectedFn, text); return 0;
        case KwDownstate: ScriptSetString(&a->missingFn, text); return 0;
        case KwSeldownstate: ScriptSetString(&a->missingSelectedFn, text); return 0;
        case KwSize: ScriptSetString(&a->size, text); return 0;
        case KwThumbsizex: return SetSize(a->cellWidth, text);
        case KwThumbsizey: return SetSize(a->cellHeight, text);
        case KwImageWidth: return SetSize(a->pictureWidth, text);
        case KwImageHeight: return SetSize(a->pictureHeight, text);
        case KwVisible: ShowWindow(a->window, UiOddText(text) ? SW_SHOW : SW_HIDE); return 0;
        case KwInnerColor: a->backgroundColor = COLORREF(UiNumberOf(text)); return -1;
        case KwInnerBit:
            UiFreePicture(a->background);
            a->background = UiCopyPicture(text);
            return -1;
        case KwHorz:
            a->horizontal = std::int32_t(UiNumberOf(text));
            ShowScrollBar(a->window, SB_HORZ, a->horizontal != 0);
            ShowScrollBar(a->window, SB_VERT, a->horizontal == 0);
            InvalidateRect(a->window, nullptr, FALSE);
            return -1;
        case KwPath:
            std::strncpy(a->path, text != nullptr ? text : "", sizeof a->path - 1);
            a->path[sizeof a->path - 1] = 0;
            return 0;
        default: return -1;
    }
}

const ScriptType kThumbType = {"thumbArea", AreaCreate, AreaDestroy, AreaGet, AreaSet};

}  // namespace

ThumbArea* ThumbTheArea() {
    if (ObjTypeOf("thumbArea") != &kThumbType) return nullptr;
    return AreaOf(UiWindowOf("thumbArea"));
}

std::vector<ThumbEntry>& ThumbEntries() { return gEntries; }
std::vector<std::string>& ThumbRolls() { return gRolls; }
std::int32_t& ThumbRollIndex() { return gRollIndex; }

ThumbLayout ThumbLayoutOf(const ThumbArea* a) {
    const RECT client = Client(a->window);
    return ThumbLayout{client.right - client.left, client.bottom - client.top, a->cellWidth, a->cellHeight,
                       a->scrollPos, a->horizontal != 0};
}

RECT ThumbCellRect(const ThumbLayout& l, std::int32_t i) {
    std::int64_t x, y;
    if (!l.horizontal) {
        const std::int32_t n = std::max(1, l.width / l.cellWidth);
        x = std::int64_t(i % n) * l.cellWidth;
        y = std::int64_t(i / n) * l.cellHeight - l.scroll;
    } else {
        const std::int32_t n = std::max(1, l.height / l.cellHeight);
        y = std::int64_t(i % n) * l.cellHeight;
        x = std::int64_t(i / n) * l.cellWidth - l.scroll;
    }
    return RECT{LONG(x), LONG(y), LONG(x + l.cellWidth), LONG(y + l.cellHeight)};
}

std::int32_t ThumbHitTest(const ThumbLayout& l, std::int32_t count, POINT p) {
    if (p.x < 0 || p.y < 0) return -1;
    std::int64_t index;
    if (!l.horizontal) {
        const std::int32_t n = std::max(1, l.width / l.cellWidth);
        const std::int64_t column = p.x / l.cellWidth;
        if (column >= n) return -1;  // the strip right of the last column
        index = ((std::int64_t(p.y) + l.scroll) / l.cellHeight) * n + column;
    } else {
        const std::int32_t n = std::max(1, l.height / l.cellHeight);
        const std::int64_t row = p.y / l.cellHeight;
        if (row >= n) return -1;  // the strip below the last row
        index = ((std::int64_t(p.x) + l.scroll) / l.cellWidth) * n + row;
    }
    return index < count ? std::int32_t(index) : -1;
}

void ThumbChoose(HWND hwnd, std::int32_t index) {
    ThumbArea* a = AreaOf(hwnd);
    if (a == nullptr) return;
    ScriptCall(a->trigger);
    if (index >= 0 && index < std::int32_t(gEntries.size()))
        ObjSet("viewer", KwBitmap, gEntries[std::size_t(index)].name.c_str());
}

void ThumbForwardToViewer(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const HWND viewer = UiWindowOf("viewer")) SendMessageA(viewer, message, wParam, lParam);
}

void ThumbUpdateScrollBars(ThumbArea* a) {
    if (a == nullptr) a = ThumbTheArea();
    if (a == nullptr) return;
    if (gUpdatingBars) return;
    gUpdatingBars = true;
    RECT window;
    GetWindowRect(a->window, &window);
    ThumbLayout layout{window.right - window.left, window.bottom - window.top, a->cellWidth, a->cellHeight,
                       a->scrollPos, a->horizontal != 0};
    if (layout.horizontal)
        layout.height -= GetSystemMetrics(SM_CYHSCROLL);
    else
        layout.width -= GetSystemMetrics(SM_CXVSCROLL);
    const std::int32_t count = std::int32_t(gEntries.size());
    const std::int32_t size = layout.horizontal ? layout.width : layout.height;
    std::int64_t farEdge = 0;
    if (count > 0) {
        const RECT last = ThumbCellRect(layout, count - 1);
        farEdge = layout.horizontal ? last.right : last.bottom;
    }
    const std::int64_t limit = std::int64_t(a->scrollPos) + farEdge - size - 1;
    a->scrollLimit = std::int32_t(std::clamp<std::int64_t>(limit, INT32_MIN, INT32_MAX));
    const int bar = layout.horizontal ? SB_HORZ : SB_VERT;
    const bool show = layout.horizontal ? std::int64_t(a->scrollLimit) + size > 0 : a->scrollLimit > 0;
    if (show) {
        ShowScrollBar(a->window, bar, TRUE);
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = a->scrollLimit + size;
        info.nPage = UINT(std::max(0, size));
        SetScrollInfo(a->window, bar, &info, TRUE);
    } else {
        ShowScrollBar(a->window, bar, FALSE);
    }
    (layout.horizontal ? a->hBarShown : a->vBarShown) = show ? 1 : 0;
    if (a->scrollPos > a->scrollLimit) {
        a->scrollPos = std::max(a->scrollLimit, 0);
        InvalidateRect(a->window, nullptr, FALSE);
    }
    gUpdatingBars = false;
}

int ThumbRegister() {
    if (ObjRegisterType(&kThumbType) != 0) return -1;
    WNDCLASSA wc;
    wc.lpfnWndProc = ThumbProc;
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    wc.lpszClassName = kThumbClass;
    if (RegisterClassA(&wc) == 0) {
        ObjUnregisterType(&kThumbType);
        return -1;
    }
    CacheSetThumbHooks({&ThumbStartBuilding, &ThumbFindPending});
    gCellCursor = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(205));
    PackLoadIndex();
    return 0;
}

void ThumbUnregister() {
    CacheSetThumbHooks({});
    UnregisterClassA(kThumbClass, 0);
    ThumbClearList();
    while (CacheCount() > 0) CacheRemove(0);
    if (gCellCursor != 0) DestroyCursor(gCellCursor);
    gCellCursor = 0;
}

ThumbArea* ThumbCreate(HWND parent) {
    auto* a = static_cast<ThumbArea*>(UiAllocRecord(sizeof(ThumbArea)));
    if (a == nullptr) return nullptr;
    a->cellWidth = a->cellHeight = 100;
    a->pictureWidth = a->pictureHeight = 100;
    a->window = CreateWindowExA(0, kThumbClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 100, 100,
                                parent, 0, 0, nullptr);
    if (a->window == 0) {
        UiFreeRecord(a);
        return nullptr;
    }
    UiAttachRecord(a->window, a);
    ShowScrollBar(a->window, SB_HORZ, FALSE);
    ShowScrollBar(a->window, SB_VERT, FALSE);
    ThumbRebuildList();
    return a;
}

void ThumbRedrawEntry(std::int32_t index) {
    const ThumbArea* area = ThumbTheArea();
    if (area == nullptr || index < 0 || std::size_t(index) >= gEntries.size()) return;
    ThumbBuild(area->window, index, true);
}
