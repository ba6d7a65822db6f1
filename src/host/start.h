// The start of the host layer and of the program on a back end.
//
// StartHost installs, once, what the host's services hand each other at
// start-up (the file handles' range in CloseHandle, GDI's hooks in USER, the
// library entries of "user32.dll" and "DDRAW.DLL") and makes the headless
// back end the desktop's. Every program and every test program calls it
// before anything else (RunProgram does).
//
// The back ends are the folders of src/host/ with a back_end_ops.cpp
// (host/desktop/back_end.h): "headless" (src/host/headless/) and "sdl"
// (src/host/sdl/). One is chosen once at start: the one KALIDOR_BACKEND
// names, when it can start, else the available one of the highest rank;
// headless, which is always available, when nothing else is.
#pragma once

#include <cstdint>
#include <vector>

#include "host/desktop/back_end.h"
#include "host/kernel/process.h"

namespace host {

void StartHost();

// Every back end the build holds, and the one of that name (null if none).
const std::vector<const BackEnd*>& BackEnds();
const BackEnd* FindBackEnd(const char* name);

// What KALIDOR_BACKEND and the machine choose.
const BackEnd& ChooseBackEnd();

// Starts the host, records the command line and runs winMain on the chosen
// back end; the result is winMain's, the process's exit code. Headless, it
// says so on the standard error stream ("kalidor: no display; running
// headless") and runs winMain on the calling thread. While it runs, SIGTERM
// and SIGINT post WM_QUIT to winMain's thread, so the program ends as on a
// quit message; the result is then 130 after SIGINT. A second signal ends
// the process at once.
int RunProgram(int argc, char** argv, WinMainFn winMain);

// The back end started by RunProgram (headless before and after it).
const BackEnd& ActiveBackEnd();

// The window a screen-saver preview is shown in, from the number its command
// line carries (the active back end's openPreviewParent); 0 when there is no
// such window.
HWND OpenPreviewParent(std::uint32_t number);

}  // namespace host
