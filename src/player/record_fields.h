// Reading on-disk records: a record's bytes read whole from a stream, then
// decoded field by field, little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct FileStream;

// Little-endian fields of one record read into memory.
class Fields {
public:
    explicit Fields(const std::uint8_t* bytes) : p_(bytes) {}
    std::int32_t I32(std::size_t at) const {
        return std::int32_t(std::uint32_t(p_[at]) | (std::uint32_t(p_[at + 1]) << 8) |
                            (std::uint32_t(p_[at + 2]) << 16) | (std::uint32_t(p_[at + 3]) << 24));
    }
    std::uint16_t U16(std::size_t at) const { return std::uint16_t(p_[at] | (p_[at + 1] << 8)); }
    std::int16_t I16(std::size_t at) const { return std::int16_t(U16(at)); }
    double F64(std::size_t at) const {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p_[at + std::size_t(i)];
        return std::bit_cast<double>(v);
    }
    std::uint8_t U8(std::size_t at) const { return p_[at]; }
    std::int8_t I8(std::size_t at) const { return std::int8_t(p_[at]); }
    // A text field of `size` bytes ends at its first NUL or at the field's
    // end; `out` has room for size + 1.
    void Text(std::size_t at, std::size_t size, char* out) const {
        std::size_t n = 0;
        while (n < size && p_[at + n] != 0) ++n;
        std::memcpy(out, p_ + at, n);
        out[n] = '\0';
    }
    const std::uint8_t* At(std::size_t at) const { return p_ + at; }

private:
    const std::uint8_t* p_;
};

// Reads exactly `count` bytes; false on a short read.
bool ReadExactly(FileStream* stream, void* buffer, std::int32_t count);

// Bytes between the stream's position and its end; the position stays.
std::int64_t BytesLeft(FileStream* stream);
