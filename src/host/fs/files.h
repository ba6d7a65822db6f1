// Files and folders of the host layer, shaped like the platform's kernel calls.
//
// Paths are Windows paths over the machine's case-sensitive file system:
// - '\' and '/' both separate components;
// - "C:" (either case) names the root; a path that starts with a separator is
//   rooted too; anything else is relative to the current folder;
// - every component is first looked up by its exact name and, when that is
//   absent, by a case-insensitive comparison with the folder's entries (the
//   first in sorted order wins), so "IMAGES\Pic.JPG" finds images/pic.jpg;
// - names are ANSI text in Windows-1252 and are turned into UTF-8 for the
//   machine; names the machine gives back are in the code page, with the
//   reversible form of host/kernel/code_page.h for what it lacks.
// File handles are opaque 32-bit values from the host's handle table.
#pragma once

#include <cstdint>
#include <string>

#include "host/base.h"
#include "host/kernel/errors.h"
#include "host/kernel/handles.h"

// ---- constants -------------------------------------------------------------

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// Error codes the file calls leave for GetLastError are the kernel's
// (host/kernel/errors.h).

// ---- records ---------------------------------------------------------------

// 100-nanosecond intervals since 1 January 1601.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    char cFileName[MAX_PATH] = {};
    // The 8.3 name; empty when the long name already is a valid 8.3 name.
    char cAlternateFileName[14] = {};
};

// ---- files -----------------------------------------------------------------

// Sharing modes are accepted but not enforced. Security attributes and the
// template handle are not supported and must be null / 0. Only regular files
// open: a folder, FIFO, device or socket fails with ERROR_ACCESS_DENIED. Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                   void* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// `overlapped` must be null. A handle opened without GENERIC_READ (or
// GENERIC_WRITE for WriteFile) fails with ERROR_ACCESS_DENIED. At the end of
// the file ReadFile succeeds with 0 bytes read.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               void* overlapped);
// With `distanceToMoveHigh` null the distance is a signed 32-bit value. A
// target before the start fails with ERROR_NEGATIVE_SEEK; a target past the
// end is allowed. Returns the low 32 bits of the new position, or
// INVALID_SET_FILE_POINTER (then GetLastError tells a failure from a
// position of 0xFFFFFFFF when the high word was asked for).
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);
// Writes the file's data through to the disk (a handle without
// GENERIC_WRITE fails with ERROR_ACCESS_DENIED).
BOOL FlushFileBuffers(HANDLE file);
BOOL DeleteFileA(const char* fileName);
BOOL CreateDirectoryA(const char* pathName, void* securityAttributes);
// Renames a file in one step. With MOVEFILE_REPLACE_EXISTING an existing file
// of the new name is replaced (a reader never sees a half-written file)
// unless it is read-only (no write permission for anyone, as FindFirstFileA
// reports FILE_ATTRIBUTE_READONLY), which fails with ERROR_ACCESS_DENIED;
// without the flag that fails with ERROR_ALREADY_EXISTS. Folders are not moved
// (ERROR_ACCESS_DENIED); a missing source gives ERROR_FILE_NOT_FOUND.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExA(const char* existingFileName, const char* newFileName, DWORD flags);

// File and find handles are multiples of 4 in this range; no other host
// service hands out values inside it.
inline constexpr HANDLE FsHandleFirst = 0x00F00000u;
inline constexpr HANDLE FsHandleLast = 0x00FFFFFCu;

// Closes a file handle of this service. FALSE (ERROR_INVALID_HANDLE) when the
// handle is not an open file handle (find handles close with FindClose). The
// kernel's CloseHandle hands the handles of this range here (installed at
// start-up: host::FsInstall).
BOOL FsCloseFile(HANDLE file);
namespace host {
// True when the handle is an open file handle of this service.
bool FsIsFileHandle(HANDLE handle);
// Hands the file handles' range to the kernel's CloseHandle.
void FsInstall();
}  // namespace host

// ---- folder listings -------------------------------------------------------

// Lists the entries of one folder that match the last component of the
// pattern. Wildcards: '*' any run of characters, '?' any one character;
// comparisons ignore case; a pattern ending in ".*" also matches names with no
// extension (so "*.*" matches every name) and one ending in "." matches names
// with no extension. "." and ".." are listed first (when the pattern matches
// them), then the entries in case-insensitive name order. No match: the
// result is INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND when the folder is missing).
HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE findFile);

// Bit n set: drive letter 'A' + n is present. The machine has C: alone unless
// a test says otherwise (host::FsSetLogicalDrives).
DWORD GetLogicalDrives();
// Accepted and remembered; the machine never shows critical-error boxes.
// Returns the previous mode.
UINT SetErrorMode(UINT mode);

// ---- time ------------------------------------------------------------------

struct SYSTEMTIME {
    WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    WORD wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// Adds the local time zone's current offset from UTC (one bias for all
// dates, as the platform does).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
// DOS date: bits 9-15 year - 1980, 5-8 month, 0-4 day; DOS time: bits 11-15
// hour, 5-10 minute, 0-4 second / 2. FALSE for a year outside 1980..2107.
BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// ---- test controls ---------------------------------------------------------

namespace host {

// The machine path a Windows path resolves to (components found as described
// at the top); the last component may be missing. Empty when a folder on the
// way is missing or the drive is unknown.
std::string FsResolvePath(const char* windowsPath);

// Present drives for GetLogicalDrives; C: stays the only drive that maps to a
// folder (the root).
void FsSetLogicalDrives(DWORD mask);

// The local time zone's offset from UTC in minutes east for
// FileTimeToLocalFileTime; unset means the machine's own zone.
void FsSetTimeZoneBias(int minutesEast);
void FsClearTimeZoneBias();

// Failure injection. A fault applies to calls of one kind on files whose
// machine path contains `pathPart` (empty: every file). The first `skip`
// matching calls pass; the next `count` (-1: all later ones) are hit. A hit
// open or flush fails with `error`; a hit read or write either fails with
// `error` (`limit` < 0) or transfers at most `limit` bytes and succeeds (a
// short read or write).
enum class FsOp { Open, Read, Write, Flush };
struct FsFault {
    FsOp op = FsOp::Open;
    std::string pathPart;
    int skip = 0;
    int count = 1;
    std::int64_t limit = -1;
    DWORD error = ERROR_ACCESS_DENIED;
};
void FsAddFault(const FsFault& fault);
void FsClearFaults();

// Number of file and find handles still open (for leak checks in tests).
int FsOpenHandleCount();

}  // namespace host
