// The table of open file and find handles of the host's file services.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/fs/files.h"

namespace host::fs {

// Closes its descriptor when the last user lets go of it.
struct OpenFile {
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    std::string path;  // machine path, for fault matching
};

struct OpenFind {
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

// New handles of the range FsHandleFirst..FsHandleLast; 0 when it is full.
HANDLE AddFile(std::shared_ptr<OpenFile> file);
HANDLE AddFind(std::shared_ptr<OpenFind> find);
// Null when the handle is not of that kind.
std::shared_ptr<OpenFile> GetFile(HANDLE handle);
std::shared_ptr<OpenFind> GetFind(HANDLE handle);
// Removes the handle from the table; null when it is not of that kind.
std::shared_ptr<OpenFile> TakeFile(HANDLE handle);
std::shared_ptr<OpenFind> TakeFind(HANDLE handle);

}  // namespace host::fs
