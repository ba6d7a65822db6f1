// The "button" and "static" window types: child windows that show pictures.
// A button shows the picture of its state (normal, pointed at, pressed) and
// runs script functions on entering, leaving and clicking; a static shows a
// tiled picture or a solid colour.
#pragma once

#include <cstdint>

#include "host/base.h"

struct Bitmap;

struct CtlButton {
    HWND window;
    Bitmap* normal;
    Bitmap* over;
    Bitmap* down;
    char* size;
    char* trigger;
    char* in;
    char* out;
    std::int32_t pressed;  // 1 between press and release
    std::int32_t state;    // 0 normal, 1 over, 2 down
};

struct CtlStatic {
    HWND window;
    Bitmap* picture;
    COLORREF color;
    char* size;
};

// Register the script type and the window class ("btn", "sta"); -1 when
// either fails (the type is unregistered again).
int CtlRegisterButton();
int CtlRegisterStatic();
int CtlUnregisterButton();
int CtlUnregisterStatic();

// The record and its 100 x 100 child window under the parent; null when
// either cannot be made.
CtlButton* CtlCreateButton(HWND parent);
CtlStatic* CtlCreateStatic(HWND parent);
