// The cache of 15/16-bit device-dependent bitmaps through which GDI
// presentation dithers DIBs onto high-colour screens (display/palette/pal_blit.h).
#pragma once

#include <cstdint>

#include "host/gdi/gdi.h"

// One cached bitmap, keyed by width and height.
struct PalDdbEntry {
    BITMAP desc;            // type 0, width, height, 2 x width bytes a row, 1 plane, 15 or 16 bits
    BYTE* buffer = nullptr; // owned pixel buffer
    HBITMAP bitmap = 0;
};

// The four most recently made sizes, oldest first.
struct PalDdbCacheTable {
    std::int32_t count = 0;
    PalDdbEntry entries[4];
};
extern PalDdbCacheTable PalDdbCache;

// Deletes the entry's bitmap and frees its buffer; the entry is empty then.
void PalFreeDdbEntry(PalDdbEntry& entry);
// Releases every cached bitmap with its buffer, last first.
void PalReleaseDdbCache();
