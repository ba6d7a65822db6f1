#include "audio/decode/file_streams.h"

#include <cstring>

#include "audio/decode/audio_error.h"
#include "platform/alloc.h"

// ---- FileInputStream --------------------------------------------------------

FileInputStream::FileInputStream(std::FILE* file) : file_(file) { position_ = Tell(); }

std::int32_t FileInputStream::Read(void* buffer, std::int32_t length, std::int32_t) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t count = 0;
    for (; count < length; ++count) {
        const int c = std::fgetc(file_);
        if (c == EOF) break;
        out[count] = static_cast<std::uint8_t>(c);
    }
    return count;
}

std::int32_t FileInputStream::Seek(std::int32_t position, std::int32_t whence) {
    const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    if (std::fseek(file_, position, origin) != 0) return -1;
    position_ = Tell();
    return position_;
}

std::int32_t FileInputStream::Tell() { return std::int32_t(std::ftell(file_)); }

std::int32_t FileInputStream::GetSize() {
    const std::int32_t here = Tell();
    std::fseek(file_, 0, SEEK_END);
    const std::int32_t size = Tell();
    std::fseek(file_, here, SEEK_SET);
    return size;
}

// ---- OwnedMemoryStream ------------------------------------------------------

OwnedMemoryStream::OwnedMemoryStream(std::FILE* file, std::int32_t size) {
    if (size < 0) {
        const long here = std::ftell(file);
        std::fseek(file, 0, SEEK_END);
        size = std::int32_t(std::ftell(file) - here);
        std::fseek(file, here, SEEK_SET);
    }
    Allocate(size);
    size_ = std::int32_t(std::fread(data_, 1, std::size_t(size_), file));
    left_ = size_;
}

OwnedMemoryStream::OwnedMemoryStream(const void* data, std::int32_t size) {
    Allocate(size);
    if (size_ > 0) std::memcpy(data_, data, std::size_t(size_));
}

OwnedMemoryStream::~OwnedMemoryStream() { PlatFree(data_); }

void OwnedMemoryStream::Allocate(std::int32_t size) {
    size_ = size > 0 ? size : 0;
    data_ = static_cast<std::uint8_t*>(PlatAlloc(std::size_t(size_) + 1));
    if (!data_) AudioRaise(7000);
    read_ = data_;
    left_ = size_;
}

std::int32_t OwnedMemoryStream::Read(void* buffer, std::int32_t length, std::int32_t) {
    const std::int32_t n = length < left_ ? length : left_;
    if (n <= 0) return 0;
    std::memcpy(buffer, read_, std::size_t(n));
    read_ += n;
    left_ -= n;
    return n;
}

std::int32_t OwnedMemoryStream::Seek(std::int32_t position, std::int32_t) {
    if (position < 0) position = 0;
    if (position > size_) position = size_;
    read_ = data_ + position;
    left_ = size_ - position;
    return left_;
}
