// Byte sinks of the encoder: the CallbackSink that buffers the file for the
// caller's write callback, and the MemorySink in which a later scan of a
// one-pass encode keeps its bytes until it is finished.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_buffer.h"
#include "codec/jpg_enc.h"

namespace jpgenc {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void PutByte(int value) = 0;
    // `count` bytes at once; the sinks that buffer override it.
    virtual void PutBlock(const std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) PutByte(data[i]);
    }

    // High byte, then low byte.
    void Put16(int value) {
        PutByte((value >> 8) & 0xFF);
        PutByte(value & 0xFF);
    }
    // Nothing for a count of 0 or less.
    void PutBytes(const std::uint8_t* data, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) PutByte(data[i]);
    }
    void PutMarker(int code) {
        PutByte(0xFF);
        PutByte(code);
    }
};

class CallbackSink final : public ByteSink {
public:
    CallbackSink(void* context, JpgWriteFn write) : context_(context), write_(write) {}

    // A fresh buffer of `size` bytes (at least 1); the write position is its start.
    void Allocate(std::int32_t size);
    void PutByte(int value) override {
        if (pos_ == buffer_.size()) Flush();
        buffer_[pos_++] = static_cast<std::uint8_t>(value);
    }
    void PutBlock(const std::uint8_t* data, std::size_t count) override;
    // Hands the bytes since the buffer start to the callback, also when there
    // are none; nothing without a buffer. 1037 on a short write, with the
    // buffer content and the position kept.
    void Flush();

private:
    void* context_;
    JpgWriteFn write_;
    JpgBuffer<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
};

class MemorySink final : public ByteSink {
public:
    static constexpr std::size_t kBlockSize = 8192;

    void PutByte(int value) override {
        if (blocks_.empty() || blocks_.back().size() == kBlockSize) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlockSize);
        }
        blocks_.back().push_back(static_cast<std::uint8_t>(value));
    }
    // Every block's filled part into `target`, in order; the blocks stay.
    void Replay(ByteSink& target) const;
    std::size_t BlockCount() const { return blocks_.size(); }

private:
    std::vector<std::vector<std::uint8_t>> blocks_;
};

}  // namespace jpgenc
