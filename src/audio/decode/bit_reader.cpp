#include "audio/decode/bit_reader.h"

#include <cstring>

#include "audio/decode/audio_error.h"
#include "platform/alloc.h"

SharedBitState gSharedBits;

BitReader::BitReader(InputStream* stream_, std::int32_t readKind_, bool swap_, std::int32_t bufferSize_,
                     std::int32_t margin_)
    : stream(stream_), bufferSize(bufferSize_), margin(margin_), swap(swap_), readKind(readKind_) {
    allocation = PlatAlloc(std::size_t(bufferSize) + 15);
    if (!allocation) AudioRaise(7007);
    buffer = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(allocation) + 7) & ~std::uintptr_t(7));
    Setup();
}

BitReader::BitReader(InputStream* stream_, std::int32_t readKind_, bool swap_, void* buffer_,
                     std::int32_t bufferSize_, std::int32_t margin_, bool zeroFill_)
    : stream(stream_),
      buffer(static_cast<std::uint8_t*>(buffer_)),
      externalBuffer(true),
      zeroFill(zeroFill_),
      bufferSize(bufferSize_),
      margin(margin_),
      swap(swap_),
      readKind(readKind_) {
    Setup();
}

BitReader::~BitReader() { PlatFree(allocation); }

void BitReader::Setup() {
    dataStart = buffer + 8;
    refillLimit = dataStart + bufferSize - margin;
    Reset();
    LoadWords();
}

void BitReader::Reset() {
    wordPtr = reinterpret_cast<const std::uint32_t*>(dataStart);
    dataEnd = dataStart;
    endReached = false;
    exhausted = false;
    consumed = 0;
    bytesRead = 0;
    segments.Clear();
}

void BitReader::LoadWords() {
    Refill();
    word0 = wordPtr[0];
    word1 = wordPtr[1];
    wordPtr += 2;
    bitOffset = 0;
}

void BitReader::Restart() {
    Reset();
    LoadWords();
}

void BitReader::SetStream(InputStream* stream_) {
    stream = stream_;
    Restart();
}

std::int64_t BitReader::BitPosition() const {
    const auto* here = reinterpret_cast<const std::uint8_t*>(wordPtr);
    return bitOffset + (std::int64_t(consumed) + (here - dataStart)) * 8 - 64;
}

void BitReader::Refill() {
    const auto* here = reinterpret_cast<const std::uint8_t*>(wordPtr);
    consumed += std::int32_t(here - dataStart);
    std::int32_t left = std::int32_t(dataEnd - here);
    if (left < 0) AudioRaise(7008);
    std::memmove(buffer, here - 8, std::size_t(left) + 8);
    std::uint8_t* write = dataStart + left;
    std::int32_t room = bufferSize - left;
    if (endReached) {
        ReadAfterEnd(write, room);
    } else {
        ReadMore(write, room);
    }
    dataEnd = dataStart + bufferSize;
    wordPtr = reinterpret_cast<const std::uint32_t*>(dataStart);
}

void BitReader::ReadAfterEnd(std::uint8_t* write, std::int32_t room) {
    if (endCountdown == 0) {
        exhausted = true;
    } else {
        --endCountdown;
    }
    if (zeroFill) std::memset(write, 0, std::size_t(room));
    if (readKind != 1) {
        static const std::uint8_t kEndCodes[8] = {0xB7, 0x01, 0x00, 0x00, 0xB9, 0x01, 0x00, 0x00};
        std::memcpy(buffer + bufferSize - 8, kEndCodes, 8);
    }
}

void BitReader::ReadMore(std::uint8_t* write, std::int32_t room) {
    // Segments wholly before the bytes still in the buffer are of no more use.
    std::int32_t keepFrom = bytesRead - bufferSize;
    std::int32_t drop = 0;
    while (drop < segments.NrOfItems() &&
           segments[drop].start + segments[drop].length <= keepFrom) {
        ++drop;
    }
    segments.Remove(0, drop);

    std::int32_t count;
    if (stream->IsMultiplexed()) {
        ExpArr<StreamSegment> found(25);
        count = stream->ReadWithInfo(write, room, &found, readKind);
        for (std::int32_t i = 0; i < found.NrOfItems(); ++i) {
            StreamSegment segment = found[i];
            segment.start += bytesRead;
            segments.Append(segment);
        }
    } else {
        count = stream->Read(write, room, readKind);
    }
    if (count < 0) count = 0;
    if (count > room) count = room;
    bytesRead += count;
    if (swap) {
        // The buffer is 8-aligned and the write position a whole number of
        // words past it as long as the stream has not ended.
        SwapWords(reinterpret_cast<std::uint32_t*>(write), count / 4);
    }
    if (count < room) {
        room -= count;
        endCountdown = room > margin ? 0 : 1;
        write += count;
        if (zeroFill) std::memset(write, 0, std::size_t(room));
        endReached = true;
        std::uintptr_t offset = std::uintptr_t(write - buffer);
        if (offset % 4 != 0) {
            std::uint8_t* word = buffer + (offset & ~std::uintptr_t(3));
            std::uint32_t value;
            std::memcpy(&value, word, 4);
            value = __builtin_bswap32(value);
            std::memcpy(word, &value, 4);
        }
    }
}

std::int32_t BitReader::FindSegment(std::int64_t bitPosition, std::int32_t* extra) const {
    std::int64_t byte = bitPosition / 8;
    for (std::int32_t i = 0; i < segments.NrOfItems(); ++i) {
        const StreamSegment& segment = segments[i];
        if (segment.start <= byte && byte < std::int64_t(segment.start) + segment.length) {
            *extra = segment.extra;
            return segment.value;
        }
    }
    *extra = 0;
    return -1;
}

void BitReader::SaveShared() {
    gSharedBits.reader = this;
    gSharedBits.wordPtr = wordPtr;
    gSharedBits.refillLimit = refillLimit;
    gSharedBits.word0 = word0;
    gSharedBits.word1 = word1;
    gSharedBits.bitOffset = bitOffset;
    gSharedBits.consumedBase = std::intptr_t(consumed) - reinterpret_cast<std::intptr_t>(dataStart);
}

void BitReader::LoadShared() {
    wordPtr = gSharedBits.wordPtr;
    refillLimit = gSharedBits.refillLimit;
    word0 = gSharedBits.word0;
    word1 = gSharedBits.word1;
    bitOffset = gSharedBits.bitOffset;
}

void BitReader::RefillShared() {
    LoadShared();
    Refill();
    SaveShared();
}

std::int64_t SharedBitPosition() {
    return gSharedBits.bitOffset +
           (gSharedBits.consumedBase + reinterpret_cast<std::intptr_t>(gSharedBits.wordPtr)) * 8 - 64;
}

void BitRefillShared() { gSharedBits.reader->RefillShared(); }
