#include "platform/file_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "host/fs/files.h"
#include "platform/alloc.h"
#include "platform/silent_errors.h"

namespace {

// A zeroed stream record; null when memory runs out.
FileStream* NewStream() {
    void* block = PlatAlloc(sizeof(FileStream));
    return block ? new (block) FileStream{} : nullptr;
}

// ---- disk streams ----------------------------------------------------------

std::int32_t DiskSeek(FileStream* stream, std::int32_t distance, std::int16_t whence) {
    SilentErrors silent;
    return std::int32_t(SetFilePointer(stream->handle, distance, nullptr, DWORD(whence)));
}

std::int32_t DiskRead(FileStream* stream, void* buffer, std::int32_t count) {
    if (!buffer || count < 0) return -1;
    SilentErrors silent;
    DWORD got = 0;
    if (!ReadFile(stream->handle, buffer, DWORD(count), &got, nullptr)) return -1;
    return std::int32_t(got);
}

std::int32_t DiskWrite(FileStream* stream, const void* buffer, std::int32_t count) {
    if ((!buffer && count > 0) || count < 0) return -1;
    SilentErrors silent;
    DWORD put = 0;
    if (!WriteFile(stream->handle, buffer, DWORD(count), &put, nullptr)) return -1;
    return std::int32_t(put);
}

void DiskFlush(FileStream* stream) {
    SilentErrors silent;
    FlushFileBuffers(stream->handle);
}

void DiskClose(FileStream* stream) {
    {
        SilentErrors silent;
        CloseHandle(stream->handle);
    }
    PlatFree(stream);
}

constexpr FileDriver kDiskDriver = {
    FileInit, FileOpenDisk, nullptr, DiskSeek, DiskRead, DiskWrite, DiskFlush, DiskClose,
    nullptr, nullptr, nullptr, nullptr, nullptr, 0x10000,
};

// ---- memory streams --------------------------------------------------------

std::int32_t MemSeek(FileStream* stream, std::int32_t distance, std::int16_t whence) {
    std::int64_t target = distance;
    if (whence == 1) target = std::int64_t(stream->position) + distance;
    // Counted back from the size; callers pass 0 to learn the size.
    if (whence == 2) target = std::int64_t(stream->size) - distance;
    if (target < 0) return -1;
    if (target > stream->size) target = stream->size;
    stream->position = std::int32_t(target);
    return stream->position;
}

std::int32_t MemRead(FileStream* stream, void* buffer, std::int32_t count) {
    if (!buffer || count < 0) return -1;
    std::int32_t n = std::min(count, stream->size - stream->position);
    if (n > 0) std::memcpy(buffer, stream->data + stream->position, std::size_t(n));
    stream->position += n;
    return n;
}

// Appends at the end. The block grows geometrically so that many small
// writes do not reallocate every time; the size is exactly what was written.
// 0 when the block cannot grow (the stream is left unchanged).
std::int32_t MemAppend(FileStream* stream, const std::uint8_t* bytes, std::int32_t count) {
    std::int64_t needed = std::int64_t(stream->size) + count;
    if (needed > INT32_MAX) return 0;
    if (needed > stream->capacity) {
        std::int64_t grown = std::max<std::int64_t>(needed, std::int64_t(stream->capacity) * 2);
        if (grown > INT32_MAX) grown = INT32_MAX;
        auto* block = static_cast<std::uint8_t*>(PlatRealloc(stream->data, std::size_t(grown)));
        if (!block) return 0;
        stream->data = block;
        stream->capacity = std::int32_t(grown);
    }
    std::memcpy(stream->data + stream->size, bytes, std::size_t(count));
    stream->size = std::int32_t(needed);
    stream->position = stream->size;
    return count;
}

std::int32_t MemWrite(FileStream* stream, const void* buffer, std::int32_t count) {
    if (count < 0 || (!buffer && count > 0)) return -1;
    auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int32_t inside = std::min(count, stream->size - stream->position);
    if (inside > 0) {
        std::memcpy(stream->data + stream->position, bytes, std::size_t(inside));
        stream->position += inside;
    }
    if (inside == count) return count;
    return inside + MemAppend(stream, bytes + inside, count - inside);
}

void MemClose(FileStream* stream) {
    PlatFree(stream->data);
    PlatFree(stream);
}

constexpr FileDriver kMemDriver = {
    nullptr, nullptr, nullptr, MemSeek, MemRead, MemWrite, nullptr, MemClose,
    nullptr, nullptr, nullptr, nullptr, nullptr, 0,
};

DWORD ShareMode(std::int32_t flags) {
    if (flags & FileShareNone) return 0;
    if (flags & FileShareAll) return FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (flags & FileShareNone2) return 0;
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

}  // namespace

FileStream* FileOpenDisk(const char* path, std::int32_t flags, std::int32_t reserved) {
    if (reserved != 0 || !path) return nullptr;
    FileStream* stream = NewStream();
    if (!stream) return nullptr;
    flags &= 0x7FFF;
    std::string converted(path);
    for (char& c : converted) {
        if (c == '/') c = '\\';
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    {
        SilentErrors silent;
        if (flags & FileDelete) {
            DeleteFileA(converted.c_str());
        } else {
            DWORD access = (flags & FileAccessMask) ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
            DWORD share = ShareMode(flags);
            DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
            if (flags & FileCreate) {
                handle = CreateFileA(converted.c_str(), access, share, nullptr, CREATE_NEW, attributes, 0);
                if (handle == INVALID_HANDLE_VALUE) {
                    handle = CreateFileA(converted.c_str(), access, share, nullptr, TRUNCATE_EXISTING,
                                         attributes, 0);
                }
            } else {
                handle = CreateFileA(converted.c_str(), access, share, nullptr, OPEN_EXISTING, attributes, 0);
            }
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        PlatFree(stream);
        return nullptr;
    }
    stream->driver = kDiskDriver;
    stream->handle = handle;
    return stream;
}

FileStream* FileNewMemStream() {
    FileStream* stream = NewStream();
    if (!stream) return nullptr;
    stream->driver = kMemDriver;
    // A fresh stream holds a one-byte block; its first growth replaces it.
    stream->data = static_cast<std::uint8_t*>(PlatAlloc(1));
    stream->capacity = stream->data ? 1 : 0;
    return stream;
}

std::uint8_t* FileMemReserve(FileStream* stream, std::int32_t size) {
    if (size <= 0) return nullptr;
    auto* block = static_cast<std::uint8_t*>(PlatAlloc(std::size_t(size)));
    if (!block) return nullptr;
    PlatFree(stream->data);
    stream->data = block;
    stream->capacity = size;
    stream->size = size;
    stream->position = 0;
    return block;
}
