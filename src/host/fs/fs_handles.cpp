/*
 * Maps handle numbers to shared file and find objects in one table behind one lock. Add hands out
 * the numbers; Get looks one up by kind and, for the Take functions, also removes it. Callers
 * receive a shared_ptr, so an object taken from the table by one thread lives until its last user
 * lets go.
 */
#include "host/fs/fs_handles.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <variant>

namespace host::fs {
namespace {

using Entry = std::variant<std::shared_ptr<OpenFile>, std::shared_ptr<OpenFind>>;

std::mutex gLock;
std::map<HANDLE, Entry> gTable;
HANDLE gNext = FsHandleFirst;

HANDLE Step(HANDLE h) { return h >= FsHandleLast ? FsHandleFirst : h + 4; }

// The next free value of the range, going round; 0 when all are in use.
HANDLE Add(Entry entry) {
    std::lock_guard<std::mutex> lock(gLock);
    constexpr std::size_t kRangeSize = (FsHandleLast - FsHandleFirst) / 4 + 1;
    // Checked before the search below, which would never end on a full table.
    if (gTable.size() >= kRangeSize) return 0;
    while (gTable.count(gNext)) gNext = Step(gNext);
    HANDLE h = gNext;
    gTable.emplace(h, std::move(entry));
    // Moves past the value just given, so a closed handle's number is not given again until the
    // range has gone round.
    gNext = Step(gNext);
    return h;
}

template <typename T>
std::shared_ptr<T> Get(HANDLE handle, bool take) {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gTable.find(handle);
    if (it == gTable.end()) return nullptr;
    auto* p = std::get_if<std::shared_ptr<T>>(&it->second);
    // A handle of the other kind stays in the table, so FindClose on a file handle fails and
    // removes nothing.
    if (!p) return nullptr;
    std::shared_ptr<T> out = *p;
    if (take) gTable.erase(it);
    return out;
}

}  // namespace

OpenFile::~OpenFile() {
    if (fd >= 0) close(fd);
}

HANDLE AddFile(std::shared_ptr<OpenFile> file) { return Add(std::move(file)); }
HANDLE AddFind(std::shared_ptr<OpenFind> find) { return Add(std::move(find)); }
std::shared_ptr<OpenFile> GetFile(HANDLE handle) { return Get<OpenFile>(handle, false); }
std::shared_ptr<OpenFind> GetFind(HANDLE handle) { return Get<OpenFind>(handle, false); }
std::shared_ptr<OpenFile> TakeFile(HANDLE handle) { return Get<OpenFile>(handle, true); }
std::shared_ptr<OpenFind> TakeFind(HANDLE handle) { return Get<OpenFind>(handle, true); }

}  // namespace host::fs

int host::FsOpenHandleCount() {
    std::lock_guard<std::mutex> lock(host::fs::gLock);
    return int(host::fs::gTable.size());
}
