// The picture in memory: 8 bits per pixel (a grey mask, or 256 colours through
// the palette) or 24 bits per pixel (blue, green, red), all rows in one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/base.h"

// One palette entry of a Bitmap: red, green, blue and a byte that stays 0.
struct BitPaletteEntry {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    BYTE reserved = 0;
};

struct Bitmap {
    char* name = nullptr;        // owned copy of the name given at creation
    BYTE** rows = nullptr;       // owned table, one pointer per row, top row first;
                                 // rows[0] is the start of the one pixel block
    std::int32_t width = 0;      // pixels per row
    std::int32_t height = 0;     // rows
    std::int32_t bits = 0;       // 8 or 24
    std::int32_t stride = 0;     // bytes per row: width (8) or 3 * width (24), unpadded
    BitPaletteEntry palette[256] = {};  // grey ramp for 8-bit pictures at creation
};

// Bytes after the last row of every pixel block that belong to no row, so that
// routines may read one 32-bit word at the last 24-bit pixel.
inline constexpr std::size_t kBitSpareBytes = 3;

// Largest picture the library makes: row table plus pixel block, in bytes.
inline constexpr std::size_t kBitMaxBytes = std::size_t(1) << 30;

// Probes the row length of a 24-bit device-dependent bitmap
// (PalProbeDdbPadding, display/palette/palette.h, which holds the flag). Returns 0.
int BitInit();
// Returns 0; nothing to release.
int BitShutdown();

// Gives the Bitmap a new row table of rowCount entries into one block of
// rowCount * stride + 3 bytes and stores it in bmp->rows (the old table is not
// freed). -1, with nothing kept, when an allocation fails or the size cannot be
// represented or exceeds kBitMaxBytes.
int BitAllocLines(Bitmap* bmp, std::size_t rowCount, std::size_t stride);

// A new Bitmap with uninitialised pixels, on the live list; null for a negative
// width or height, bits other than 8 and 24, a size over the cap, or no memory.
// Width and height 0 are allowed.
Bitmap* BitCreate(const char* name, std::int32_t width, std::int32_t height, std::int32_t bits);

// Frees a Bitmap made by BitCreate and takes it off the live list; any other
// pointer (also null) is left alone.
void BitDestroy(Bitmap* bmp);

// A Bitmap owned by a scope: destroyed with BitDestroy when the handle goes.
struct BitDestroyer {
    void operator()(Bitmap* bmp) const { BitDestroy(bmp); }
};
using BitmapHandle = std::unique_ptr<Bitmap, BitDestroyer>;

// The result of an operation that returns a new Bitmap takes the place of
// the picture, which is destroyed; when the operation failed (null) the
// picture stays as it was.
void BitReplace(Bitmap*& picture, Bitmap* next);

// How many Bitmaps made by BitCreate are not yet destroyed.
std::size_t BitLiveCount();

// A new Bitmap with the same name, size, bits and pixels; the palette is not
// copied (an 8-bit copy has the grey ramp). Null when creation fails.
Bitmap* BitCopy(const Bitmap* bmp);

// Cuts the Bitmap in place to the rectangle (right and bottom exclusive) clipped
// to the picture. -1, with the Bitmap unchanged, when the clipped rectangle is
// empty or memory runs out; else 0.
int BitCrop(Bitmap* bmp, const RECT& rect);
