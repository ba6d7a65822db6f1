// Mutexes with the platform's semantics: owned by a thread, recursive (each
// wait that succeeds needs one release), waits that count for the host clock.
//
// A named mutex is also a lock file in the user's runtime folder (or the folder
// KALIDOR_OBJECT_FOLDER names), held for as
// long as the mutex is open. The folder must belong to the user and be closed
// to others (else CreateMutexA fails with ERROR_ACCESS_DENIED); the lock file
// is never reached through a symbolic link. CreateMutexA of a name that this process already
// has open, or that another live process of the same user holds, returns a
// handle and sets ERROR_ALREADY_EXISTS (else the last error is 0). Waits and
// releases act inside this process only.
#pragma once

#include <string>

#include "host/base.h"

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Security attributes are not supported and must be null. Returns 0 on failure.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name);
// WAIT_OBJECT_0 once the calling thread owns the mutex, WAIT_TIMEOUT when the
// timeout (host milliseconds) passes first, WAIT_FAILED (ERROR_INVALID_HANDLE)
// for a handle that is not a mutex.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);

namespace host {

// The folder of the named mutexes' lock files; empty restores the default
// ($KALIDOR_OBJECT_FOLDER; else $XDG_RUNTIME_DIR or the temporary folder,
// then "kalidor-<uid>").
void SetNamedObjectFolder(const std::string& folder);
// The lock file a name maps to (characters other than letters, digits, '-'
// and '_' are written as %XX, so a name never leaves the folder).
std::string NamedObjectPath(const char* name);

}  // namespace host
