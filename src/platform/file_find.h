// Listing a folder, or the machine's drives, one entry at a time.
#pragma once

#include <cstdint>

#include "host/fs/files.h"

struct FileFind;
using FileFindNextFn = WORD (*)(FileFind* find);
using FileFindCloseFn = void (*)(FileFind* find);

struct FileFind {
    FileFindNextFn next = nullptr;    // FileFindNext, or "no more" for a one-drive listing
    FileFindCloseFn close = nullptr;  // FileFindClose
    HANDLE findHandle = 0;            // 0 for drive listings
    // The current entry. A drive stands as "C:" in the short-name field with
    // an empty long name and the directory attribute. A file whose short name
    // the system left empty has its long name upper-cased there, and when
    // that equals the long name the long name is cleared: take the long name
    // when it is not empty, else the short name. The last-write time is local.
    WIN32_FIND_DATAA findData;
    WORD dosTime = 0;  // of the last-write time in local time
    WORD dosDate = 0;
    std::int32_t valid = 0;  // 1 while findData holds an entry
};

// Starts a listing: the pattern "" or exactly "*.*" lists the present drives,
// a letter and a colon ("C:") that one drive, anything else the matching
// entries of a folder ('/' or '\' separators). Null when there is no entry,
// no such drive, no memory, or the reserved value is not 0.
FileFind* FileFindFirst(const char* pattern, std::int32_t reserved);
// 1 with the next entry, 0 when there are no more, 0xffff on an error.
WORD FileFindNext(FileFind* find);
// Ends the listing and frees the record.
void FileFindClose(FileFind* find);
