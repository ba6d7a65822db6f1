#include "ui/ui_window.h"

#include <cstdlib>

#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/memory.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_draw.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "ui/ui_objects.h"

void* UiAllocRecord(std::size_t bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    return block != 0 ? GlobalLock(block) : nullptr;
}

void UiFreeRecord(void* record) {
    if (record == nullptr) return;
    const HGLOBAL block = GlobalHandle(record);
    GlobalUnlock(block);
    GlobalFree(block);
}

void* UiRecordOf(HWND hwnd) {
    const HANDLE block = GetPropA(hwnd, kUiRecordProperty);
    if (block == 0) return nullptr;
    void* record = GlobalLock(block);
    GlobalUnlock(block);
    return record;
}

void UiAttachRecord(HWND hwnd, void* record) { SetPropA(hwnd, kUiRecordProperty, GlobalHandle(record)); }

RECT UiRectInParent(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    if (const HWND parent = GetParent(hwnd)) {
        POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
        ScreenToClient(parent, &corners[0]);
        ScreenToClient(parent, &corners[1]);
        rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    return rect;
}

void UiSetRectInParent(HWND hwnd, std::int32_t keywordId, const char* text) {
    RECT rect = UiRectInParent(hwnd);
    if (ScriptSetRectValue(keywordId, text, rect) == 1)
        SetWindowPos(hwnd, 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOACTIVATE | SWP_NOZORDER);
}

long UiNumberOf(const char* text) { return std::strtol(text != nullptr ? text : "", nullptr, 10); }

bool UiOddText(const char* text) { return text != nullptr && (static_cast<unsigned char>(text[0]) & 1) != 0; }

char* UiVisibleText(HWND hwnd) { return ScriptNumberText(IsWindowVisible(hwnd) ? 1 : 0); }

char* UiCaptionText(HWND hwnd) {
    const int length = GetWindowTextLengthA(hwnd);
    char* text = ScriptScratchText(std::size_t(length) + 1);
    if (text != nullptr) GetWindowTextA(hwnd, text, length + 1);
    return text;
}

Bitmap* UiCopyPicture(const char* name) {
    const Bitmap* source = UiPicture(name);
    if (source == nullptr) return nullptr;
    Bitmap* copy = BitCopy(source);
    if (copy != nullptr && copy->bits == 24 && PalScreenBits == 8) {
        Bitmap* converted = BitConvert(copy, 8);
        if (converted != nullptr) {
            BitDestroy(copy);
            copy = converted;
        }
    }
    return copy;
}

void UiSelectProgramPalette(HDC dc) {
    if (PalPalette == 0) return;
    SelectPalette(dc, PalPalette, FALSE);
    RealizePalette(dc);
}

void UiDrawPicture(HDC dc, const Bitmap* bmp, const RECT& rect) {
    if (bmp != nullptr) BitDraw(bmp, dc, &rect);
}

void UiForwardKey(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND target = UiWindowOf("thumbArea");
    if (target == 0) target = UiWindowOf("viewer");
    if (target != 0) SendMessageA(target, message, wParam, lParam);
}

void UiForwardWheel(WPARAM wParam, LPARAM lParam) {
    if (const HWND target = UiWindowOf("thumbArea")) SendMessageA(target, WM_MOUSEWHEEL, wParam, lParam);
}

void UiFreeText(char*& text) {
    std::free(text);
    text = nullptr;
}

void UiFreePicture(Bitmap*& bmp) {
    if (bmp != nullptr) BitDestroy(bmp);
    bmp = nullptr;
}
