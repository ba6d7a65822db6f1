// Bit writer of a scan: packs codes most significant bit first into 32-bit
// words, and writes the words out as bytes with a 00 after every FF.
#pragma once

#include <cstdint>
#include <vector>

namespace jpgenc {

class ByteSink;

class BitWriter {
public:
    // Binds the sink and allocates the word buffer: the larger of bufferBytes / 4
    // and 256 words per block of the MCU.
    void Setup(ByteSink* sink, std::int32_t bufferBytes, std::int32_t blocksPerMcu);
    void Reset() {
        acc_ = 0;
        pending_ = 0;
    }

    // Appends the low n bits of c (0..32; the other bits of c are 0). The
    // accumulator keeps fewer than 32 pending bits between calls, so 64 bits
    // hold them and the new ones.
    void Put(std::uint32_t c, int n) {
        acc_ = (acc_ << n) | c;
        pending_ += n;
        if (pending_ >= 32) {
            pending_ -= 32;
            words_[cursor_++] = static_cast<std::uint32_t>(acc_ >> pending_);
        }
    }
    // Appends up to 64 bits, first bit highest.
    void PutLong(std::uint64_t bits, int n) {
        if (n > 32) {
            Put(static_cast<std::uint32_t>(bits >> 32), n - 32);
            n = 32;
        }
        if (n > 0) Put(static_cast<std::uint32_t>(bits & (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1))), n);
    }

    // Flushes when the buffer has less room than one MCU may need.
    void EnsureRoom() {
        if (words_.size() - cursor_ < reserve_) Flush();
    }
    // Writes out every stored word.
    void Flush();
    // Flush, then the pending bits padded with 1-bits, then Reset.
    void Finish();

private:
    void Out(std::uint8_t byte);

    ByteSink* sink_ = nullptr;
    std::vector<std::uint32_t> words_;
    std::size_t cursor_ = 0;
    std::size_t reserve_ = 0;
    std::uint64_t acc_ = 0;  // the pending bits are its low pending_ bits
    int pending_ = 0;
};

}  // namespace jpgenc
