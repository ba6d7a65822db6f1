// What the window types share: their record kept as the window property
// "mini", rectangles in the parent's client coordinates, visibility from a
// text, pictures drawn into windows, and keys and the wheel handed on.
#pragma once

#include <cstdint>

#include "host/base.h"

struct Bitmap;

inline constexpr char kUiRecordProperty[] = "mini";

// Records live in moveable global memory, zero-filled; the property holds
// the block's handle. Null when allocation fails.
void* UiAllocRecord(std::size_t bytes);
void UiFreeRecord(void* record);
// The record of a window (null when it has none).
void* UiRecordOf(HWND hwnd);
template <typename T>
T* UiRecord(HWND hwnd) {
    return static_cast<T*>(UiRecordOf(hwnd));
}
void UiAttachRecord(HWND hwnd, void* record);

// The window's rectangle in its parent's client coordinates (on the screen
// for a top-level window).
RECT UiRectInParent(HWND hwnd);
// Sets one of ids 14..19 on that rectangle and moves the window (no
// activation, no Z-order change) when it changed.
void UiSetRectInParent(HWND hwnd, std::int32_t keywordId, const char* text);
// The text read as a decimal number (0 for none).
long UiNumberOf(const char* text);
// Shown when the first character's code is odd (as in "1"), else hidden.
bool UiOddText(const char* text);
// "1" or "0" in the scratch buffer.
char* UiVisibleText(HWND hwnd);
// The caption of the window in the scratch buffer.
char* UiCaptionText(HWND hwnd);

// The named bitmap object's picture copied, converted to 8 bits on an 8-bit
// screen; null when the name is no bitmap.
Bitmap* UiCopyPicture(const char* name);
// Selects and realizes the program palette in a paint context (nothing
// before the palette exists), so colours and pictures drawn next map to the
// program's colours on an 8-bit screen.
void UiSelectProgramPalette(HDC dc);
// Draws the whole picture stretched into the rectangle.
void UiDrawPicture(HDC dc, const Bitmap* bmp, const RECT& rect);

// Keys go to the "thumbArea" window when it exists, else to the "viewer"
// window; the wheel to the "thumbArea" window.
void UiForwardKey(UINT message, WPARAM wParam, LPARAM lParam);
void UiForwardWheel(WPARAM wParam, LPARAM lParam);

// The pictures and texts of records, freed with the record.
void UiFreeText(char*& text);
void UiFreePicture(Bitmap*& bmp);
