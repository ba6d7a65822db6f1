#include "codec/jpg_enc_bits.h"

#include <algorithm>

#include "codec/jpg_enc_sink.h"

namespace jpgenc {

void BitWriter::Setup(ByteSink* sink, std::int32_t bufferBytes, std::int32_t blocksPerMcu) {
    sink_ = sink;
    reserve_ = 64 * static_cast<std::size_t>(blocksPerMcu);
    const std::size_t capacity = std::max<std::size_t>(static_cast<std::size_t>(std::max(bufferBytes, 0) >> 2),
                                                       256 * static_cast<std::size_t>(blocksPerMcu));
    words_.assign(capacity, 0);
    cursor_ = 0;
    Reset();
}

void BitWriter::Out(std::uint8_t byte) {
    sink_->PutByte(byte);
    if (byte == 0xFF) sink_->PutByte(0);
}

void BitWriter::Flush() {
    // The stuffed bytes go to the sink a block at a time; a word gives at
    // most 8 bytes.
    std::uint8_t block[4096];
    std::size_t n = 0;
    for (std::size_t i = 0; i < cursor_; ++i) {
        if (n > sizeof block - 8) {
            sink_->PutBlock(block, n);
            n = 0;
        }
        const std::uint32_t w = words_[i];
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto byte = static_cast<std::uint8_t>(w >> shift);
            block[n++] = byte;
            if (byte == 0xFF) block[n++] = 0;
        }
    }
    sink_->PutBlock(block, n);
    cursor_ = 0;
}

void BitWriter::Finish() {
    Flush();
    if (pending_ > 0) {
        const int bytes = (pending_ + 7) / 8;
        const int free = 32 - pending_;
        const std::uint32_t padded = (static_cast<std::uint32_t>(acc_) << free) | ((1u << free) - 1u);
        for (int i = 0; i < bytes; ++i) Out(static_cast<std::uint8_t>(padded >> (24 - 8 * i)));
    }
    Reset();
}

}  // namespace jpgenc
