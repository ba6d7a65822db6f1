// The file-data cache in front of FileOpen: names held here are served from
// memory (CacheOpen), looked up with the case of
// the letters A to Z ignored. At most 19999 entries, and at most 0x500000
// bytes in sum after an addition unless one entry alone is larger; the
// oldest entries go first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_stream.h"

inline constexpr std::int32_t CacheMaxEntries = 20000;
inline constexpr std::int64_t CacheMaxBytes = 0x500000;

// A name held by the cache from memory, anything else through FileOpen
// (read). Positioned at 0; null on failure.
FileStream* CacheOpen(const char* name);

// Adds a copy of the name with the data block, which the cache takes over
// (a block from malloc); 0, or -1 when the name cannot be copied (the block
// is not taken then). Tells the thumbnail area (its pictureAdded hook), which
// starts its building timer when it is not running.
int CacheAdd(const char* name, std::uint8_t* data, std::int32_t size);
// Removes entry `index` (oldest first); out-of-range indexes do nothing.
void CacheRemove(std::int32_t index);
std::int32_t CacheCount();
std::int64_t CacheBytes();

// One cached file: its name, its bytes (owned by the cache) and their count.
struct CacheEntry {
    std::string name;
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
};
// Entry `index` (0 the oldest, CacheCount() - 1 the newest) for readers that
// use the cached bytes in place, such as the thumbnail area; null when the
// index is out of range. Valid until the cache next changes.
const CacheEntry* CacheEntryAt(std::int32_t index);

// 1 when the thumbnail area's pending name list is active and holds the name
// (case ignored), which then moves to the front of the list; else 0. The
// area answers through its findPending hook.
int CacheFindPending(const char* name);

// What the cache asks of the thumbnail area, which keeps its building timer
// and its pending picture names itself and registers these when it starts.
// Until it does (or after it registered empty hooks), nobody is told of an
// added picture and no name is pending.
struct CacheThumbHooks {
    void (*pictureAdded)() = nullptr;
    int (*findPending)(const char* name) = nullptr;
};
void CacheSetThumbHooks(const CacheThumbHooks& hooks);
