// The program's start on a real screen or headless.
//
// The back end is chosen once at start: the SDL2 screen when a display can be
// opened, headless otherwise, or as the environment setting KALIDOR_BACKEND
// asks ("sdl" or "headless"). On the screen, SDL runs on the process's main
// thread (events, windows, presenting) and WinMain runs on a second thread,
// the program's user-interface thread; the host's multimedia-timer thread is
// the third. The main thread never waits for the user-interface thread except
// to hand it a move of a window that the user dragged, which goes through a
// forwarding thread of its own.
//
// What the screen shows is the virtual desktop: the monitors mirror the real
// displays (positions, sizes, refresh rates, 32-bit blue-green-red-0 pixels),
// every visible top-level window of the program is an SDL window at the same
// place, and presenting copies the window's rectangle out of the monitor
// framebuffers, so GDI output and direct DirectDraw writes are what the user
// sees. Windows with a caption get a decorated SDL window showing their client
// area (the frame is the window manager's, and the user's moves and, with a
// sizing frame, resizes reach the window); others are borderless and show the
// whole window. SDL input becomes the program's input messages, and message
// boxes are shown to the user (host/sdl/message_box.h) while the program's
// thread goes on dispatching.
#pragma once

#include <cstdint>
#include <string>

#include "host/kernel/process.h"

namespace host {

enum class BackEndKind { Headless, Sdl };

// What KALIDOR_BACKEND and the machine choose; Sdl only when SDL's video
// subsystem starts.
BackEndKind ChooseBackEnd();

// Records the command line and runs winMain on the chosen back end; the
// result is winMain's, the process's exit code. Headless, it says so on the
// standard error stream and runs winMain on the calling thread.
int RunProgram(int argc, char** argv, WinMainFn winMain);

// The one back end started by RunProgram (Headless before it and in tests).
BackEndKind ActiveBackEnd();

// The window a screen-saver preview is shown in, from the number its command
// line carries. On the screen the number is an X11 window id: SDL embeds into
// that window, which becomes a foreign window of the virtual desktop whose
// contents (the program's child windows over it) are presented into it; it
// goes away when X closes it. Headless the number must name a window of the
// virtual desktop. 0 when there is no such window or SDL cannot embed into it.
HWND OpenPreviewParent(std::uint32_t number);

}  // namespace host
