// The file-data cache in front of FileOpen: names held here are served from
// memory (CacheOpen in platform/file_stream.h), looked up with the case of
// the letters A to Z ignored. At most 19999 entries, and at most 0x500000
// bytes in sum after an addition unless one entry alone is larger; the
// oldest entries go first.
#pragma once

#include <cstdint>

inline constexpr std::int32_t CacheMaxEntries = 20000;
inline constexpr std::int64_t CacheMaxBytes = 0x500000;

// Adds a copy of the name with the data block, which the cache takes over
// (a block from malloc); 0, or -1 when the name cannot be copied (the block
// is not taken then). Starts the thumbnail area's building timer when it is
// not running.
int CacheAdd(const char* name, std::uint8_t* data, std::int32_t size);
// Removes entry `index` (oldest first); out-of-range indexes do nothing.
void CacheRemove(std::int32_t index);
std::int32_t CacheCount();
std::int64_t CacheBytes();

// 1 when the thumbnail area's pending name list is active and holds the name
// (case ignored), which then moves to the front of the list; else 0.
int CacheFindPending(const char* name);
