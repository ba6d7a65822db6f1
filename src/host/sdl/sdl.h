// The SDL2 back end: the program's windows on the user's screen.
//
// SDL runs on the process's main thread (events, windows, presenting) and
// WinMain on a second thread, the program's user-interface thread; the
// host's multimedia-timer thread is the third. The main thread never waits
// for the program's threads: what the user does enters through
// host/desktop/input.h, which hands moves and resizes to the window's own
// thread.
//
// The monitors mirror the real displays (positions, sizes, refresh rates,
// 32-bit blue-green-red-0 pixels). Every visible top-level window of the
// program is an SDL window at the same place, told by the desktop
// (host/desktop/back_end.h): windows with a caption get a decorated SDL window
// showing their client area (the frame is the window manager's), others are
// borderless and show the whole window. Once per refresh, in the middle of the
// refresh period that WaitForVerticalBlank counts, the windows whose pixels
// changed are presented with the latest finished frame, and so is every
// window X has just shown, resized or uncovered, at its current size.
// Message boxes and the save dialog are shown to the user
// (host/sdl/message_box.h, host/sdl/save_dialog.h).
#pragma once

#include "host/desktop/back_end.h"
#include "host/kernel/clock.h"

namespace host::sdl {

const BackEnd& BackEndOps();

// The sound output: one SDL audio device per stream, fed from SDL's
// callback (host/audio/audio_stream.h).
const AudioBackEnd& AudioOps();

// Tests: called on the main thread after a window's new pixels were put on
// the screen, with those pixels and the host time at which their reading
// began (the reader stood in line for the window's monitors then, so every
// frame finished before that time is in them); null for none.
using PresentObserver = void (*)(HWND hwnd, const BYTE* pixels, LONG width, LONG height, ClockNs readStart);
void SetPresentObserver(PresentObserver observer);

}  // namespace host::sdl
