// Shared pieces of the host's file services: text conversion between the
// ANSI code page (Windows-1252) and the machine's UTF-8 names, letter-case
// folding, path resolution and the last-error cell.
#pragma once

#include <string>
#include <string_view>

#include "host/base.h"

namespace host::fs {

// Windows-1252 text to UTF-8 (the five unassigned bytes map to the C1
// controls of the same value, as the platform's conversion does).
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252; a character the code page lacks, or a malformed
// byte, becomes '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// The upper-case form of one Windows-1252 character (letters of the code
// page only; everything else is returned as it is).
unsigned char FoldAnsi(unsigned char c);
std::string FoldAnsi(std::string_view text);

// Result of resolving a Windows path.
struct Resolved {
    std::string path;        // machine path; empty when `ok` is false
    bool ok = false;
    bool lastExists = false; // the final component was found
    DWORD error = 0;         // when !ok: ERROR_PATH_NOT_FOUND or ERROR_INVALID_PARAMETER
};
// Resolves a Windows path component by component (exact name first, then a
// case-insensitive match). The final component may be missing.
Resolved Resolve(std::string_view windowsPath);

// Sets the calling thread's last error.
void SetError(DWORD error);
// Maps an errno value of a failed call to the platform's error code.
DWORD ErrorFromErrno(int err, DWORD fallback);

}  // namespace host::fs
