// Starting programs and the user's browser, without a shell: the program and
// each argument reach the new process as separate strings, so no character
// of a link or a path is interpreted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/base.h"

// Splits the command line by the platform's argument rules (blanks separate,
// double quotes group, backslashes escape only before a quote) and starts the
// first word as the program. A name without '/' or '\' is looked for as the
// platform does: in the program's own folder, the current folder, then the
// folders of PATH (one that cannot be searched is passed over). Returns 33 once the
// process has started; 2 (file not found) when the program cannot be found, 11 (bad format) when it cannot be run, 0 for an empty
// command line. `show` is accepted.
UINT WinExec(const char* commandLine, UINT show);

namespace host {

// The platform's argument rules as WinExec applies them.
std::vector<std::string> SplitCommandLine(const char* commandLine);
// Starts argv[0] with the given arguments; the same results as WinExec.
UINT StartProgram(const std::vector<std::string>& argv);

// The browser command that stands in for the registry value
// "htmlfile\shell\open\command": "xdg-open" unless a test changed it; false
// when no browser is set.
bool BrowserLookup(std::string* command);
// Starts the browser command with the link as its one argument; the same
// results as WinExec (31 or less is a failure, also when no browser is set).
// A link beginning with '-' is refused (2), as the browser would read it as
// an option.
UINT OpenInBrowser(const char* url);
// Tests: the browser program (nullopt: none is set); Reset restores "xdg-open".
void SetBrowserProgram(std::optional<std::string> program);
void ResetBrowserProgram();

}  // namespace host
