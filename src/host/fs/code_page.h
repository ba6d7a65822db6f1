// Text in the ANSI code page (Windows-1252), the program's text, and the
// machine's UTF-8, for every host service that passes text to the machine
// (file names, fonts, boxes shown to the user).
#pragma once

#include <string>
#include <string_view>

namespace host::fs {

// Windows-1252 text to UTF-8 (the five unassigned bytes map to the C1
// controls of the same value, as the platform's conversion does).
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252; a character the code page lacks, or a malformed
// byte, becomes '?'.
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace host::fs
