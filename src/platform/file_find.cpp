#include "platform/file_find.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/alloc.h"
#include "platform/silent_errors.h"

namespace {

WORD NoMoreEntries(FileFind* find) {
    find->valid = 0;
    return 0;
}

void SetDrive(FileFind* find, char letter) {
    std::memset(find->findData.cAlternateFileName, 0, sizeof find->findData.cAlternateFileName);
    find->findData.cAlternateFileName[0] = letter;
    find->findData.cAlternateFileName[1] = ':';
    find->findData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
}

// The name rule of a file entry, then its local last-write time and the DOS
// date and time of that.
void ApplyEntryRules(FileFind* find) {
    WIN32_FIND_DATAA& data = find->findData;
    data.cAlternateFileName[sizeof data.cAlternateFileName - 1] = 0;
    if (data.cAlternateFileName[0] == 0) {
        // Cut to the field: 13 characters and the terminator.
        std::size_t n = strnlen(data.cFileName, sizeof data.cAlternateFileName - 1);
        std::memcpy(data.cAlternateFileName, data.cFileName, n);
        data.cAlternateFileName[n] = 0;
        for (char* c = data.cAlternateFileName; *c; ++c) {
            if (*c >= 'a' && *c <= 'z') *c = char(*c - 32);
        }
        if (std::strcmp(data.cAlternateFileName, data.cFileName) == 0) data.cFileName[0] = 0;
    }
    FILETIME local;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    data.ftLastWriteTime = local;
    // A time the DOS fields cannot hold (before 1980, after 2107) gives 0,
    // not the values of the entry before.
    if (!FileTimeToDosDateTime(&local, &find->dosDate, &find->dosTime)) {
        find->dosDate = 0;
        find->dosTime = 0;
    }
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

FileFind* FileFindFirst(const char* pattern, std::int32_t reserved) {
    if (reserved != 0 || !pattern) return nullptr;
    void* block = PlatAlloc(sizeof(FileFind));
    if (!block) return nullptr;
    auto* find = new (block) FileFind{};
    std::string converted(pattern);
    for (char& c : converted) {
        if (c == '/') c = '\\';
    }

    if (converted.empty() || std::strcmp(pattern, "*.*") == 0) {
        DWORD drives = GetLogicalDrives();
        int first = 0;
        while (first < 26 && !(drives & (1u << first))) ++first;
        if (first == 26) {
            PlatFree(find);
            return nullptr;
        }
        SetDrive(find, char('A' + first));
        find->next = FileFindNext;
    } else if (std::strlen(pattern) == 2 && pattern[1] == ':' && IsDriveLetter(pattern[0])) {
        char letter = char(pattern[0] & ~0x20);
        if (!(GetLogicalDrives() & (1u << (letter - 'A')))) {
            PlatFree(find);
            return nullptr;
        }
        SetDrive(find, letter);
        find->next = NoMoreEntries;
    } else {
        {
            SilentErrors silent;
            find->findHandle = FindFirstFileA(converted.c_str(), &find->findData);
        }
        if (find->findHandle == INVALID_HANDLE_VALUE) {
            PlatFree(find);
            return nullptr;
        }
        ApplyEntryRules(find);
        find->next = FileFindNext;
    }
    find->valid = 1;
    find->close = FileFindClose;
    return find;
}

WORD FileFindNext(FileFind* find) {
    find->valid = 0;
    if (find->findHandle == 0) {
        char letter = find->findData.cAlternateFileName[0];
        DWORD drives = GetLogicalDrives() >> (letter - 'A');
        if ((drives >> 1) == 0) return 0;
        do {
            ++letter;
            drives >>= 1;
        } while (!(drives & 1));
        SetDrive(find, letter);
        find->valid = 1;
        return 1;
    }
    BOOL found;
    {
        SilentErrors silent;
        found = FindNextFileA(find->findHandle, &find->findData);
    }
    if (!found) return GetLastError() == ERROR_NO_MORE_FILES ? 0 : 0xffff;
    ApplyEntryRules(find);
    find->valid = 1;
    return 1;
}

void FileFindClose(FileFind* find) {
    if (!find) return;
    if (find->findHandle != 0) {
        SilentErrors silent;
        FindClose(find->findHandle);
    }
    PlatFree(find);
}
