// The save dialog shown to the user on the X display: the desktop's own
// file chooser program (zenity), run as a child process like the message
// boxes (host/sdl/message_box.h).
#pragma once

#include <string>
#include <vector>

#include "host/desktop/back_end.h"

namespace host {

// The dialog program's arguments for a request: a save chooser with the
// title, the initial file (as a machine path, absolute), one file filter a
// description and its patterns, and the overwrite question when the request
// asks for it. Every value is joined to its option, so none can be taken for
// an option itself.
std::vector<std::string> SaveDialogCommandFor(const SaveDialogRequest& request);

// Shows the dialog and waits for the user: true with the chosen path (ANSI,
// names outside the code page in the reversible form) when confirmed; false
// when cancelled, or when the program cannot run, which a line on stderr
// says.
bool ShowUserSaveDialog(const SaveDialogRequest& request, std::string& path);

// Tests: the dialog program run in place of "zenity" (an empty name
// restores it).
void SetSaveDialogProgram(const std::string& program);

}  // namespace host
