// Input streams over a file handle of the C run-time library: one reading
// the handle byte by byte, one holding the file's bytes (or a copy of a
// memory block) in memory of its own. Nothing in the program creates them;
// they complete the stream family.
#pragma once

#include <cstdio>

#include "audio/decode/input_stream.h"

// Reads a buffered file handle, which it does not own: the destructor leaves
// it open.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(std::FILE* file);
    // Reads `length` single bytes; fewer at the end of the file.
    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    // The new position, or -1 when the handle cannot seek there.
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    void UpdatePosition() override { position_ = Tell(); }
    std::int32_t Tell() override;
    std::int32_t GetPosition() override { return position_; }
    // Measured by a seek to the end and back.
    std::int32_t GetSize() override;

private:
    std::FILE* file_;
    std::int32_t position_ = 0;
};

// Bytes of its own, read from a file handle or copied from memory.
class OwnedMemoryStream : public InputStream {
public:
    // `size` bytes from the handle's position (a negative size: the whole
    // file, measured by a seek to the end, a position query and a seek back);
    // fewer when the file holds fewer. Throws 7000 when the memory cannot be
    // allocated.
    OwnedMemoryStream(std::FILE* file, std::int32_t size);
    // A copy of `size` bytes at `data`. Throws 7000 like the other.
    OwnedMemoryStream(const void* data, std::int32_t size);
    ~OwnedMemoryStream() override;
    OwnedMemoryStream(const OwnedMemoryStream&) = delete;
    OwnedMemoryStream& operator=(const OwnedMemoryStream&) = delete;

    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    // Whence is ignored: the position is taken from the start, clamped to
    // 0..size. Returns the bytes left behind it.
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    void UpdatePosition() override {}
    std::int32_t Tell() override { return std::int32_t(read_ - data_); }
    std::int32_t GetPosition() override { return Tell(); }
    std::int32_t GetSize() override { return size_; }

private:
    void Allocate(std::int32_t size);

    std::uint8_t* data_ = nullptr;
    std::int32_t size_ = 0;
    const std::uint8_t* read_ = nullptr;
    std::int32_t left_ = 0;
};
