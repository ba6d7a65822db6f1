// The "window" window type: the program's top-level windows. A window with a
// title has a title bar; it may be resizable; it paints itself grey, runs a
// script function when its client size changes and another when the user
// closes it, and hands keys and the wheel on. In screen-saver mode every such
// window loses its frame and covers the whole virtual screen.
#pragma once

#include <cstdint>

#include "host/base.h"

struct CtlWindow {
    HWND window;
    char* size;    // function run when the client size changes
    char* close;   // function run when the window is closed
    std::int32_t pendingMaximize;
    std::int32_t checkingSize;  // the size check is running
};

// The outer width and height of a window as it is made.
inline constexpr std::int32_t CtlNewWindowSize = 100;

// Registers the type and the class "wnd"; -1 when either fails.
int CtlRegisterWindow();
// A top-level window (owned by the owner when given) with the title as its
// text, 100 x 100 at 0, 0; null when it cannot be made.
CtlWindow* CtlCreateWindow(HWND owner, const char* title, bool resizable);
// In screen-saver mode: removes the frame and places the window over the
// whole virtual screen; 1. Otherwise 0 and nothing changes.
int CtlCoverScreen(HWND hwnd);
