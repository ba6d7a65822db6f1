// Windows of another program on the desktop: a back end embeds a window it
// was handed (the preview's parent), and tests stand in for one.
#pragma once

#include "host/base.h"

namespace host {

// A top-level window of another program: it exists, has a rectangle, can be
// a parent of the program's windows, and gets no messages of its own.
// Destroying it destroys the program's windows under it.
HWND CreateForeignWindow(const RECT& rect, bool visible = true);
bool DestroyForeignWindow(HWND hwnd);

}  // namespace host
