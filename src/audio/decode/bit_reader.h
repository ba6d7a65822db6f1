// BitReader: a big-endian bit stream read from an InputStream for the MPEG
// audio decoders. The stream is loaded into a buffer of native-order 32-bit
// words; the current and the next word are kept in word0 and word1 and also
// sit in memory just in front of the word pointer, so low-level kernels can
// read bits without bounds checks. A refill is due once the word pointer
// reaches the refill limit, which leaves `margin` bytes of buffered data
// ahead for such kernels.
//
// After the stream's end the reader delivers zeros (zero fill) or whatever the
// buffer held, places the MPEG end codes 00 00 01 B7 and 00 00 01 B9 near the
// end of the data (unless the read kind is 1), and reports `exhausted` one or
// two refills later.
//
// The fields are public: the decoders' bit kernels step them directly.
#pragma once

#include <cstdint>

#include "audio/decode/exparr.h"
#include "audio/decode/input_stream.h"

class BitReader {
public:
    // Own buffer of `bufferSize` bytes, zero fill on. Throws 7007 when it
    // cannot be allocated.
    BitReader(InputStream* stream, std::int32_t readKind, bool swap, std::int32_t bufferSize,
              std::int32_t margin);
    // The caller's buffer, 8-byte aligned, holding bufferSize + 8 bytes.
    BitReader(InputStream* stream, std::int32_t readKind, bool swap, void* buffer,
              std::int32_t bufferSize, std::int32_t margin, bool zeroFill);
    ~BitReader();
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    void Reset();
    // Refill, then load the first two words; bit offset 0.
    void LoadWords();
    // Reset and LoadWords, without seeking the stream.
    void Restart();
    void SetStream(InputStream* stream);
    // Moves the unread bytes (and the two loaded words) to the buffer's front
    // and reads the stream behind them. Throws 7008 when the word pointer has
    // passed the end of the data.
    void Refill();
    // Passes n bits (0..32); no refill.
    void SkipBits(std::int32_t n) {
        bitOffset += n;
        if (bitOffset >= 32) {
            bitOffset -= 32;
            word0 = word1;
            word1 = *wordPtr++;
        }
    }
    // The next 32 bits, left-aligned.
    std::uint32_t Peek() const { return FunnelShift(word0, word1, bitOffset); }
    // Bits passed since construction (or the last Reset).
    std::int64_t BitPosition() const;
    // The value of the segment holding the byte at bitPosition / 8 (and its
    // extra word), or -1 with extra 0.
    std::int32_t FindSegment(std::int64_t bitPosition, std::int32_t* extra) const;

    void SaveShared();
    void LoadShared();
    void RefillShared();

    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::int32_t bitOffset = 0;
    const std::uint32_t* wordPtr = nullptr;
    const std::uint8_t* refillLimit = nullptr;
    InputStream* stream;
    void* allocation = nullptr;
    std::uint8_t* buffer = nullptr;  // 8-byte aligned; the first 8 bytes carry the loaded words
    std::uint8_t* dataStart = nullptr;
    std::uint8_t* dataEnd = nullptr;
    bool externalBuffer = false;
    bool zeroFill = true;
    std::int32_t consumed = 0;
    std::int32_t bytesRead = 0;
    ExpArr<StreamSegment> segments{25};
    std::int32_t bufferSize;
    std::int32_t margin;
    bool swap;
    bool endReached = false;
    bool exhausted = false;
    std::int32_t endCountdown = 0;
    std::int32_t readKind;

private:
    void Setup();
    void ReadAfterEnd(std::uint8_t* write, std::int32_t room);
    void ReadMore(std::uint8_t* write, std::int32_t room);
};

// The process-wide bit-reading state that the MPEG decoders' kernels advance.
// Only one reader may be in such a section at a time.
struct SharedBitState {
    BitReader* reader = nullptr;
    std::uint32_t word1 = 0;
    const std::uint8_t* refillLimit = nullptr;
    // consumed minus the address of data start: plus a word pointer, an
    // absolute byte count.
    std::intptr_t consumedBase = 0;
    std::uint32_t word0 = 0;
    const std::uint32_t* wordPtr = nullptr;
    std::int32_t bitOffset = 0;
};

extern SharedBitState gSharedBits;

// The bit position of the shared state.
std::int64_t SharedBitPosition();
// RefillShared on the reader recorded in the shared state.
void BitRefillShared();
