// What the user does, entering the desktop: keys, the mouse, the wheel, and
// the moves, resizes, activation and closing of top-level windows that the
// user makes on a back end's screen. The SDL back end feeds real input
// through these calls and tests feed synthetic input through the same ones.
// All may be called from any thread, and none waits for the program's
// threads.
#pragma once

#include <thread>

#include "host/base.h"

namespace host {

// Keys go to the focus window (else to the active window, as WM_SYSKEYDOWN
// and WM_SYSKEYUP); mouse input goes to the capturing window, else to the
// window under the cursor. Input is queued to the receiving window's thread.
// Button presses within the double-click time and distance of the previous
// press on the same window come as double clicks for classes with
// CS_DBLCLKS.
enum class MouseButton { Left, Right, Middle };
void InputKey(UINT virtualKey, bool down);
// Moves the cursor to a screen point.
void InputMouseMove(LONG x, LONG y);
void InputButton(MouseButton button, bool down);
// Turns the wheel by `delta` (WHEEL_DELTA per notch, positive away from the
// user); goes to the focus window.
void InputWheel(int delta);

// The user's handling of a top-level window on the screen, in terms of the
// part the back end shows (WindowView::shown: the client area of a window
// with a caption, else the whole window). Each is carried out by the
// window's own thread the next time it looks at its queue, as the platform
// runs a drag inside the window's thread.
//
// The shown part's top-left corner moved to a screen point; the window
// keeps its frame around it.
void InputUserMove(HWND hwnd, POINT shownTopLeft);
// The shown part took a new size; the frame keeps its thickness. Only
// windows with a sizing frame follow.
void InputUserResize(HWND hwnd, LONG width, LONG height);
// The user brought the window to the front (it becomes the foreground
// window).
void InputUserActivate(HWND hwnd);
// The user asked to close the window (WM_CLOSE). For a window of another
// program (foreign_window.h), that program closed it: it leaves the desktop and
// takes the program's windows over it along.
void InputUserClose(HWND hwnd);

// The session asks the program to end: WM_QUIT with the exit code in the
// queue of `thread` (the one that runs the program's message loop), as if
// that thread had called PostQuitMessage, so the program leaves its loop
// and shuts down the way it does on a quit of its own.
void InputEndSession(std::thread::id thread, int exitCode);

}  // namespace host
