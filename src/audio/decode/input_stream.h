// Input streams of the decoders: an abstract byte stream and the three
// classes in use (over plain callbacks, buffered over another stream, and a
// read-only view of memory), plus the word byte-order helpers and the funnel
// shift of the bit-reading code.
//
// Positions and sizes are signed 32-bit byte counts. An operation a class
// does not support throws AudioError{0}. A short read is no error: Read
// returns fewer bytes, and 0 at the end.
#pragma once

#include <cstdint>

#include "audio/decode/exparr.h"

// One range of a multiplexed stream's bytes with the value (a time stamp) its
// demultiplexer reports for it.
struct StreamSegment {
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t value = 0;
    std::int32_t extra = 0;
};

// One sub-stream of a demultiplexing stream: its id in the multiplex and the
// kind a reader asks for.
struct SubStream {
    std::int32_t id = 0;
    std::int32_t kind = 0;
};

// The kind every reader passes to Read for plain data.
inline constexpr std::int32_t StreamKindData = 5;

class InputStream {
public:
    virtual ~InputStream() = default;
    // A demultiplexing stream answers true and then serves ReadWithInfo.
    virtual bool IsMultiplexed() { return false; }
    // False in every stream class.
    virtual bool QueryFlag() { return false; }
    virtual std::int32_t ReadWithInfo(void* buffer, std::int32_t length,
                                      ExpArr<StreamSegment>* segments, std::int32_t kind);
    virtual std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) = 0;
    // Whence: 0 from the start, 1 from the current position, 2 from the end.
    virtual std::int32_t Seek(std::int32_t position, std::int32_t whence) = 0;
    // A demultiplexing stream reads on from another source.
    virtual void SetPosition(InputStream* source);
    // Refreshes the cached position.
    virtual void UpdatePosition() = 0;
    virtual std::int32_t Tell() = 0;
    // The position cached at the last UpdatePosition or Seek.
    virtual std::int32_t GetPosition() = 0;
    virtual std::int32_t GetSize() = 0;
    // A demultiplexing stream: appends the sub-streams of a type to the list.
    virtual bool GetStreamInfo(std::int32_t, ExpArr<SubStream>*) { return false; }
    // The kind of a sub-stream (a type and an id); 5: plain data.
    virtual std::int32_t GetStreamKind(std::int32_t, std::int32_t) { return StreamKindData; }
};

// The link from a decoder to the file it reads: three plain functions and
// the user pointer they get first.
struct StreamCallbacks {
    // New position, or -1.
    std::int32_t (*seek)(void* user, std::int32_t distance, std::int32_t whence);
    // Bytes read; 0 or a negative value at the end of the data.
    std::int32_t (*read)(void* user, void* buffer, std::int32_t length);
    // Kept, never called.
    std::int32_t (*write)(void* user, const void* buffer, std::int32_t length);
};

class CallbackStream : public InputStream {
public:
    CallbackStream(const StreamCallbacks& callbacks, void* user);
    // A negative result of the read callback is the end of the data: 0.
    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    void UpdatePosition() override;
    std::int32_t Tell() override;
    std::int32_t GetPosition() override;
    // Measured by a seek to the end and back.
    std::int32_t GetSize() override;

private:
    StreamCallbacks callbacks_;
    void* user_;
    std::int32_t position_ = 0;
};

// Reads a source stream (not owned) through a buffer of its own.
class BufferedStream : public InputStream {
public:
    // Throws 7000 when the buffer cannot be allocated.
    BufferedStream(InputStream* source, std::int32_t size);
    ~BufferedStream() override;
    BufferedStream(const BufferedStream&) = delete;
    BufferedStream& operator=(const BufferedStream&) = delete;

    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    // Drops the unread buffered bytes.
    void UpdatePosition() override;
    std::int32_t Tell() override;
    std::int32_t GetPosition() override;
    std::int32_t GetSize() override;

private:
    void Empty();

    bool end_ = false;  // the last source read returned less than the buffer size
    InputStream* source_;
    std::uint8_t* buffer_ = nullptr;
    std::uint8_t* fillEnd_ = nullptr;
    std::uint8_t* read_ = nullptr;
    std::int32_t size_;
    std::int32_t position_ = 0;
};

// A read-only view of caller memory. It cannot seek: Seek is a program error.
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const void* data, std::int32_t size);
    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    void UpdatePosition() override {}
    std::int32_t Tell() override { return position_; }
    std::int32_t GetPosition() override { return 0; }
    std::int32_t GetSize() override { return size_; }

private:
    const std::uint8_t* data_;
    std::int32_t size_;
    std::int32_t position_ = 0;
};

// Reverses the byte order of each of `count` 32-bit words in place.
void SwapWords(std::uint32_t* words, std::int32_t count);
// Writes each source word byte-reversed to the destination; returns the end
// of the destination.
std::uint32_t* SwapCopyWords(std::uint32_t* destination, const std::uint32_t* source,
                             std::int32_t count);
void SwapCopyWordsPlain(std::uint32_t* destination, const std::uint32_t* source,
                        std::int32_t count);

// The same swap in other forms, all with the result of SwapWords /
// SwapCopyWords: unrolled by eight words; touching the next 2048 bytes before
// swapping each 2048-byte block; and copying in blocks of 512 words (the
// demultiplexing stream's form).
void SwapWordsUnrolled(std::uint32_t* words, std::int32_t count);
void SwapCopyWordsUnrolled(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count);
void SwapWordsPrefetched(std::uint32_t* words, std::int32_t count);
void SwapCopyWordsPrefetched(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count);
void SwapCopyWordBlocks(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count);

// The smallest power of two not below n (1 for n of 1 or less); n at most 2^31.
std::uint32_t NextPowerOfTwo(std::uint32_t n);

// The top 32 bits of the 64-bit value high:low shifted left by count (0..31).
constexpr std::uint32_t FunnelShift(std::uint32_t high, std::uint32_t low, std::int32_t count) {
    return count == 0 ? high : (high << count) | (low >> (32 - count));
}
