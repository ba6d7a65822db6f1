// The calling thread's last-error value. The error codes themselves are
// listed with the file service (host/fs/files.h) and here for the codes only
// the kernel services leave.
#pragma once

#include "host/base.h"
#include "host/fs/files.h"

DWORD GetLastError();
void SetLastError(DWORD error);

inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
