// Message boxes shown to the user on the X display, in the platform's button
// sets, through the X toolkit's own box program (xmessage). SDL's message box
// forks the program inside itself (or wants zenity), which a program with
// several threads cannot do safely; a separate, spawned program can.
#pragma once

#include <string>
#include <vector>

#include "host/base.h"

namespace host {

// The box program's arguments and what it reads on its standard input. The
// text goes through the input (`-file -`), never through the arguments, so no
// text can be taken for an option.
struct MessageBoxCommand {
    std::vector<std::string> argv;
    std::string input;
};
MessageBoxCommand MessageBoxCommandFor(const std::string& text, const std::string& caption, UINT type);

// Shows a box with the buttons and default button `type` asks for and
// returns the button chosen (IDOK ...); closing the box, or a box that cannot
// be shown, picks its cancel button, else its default button.
int ShowUserMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// Tests: the box program run in place of "xmessage" (an empty name restores
// it).
void SetMessageBoxProgram(const std::string& program);

}  // namespace host
