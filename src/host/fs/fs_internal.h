// Shared pieces of the host's file services: letter-case folding, path
// resolution and the last-error cell. Names pass between the ANSI code page
// and the machine with the conversions of host/kernel/code_page.h.
#pragma once

#include <string>
#include <string_view>

#include "host/base.h"
#include "host/kernel/code_page.h"

namespace host::fs {

// The upper-case form of one Windows-1252 character (letters of the code
// page only; everything else is returned as it is).
unsigned char FoldAnsi(unsigned char c);
// The upper-case form of a name; its reversible forms (host/kernel/code_page.h)
// stay as they are.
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
