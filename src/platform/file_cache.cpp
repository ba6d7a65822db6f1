#include "platform/file_cache.h"

#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/alloc.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "platform/util.h"

namespace {

CacheThumbHooks gThumb;

// Oldest first. A deque, so that evicting the oldest entry of a full cache
// (every addition then) takes constant time.
std::deque<CacheEntry> gEntries;
std::int64_t gBytes = 0;

// The cached bytes in a new memory stream at position 0; null when the
// stream cannot be made or filled.
FileStream* CopyOut(const CacheEntry& entry) {
    FileStream* stream = FileNewMemStream();
    if (!stream) return nullptr;
    if (StreamWrite(stream, entry.data, entry.size) != entry.size) {
        StreamClose(stream);
        return nullptr;
    }
    StreamSeek(stream, 0, 0);
    return stream;
}

}  // namespace

FileStream* CacheOpen(const char* name) {
    if (!name) return nullptr;
    for (const CacheEntry& entry : gEntries) {
        if (UtilCompareTextNoCase(entry.name.c_str(), name, INT32_MAX) != 0) continue;
        if (FileStream* stream = CopyOut(entry)) return stream;
        break;
    }
    return FileOpen(name, FileReadFlags);
}

void CacheRemove(std::int32_t index) {
    if (index < 0 || index >= std::int32_t(gEntries.size())) return;
    CacheEntry& entry = gEntries[std::size_t(index)];
    PlatFree(entry.data);
    gBytes -= entry.size;
    gEntries.erase(gEntries.begin() + index);
}

int CacheAdd(const char* name, std::uint8_t* data, std::int32_t size) {
    if (!name || size < 0) return -1;
    while (!gEntries.empty() &&
           (std::int32_t(gEntries.size()) + 1 >= CacheMaxEntries || gBytes + size > CacheMaxBytes)) {
        CacheRemove(0);
    }
    try {
        gEntries.push_back({name, data, size});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    gBytes += size;
    if (gThumb.pictureAdded) gThumb.pictureAdded();
    return 0;
}

std::int32_t CacheCount() { return std::int32_t(gEntries.size()); }
std::int64_t CacheBytes() { return gBytes; }

const CacheEntry* CacheEntryAt(std::int32_t index) {
    if (index < 0 || index >= std::int32_t(gEntries.size())) return nullptr;
    return &gEntries[std::size_t(index)];
}

int CacheFindPending(const char* name) {
    return name && gThumb.findPending ? gThumb.findPending(name) : 0;
}

void CacheSetThumbHooks(const CacheThumbHooks& hooks) { gThumb = hooks; }
