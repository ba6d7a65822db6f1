// The decoder's byte sources: the stream source over the caller's callbacks,
// the block chain that keeps the stream in memory when several scans must be
// read side by side, the chain readers, and the routines that turn stuffed
// entropy-coded data into 32-bit words.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_buffer.h"
#include "codec/jpg_dec.h"

// Bytes that must remain before the input end for the entropy routines to
// take another step without testing the end.
inline constexpr std::ptrdiff_t kEntropyMargin = 28;
// The end marker supplied when the input runs out: FF D9 and 30 zeros.
inline constexpr std::size_t kEndMarkerBytes = 32;

// Input and output cursors of one entropy routine call.
struct EntropyCursor {
    const std::uint8_t* in = nullptr;
    const std::uint8_t* inEnd = nullptr;
    std::uint32_t* out = nullptr;
    std::uint32_t* outEnd = nullptr;
};

// De-stuffs entropy data into big-endian words: 0 when the output is full,
// 1 when no more than the margin is left before the input end, 2 at a marker
// (input cursor left on its FF; the word holding the bytes before it is
// stored, zero-padded).
int EntropyDestuff(EntropyCursor& c);
// Moves the input cursor to the next marker other than RSTn: 2 when found
// (cursor on its FF), 1 when no more than the margin is left.
int EntropySeekMarker(EntropyCursor& c);

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // A source positioned where this one is; `owned` tells whether the caller
    // must destroy it (a stream source hands out itself).
    virtual ByteSource* Clone(bool& owned) = 0;
    virtual std::uint8_t ReadByte() = 0;
    // Appends de-stuffed words at `cursor`, at most up to `limit`; true when a
    // marker ends the entropy-coded segment.
    virtual bool FillEntropy(std::uint32_t*& cursor, std::uint32_t* limit) = 0;
    // Moves to the next marker that is not RSTn.
    virtual void SkipEntropy() = 0;

    std::int32_t ReadWord();
    void ReadBytes(std::uint8_t* buffer, std::int32_t n);
    void Skip(std::int32_t n);
    // The code of the next marker: skips to an FF, over fill bytes, and over
    // stuffed FF 00 pairs.
    std::uint8_t NextMarker();
};

// Reads the caller's input once, through a read callback or a buffer provider.
// The input is held in an own buffer; a provider's buffers are copied in and
// released at once.
class StreamSource final : public ByteSource {
public:
    void OpenRead(void* context, JpgReadFn read, std::int32_t bufferSize);
    void OpenProvider(void* context, JpgGetBufferFn get, JpgReleaseBufferFn release);
    bool IsOpen() const { return open_; }

    ByteSource* Clone(bool& owned) override;
    std::uint8_t ReadByte() override;
    bool FillEntropy(std::uint32_t*& cursor, std::uint32_t* limit) override;
    void SkipEntropy() override;

    // Copies up to n bytes; fewer only when the input (with its end marker) ends.
    std::int32_t BulkRead(std::uint8_t* destination, std::int32_t n);

private:
    void Refill();
    // Appends up to `want` new bytes behind the valid data; 0 at the end.
    std::int32_t FetchInto(std::int32_t want);
    void SupplyEndMarker();
    void EnsureRoom(std::size_t bytes);

    bool open_ = false;
    void* context_ = nullptr;
    JpgReadFn read_ = nullptr;
    JpgGetBufferFn get_ = nullptr;
    JpgReleaseBufferFn release_ = nullptr;
    JpgBuffer<std::uint8_t> buffer_;
    std::size_t bufferSize_ = 0;   // read window of the callback mode
    std::size_t cursor_ = 0;
    std::size_t end_ = 0;
    bool endOfData_ = false;
    bool endMarkerSupplied_ = false;
};

// The stream from the first scan's data onward, in blocks of 8192 bytes, each
// with a copy of the previous block's last 32 bytes in front of its data.
class BlockChain {
public:
    static constexpr std::int32_t kLeadIn = 32;
    static constexpr std::int32_t kData = 8192;
    static constexpr std::int32_t kSpare = 32;
    struct Block {
        std::uint8_t bytes[kLeadIn + kData + kSpare] = {};
        std::int32_t count = 0;
        const std::uint8_t* Data() const { return bytes + kLeadIn; }
    };

    void Attach(StreamSource* source) { source_ = source; }
    // Appends one block unless the chain is done; false when none was added.
    bool Fill();
    // Block i, filling the chain as far as needed; null past the end.
    const Block* At(std::size_t i);
    std::size_t BlockCount() const { return blocks_.size(); }

private:
    std::vector<std::unique_ptr<Block>> blocks_;
    StreamSource* source_ = nullptr;
    bool done_ = false;
};

class ChainSource final : public ByteSource {
public:
    explicit ChainSource(BlockChain& chain);

    ByteSource* Clone(bool& owned) override;
    std::uint8_t ReadByte() override;
    bool FillEntropy(std::uint32_t*& cursor, std::uint32_t* limit) override;
    void SkipEntropy() override;

private:
    // Moves to the next block keeping the `rest` unread bytes before the
    // cursor; false when there is no next block.
    bool NextBlock(std::ptrdiff_t rest);

    BlockChain& chain_;
    std::size_t block_ = 0;
    const std::uint8_t* cursor_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};
