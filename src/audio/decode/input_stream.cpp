#include "audio/decode/input_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/decode/audio_error.h"
#include "platform/alloc.h"

std::int32_t InputStream::ReadWithInfo(void*, std::int32_t, ExpArr<StreamSegment>*, std::int32_t) {
    AudioRaise(0);
}

void InputStream::SetPosition(InputStream*) { AudioRaise(0); }

// ---- CallbackStream ---------------------------------------------------------

CallbackStream::CallbackStream(const StreamCallbacks& callbacks, void* user)
    : callbacks_(callbacks), user_(user) {
    position_ = Tell();
}

std::int32_t CallbackStream::Read(void* buffer, std::int32_t length, std::int32_t) {
    std::int32_t got = callbacks_.read(user_, buffer, length);
    return got < 0 ? 0 : got;
}

std::int32_t CallbackStream::Seek(std::int32_t position, std::int32_t whence) {
    return callbacks_.seek(user_, position, whence);
}

void CallbackStream::UpdatePosition() { position_ = Tell(); }

std::int32_t CallbackStream::Tell() { return callbacks_.seek(user_, 0, 1); }

std::int32_t CallbackStream::GetPosition() { return position_; }

std::int32_t CallbackStream::GetSize() {
    std::int32_t here = Tell();
    Seek(0, 2);
    std::int32_t size = Tell();
    Seek(here, 0);
    return size;
}

// ---- BufferedStream ---------------------------------------------------------

BufferedStream::BufferedStream(InputStream* source, std::int32_t size) : source_(source), size_(size) {
    buffer_ = static_cast<std::uint8_t*>(PlatAlloc(std::size_t(size > 0 ? size : 1)));
    if (!buffer_) AudioRaise(7000);
    Empty();
    position_ = Tell();
}

BufferedStream::~BufferedStream() { PlatFree(buffer_); }

void BufferedStream::Empty() {
    end_ = false;
    read_ = fillEnd_ = buffer_;
}

std::int32_t BufferedStream::Read(void* destination, std::int32_t n, std::int32_t kind) {
    if (n <= 0) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    if (n <= fillEnd_ - read_) {
        std::memcpy(out, read_, std::size_t(n));
        read_ += n;
        return n;
    }
    std::int32_t copied = 0;
    do {
        std::int32_t have = std::int32_t(fillEnd_ - read_);
        std::memcpy(out + copied, read_, std::size_t(have));
        copied += have;
        read_ = fillEnd_;
        if (end_) return copied;
        std::int32_t got = source_->Read(buffer_, size_, kind);
        if (got < 0) got = 0;
        end_ = got < size_;
        read_ = buffer_;
        fillEnd_ = buffer_ + got;
    } while (n - copied > fillEnd_ - read_);
    std::memcpy(out + copied, read_, std::size_t(n - copied));
    read_ += n - copied;
    return n;
}

std::int32_t BufferedStream::Seek(std::int32_t position, std::int32_t whence) {
    Empty();
    source_->Seek(position, whence);
    position_ = Tell();
    return position_;
}

void BufferedStream::UpdatePosition() {
    Empty();
    position_ = Tell();
}

std::int32_t BufferedStream::Tell() { return source_->Tell() - std::int32_t(fillEnd_ - read_); }

std::int32_t BufferedStream::GetPosition() { return position_; }

std::int32_t BufferedStream::GetSize() { return source_->GetSize(); }

// ---- MemoryInputStream ------------------------------------------------------

MemoryInputStream::MemoryInputStream(const void* data, std::int32_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}

std::int32_t MemoryInputStream::Read(void* buffer, std::int32_t n, std::int32_t) {
    std::int32_t left = size_ - position_;
    if (n > left) n = left;
    if (n <= 0) return 0;
    std::memcpy(buffer, data_ + position_, std::size_t(n));
    position_ += n;
    return n;
}

std::int32_t MemoryInputStream::Seek(std::int32_t, std::int32_t) {
    std::fprintf(stderr, "Assertion failed: false, file memoryinputstream, line %d\n", __LINE__);
    std::abort();
}

// ---- byte order -------------------------------------------------------------

void SwapWords(std::uint32_t* words, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

std::uint32_t* SwapCopyWords(std::uint32_t* destination, const std::uint32_t* source,
                             std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) destination[i] = __builtin_bswap32(source[i]);
    return destination + (count > 0 ? count : 0);
}

void SwapCopyWordsPlain(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count) {
    SwapCopyWords(destination, source, count);
}

namespace {

constexpr std::int32_t kTouchBlockWords = 512;   // 2048 bytes

void SwapCopyRun(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (std::int32_t k = 0; k < 8; ++k) destination[i + k] = __builtin_bswap32(source[i + k]);
    }
    for (; i < count; ++i) destination[i] = __builtin_bswap32(source[i]);
}

// Reads one word of every 64-byte line of the block ahead, so the block is in
// the cache before the swap runs over it.
std::uint32_t TouchBlock(const std::uint32_t* words, std::int32_t count) {
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; i += 16) sum += static_cast<const volatile std::uint32_t*>(words)[i];
    return sum;
}

void SwapCopyTouched(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count) {
    for (std::int32_t at = 0; at < count; at += kTouchBlockWords) {
        const std::int32_t n = count - at < kTouchBlockWords ? count - at : kTouchBlockWords;
        TouchBlock(source + at, n);
        SwapCopyRun(destination + at, source + at, n);
    }
}

}  // namespace

void SwapWordsUnrolled(std::uint32_t* words, std::int32_t count) { SwapCopyRun(words, words, count); }

void SwapCopyWordsUnrolled(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count) {
    SwapCopyRun(destination, source, count);
}

void SwapWordsPrefetched(std::uint32_t* words, std::int32_t count) { SwapCopyTouched(words, words, count); }

void SwapCopyWordsPrefetched(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count) {
    SwapCopyTouched(destination, source, count);
}

void SwapCopyWordBlocks(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count) {
    for (std::int32_t at = 0; at < count; at += kTouchBlockWords) {
        const std::int32_t n = count - at < kTouchBlockWords ? count - at : kTouchBlockWords;
        SwapCopyRun(destination + at, source + at, n);
    }
}

std::uint32_t NextPowerOfTwo(std::uint32_t n) {
    std::uint32_t p = 1;
    while (p < n && p < 0x80000000u) p <<= 1;
    return p;
}
