// The process: its command line, the program's file name, the version.
#pragma once

#include <string>
#include <vector>

#include "host/base.h"

// The whole command line: the program name, then every argument, joined by
// single blanks exactly as given (quotes the launcher passed stay in).
const char* GetCommandLineA();
// The program's file name as a Windows path ("C:\..." with '\' separators);
// `module` must be 0 or the program's own handle. Returns the length copied
// (truncated to size - 1 and terminated), 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size);
// The program's module handle for a null name, else the handle of a loaded
// library (see host/kernel/modules.h); 0 when not loaded.
HMODULE GetModuleHandleA(const char* name);
// Low byte major version, next byte minor, high bit set for the 9x family,
// high word the build. Default: an NT 5.1 system (0x0A280105).
DWORD GetVersion();

using WinMainFn = int (*)(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);

namespace host {

// Program start: records the command line from argv, the module file name
// (the machine path of the running program) and calls winMain with the
// arguments after the program name (joined by single blanks); its result is
// the exit code. The machine's texts reach the program in the code page, in
// the form the file calls open again (host/kernel/code_page.h).
int RunWinMain(int argc, char** argv, WinMainFn winMain);

// Tests and start-up: set the pieces RunWinMain sets. The words of the
// command line are ANSI text.
void SetCommandLine(const std::vector<std::string>& argv);
// A Windows path ("C:\kalidor\player.exe") or a machine path
// ("/opt/kalidor/player", turned into "C:\opt\kalidor\player" in the code
// page).
void SetModuleFileName(const std::string& path);
void SetVersion(DWORD version);

// The program's instance handle (what GetModuleHandleA(nullptr) returns).
inline constexpr HINSTANCE kProgramInstance = 0x00400000u;

}  // namespace host
