// FileStream: the one handle through which the system reads and writes bytes,
// either a disk file or a growable block of memory that behaves like a file.
//
// Every stream begins with its own 14-slot FileDriver table; callers reach the
// operations through the slots (the Stream* helpers below do exactly that).
// Disk streams fill every slot from one template; memory streams fill only
// seek, read, write and close. Whoever opens a stream closes it with
// StreamClose, which frees it.
#pragma once

#include <cstdint>

#include "host/base.h"

struct FileStream;

struct FileDriver {
    int (*streamInit)(int code);                                                  // 0
    FileStream* (*streamOpen)(const char* path, std::int32_t flags, std::int32_t reserved);  // 1
    void* unusedAfterOpen;  // 2: no operation; it keeps the slots after it in their places
    // New position from the start, or -1. Whence: 0 start, 1 current, 2 end
    // (pass distance 0 with 2: a memory stream counts it back from the size,
    // a disk stream forward like the system). A memory stream clamps targets
    // past its end to the size.
    std::int32_t (*streamSeek)(FileStream* stream, std::int32_t distance, std::int16_t whence);  // 3
    // Bytes read (0 at the end), or -1.
    std::int32_t (*streamRead)(FileStream* stream, void* buffer, std::int32_t count);  // 4
    // Bytes written, or -1.
    std::int32_t (*streamWrite)(FileStream* stream, const void* buffer, std::int32_t count);  // 5
    void (*streamFlush)(FileStream* stream);                                      // 6
    // Releases the handle or data block and frees the stream.
    void (*streamClose)(FileStream* stream);                                      // 7
    void* unusedAfterClose[5];  // 8 to 12: no operations
    std::uintptr_t tableMark;   // 13: a constant of the table, 0x10000 for disk streams, 0 for memory ones
};

struct FileStream {
    FileDriver driver;
    // Copied by the audio engine's sound-file types; always 0 here.
    std::int32_t tag = 0;
    std::int16_t tag2 = 0;
    std::int16_t tag3 = 0;
    HANDLE handle = 0;             // disk stream: the file handle
    std::uint8_t* data = nullptr;  // memory stream: the data block
    std::int32_t size = 0;         // memory stream: bytes of data
    std::int32_t position = 0;     // memory stream: current position
    std::int32_t capacity = 0;     // memory stream: bytes allocated for data
};

// ---- calls through the slots -----------------------------------------------

inline std::int32_t StreamSeek(FileStream* stream, std::int32_t distance, std::int16_t whence) {
    return stream->driver.streamSeek(stream, distance, whence);
}
inline std::int32_t StreamRead(FileStream* stream, void* buffer, std::int32_t count) {
    return stream->driver.streamRead(stream, buffer, count);
}
inline std::int32_t StreamWrite(FileStream* stream, const void* buffer, std::int32_t count) {
    return stream->driver.streamWrite(stream, buffer, count);
}
// Memory streams have no flush slot; flushing them does nothing.
inline void StreamFlush(FileStream* stream) {
    if (stream->driver.streamFlush) stream->driver.streamFlush(stream);
}
// Closing null does nothing.
inline void StreamClose(FileStream* stream) {
    if (stream) stream->driver.streamClose(stream);
}

// ---- opening ---------------------------------------------------------------

// FileOpenDisk flags (only the low 15 bits count).
inline constexpr std::int32_t FileAccessMask = 0x0003;   // non-zero: read and write
inline constexpr std::int32_t FileShareNone = 0x0010;
inline constexpr std::int32_t FileShareNone2 = 0x0020;   // when 0x10 and 0x40 are clear
inline constexpr std::int32_t FileShareAll = 0x0040;     // when 0x10 is clear
inline constexpr std::int32_t FileDelete = 0x0200;       // delete instead of opening; null
inline constexpr std::int32_t FileCreate = 0x1000;       // create, or truncate an existing file
// The combinations in use.
inline constexpr std::int32_t FileReadFlags = 0x40;      // read a file
inline constexpr std::int32_t FileWriteFlags = 0x1042;   // create or truncate a file to write

// Library start (code 0) and end (code 1); 0, or -1 for any other code.
int FileInit(int code);

// Opens a disk file; null on failure or for a non-zero reserved value. Paths
// may use '/' or '\'.
FileStream* FileOpenDisk(const char* path, std::int32_t flags, std::int32_t reserved);

// A new empty memory stream (size 0, position 0); null when memory runs out.
FileStream* FileNewMemStream();

// Replaces the data block of a fresh memory stream by one of `size` bytes
// and sets the stream's size to it (the position stays 0), for a writer that
// fills the block itself. Null when size is not positive or the block cannot
// be allocated; the stream is unchanged then.
std::uint8_t* FileMemReserve(FileStream* stream, std::int32_t size);
