#include "display/palette/pal_ddb_cache.h"

#include "host/kernel/heap.h"

PalDdbCacheTable PalDdbCache;

void PalFreeDdbEntry(PalDdbEntry& entry) {
    if (entry.bitmap != 0) DeleteObject(entry.bitmap);
    host::HeapRelease(entry.buffer);
    entry = PalDdbEntry{};
}

void PalReleaseDdbCache() {
    while (PalDdbCache.count > 0) PalFreeDdbEntry(PalDdbCache.entries[--PalDdbCache.count]);
}
