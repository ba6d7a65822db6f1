#include "picture/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/palette/palette.h"
#include "host/gdi/gdi.h"
#include "host/kernel/heap.h"

namespace {

// Every Bitmap made by BitCreate and not yet destroyed.
struct LiveList {
    Bitmap** items = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;

    // Makes room for one more entry; the count stays.
    bool Reserve() {
        if (count < capacity) return true;
        void* grown = host::HeapReallocate(items, (capacity + 1) * sizeof(Bitmap*));
        if (grown == nullptr) return false;
        items = static_cast<Bitmap**>(grown);
        ++capacity;
        return true;
    }

    std::size_t Find(const Bitmap* bmp) const {
        for (std::size_t i = 0; i < count; ++i)
            if (items[i] == bmp) return i;
        return count;
    }

    void RemoveAt(std::size_t index) {
        std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(Bitmap*));
        --count;
    }
};

LiveList gLive;

// A row table of rowCount entries into a fresh block of rowCount * stride + 3
// bytes. The table always has at least one entry, the block's start, through
// which the block is freed (also for a picture of no rows).
BYTE** AllocRowTable(std::size_t rowCount, std::size_t stride) {
    if (stride != 0 && rowCount > kBitMaxBytes / stride) return nullptr;
    const std::size_t pixelBytes = rowCount * stride;
    const std::size_t tableEntries = std::max<std::size_t>(rowCount, 1);
    if (tableEntries > kBitMaxBytes / sizeof(BYTE*)) return nullptr;
    const std::size_t tableBytes = tableEntries * sizeof(BYTE*);
    if (pixelBytes > kBitMaxBytes - tableBytes) return nullptr;

    auto** rows = static_cast<BYTE**>(host::HeapAllocate(tableBytes));
    if (rows == nullptr) return nullptr;
    auto* block = static_cast<BYTE*>(host::HeapAllocate(pixelBytes + kBitSpareBytes));
    if (block == nullptr) {
        host::HeapRelease(rows);
        return nullptr;
    }
    rows[0] = block;
    for (std::size_t i = 1; i < rowCount; ++i) rows[i] = block + i * stride;
    return rows;
}

void FreeRowTable(BYTE** rows) {
    if (rows == nullptr) return;
    host::HeapRelease(rows[0]);
    host::HeapRelease(rows);
}

}  // namespace

int BitInit() {
    PalProbeDdbPadding();
    return 0;
}

int BitShutdown() { return 0; }

int BitAllocLines(Bitmap* bmp, std::size_t rowCount, std::size_t stride) {
    if (bmp == nullptr) return -1;
    BYTE** rows = AllocRowTable(rowCount, stride);
    if (rows == nullptr) return -1;
    bmp->rows = rows;
    return 0;
}

Bitmap* BitCreate(const char* name, std::int32_t width, std::int32_t height, std::int32_t bits) {
    if (width < 0 || height < 0 || (bits != 8 && bits != 24)) return nullptr;
    const std::size_t stride = std::size_t(width) * std::size_t(bits / 8);
    if (stride > kBitMaxBytes) return nullptr;
    if (!gLive.Reserve()) return nullptr;

    void* record = host::HeapAllocate(sizeof(Bitmap));
    if (record == nullptr) return nullptr;
    auto* bmp = new (record) Bitmap;
    const char* text = name != nullptr ? name : "";
    const std::size_t nameBytes = std::strlen(text) + 1;
    bmp->name = static_cast<char*>(host::HeapAllocate(nameBytes));
    if (bmp->name == nullptr) {
        host::HeapRelease(bmp);
        return nullptr;
    }
    std::memcpy(bmp->name, text, nameBytes);
    bmp->width = width;
    bmp->height = height;
    bmp->bits = bits;
    bmp->stride = static_cast<std::int32_t>(stride);
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) bmp->palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    }
    if (BitAllocLines(bmp, std::size_t(height), stride) != 0) {
        host::HeapRelease(bmp->name);
        host::HeapRelease(bmp);
        return nullptr;
    }
    gLive.items[gLive.count++] = bmp;
    return bmp;
}

void BitDestroy(Bitmap* bmp) {
    const std::size_t index = gLive.Find(bmp);
    if (bmp == nullptr || index == gLive.count) return;
    gLive.RemoveAt(index);
    host::HeapRelease(bmp->name);
    FreeRowTable(bmp->rows);
    host::HeapRelease(bmp);
}

void BitReplace(Bitmap*& picture, Bitmap* next) {
    if (next == nullptr) return;
    BitDestroy(picture);
    picture = next;
}

std::size_t BitLiveCount() { return gLive.count; }

Bitmap* BitCopy(const Bitmap* bmp) {
    if (bmp == nullptr) return nullptr;
    Bitmap* copy = BitCreate(bmp->name, bmp->width, bmp->height, bmp->bits);
    if (copy == nullptr) return nullptr;
    for (std::int32_t y = 0; y < bmp->height; ++y) std::memcpy(copy->rows[y], bmp->rows[y], std::size_t(bmp->stride));
    return copy;
}

int BitCrop(Bitmap* bmp, const RECT& rect) {
    if (bmp == nullptr) return -1;
    const LONG right = std::min(rect.right, bmp->width);
    const LONG bottom = std::min(rect.bottom, bmp->height);
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    if (left >= right || top >= bottom) return -1;

    const std::int32_t bytesPerPixel = bmp->bits / 8;
    const std::int32_t width = right - left;
    const std::int32_t height = bottom - top;
    const std::size_t stride = std::size_t(width) * std::size_t(bytesPerPixel);
    BYTE** rows = AllocRowTable(std::size_t(height), stride);
    if (rows == nullptr) return -1;
    for (std::int32_t i = height - 1; i >= 0; --i)
        std::memcpy(rows[i], bmp->rows[top + i] + std::size_t(left) * bytesPerPixel, stride);

    FreeRowTable(bmp->rows);
    bmp->rows = rows;
    bmp->width = width;
    bmp->height = height;
    bmp->stride = static_cast<std::int32_t>(stride);
    return 0;
}
