// Big-endian bit reading over a byte block for one Layer III frame. Reads past
// the end of the block deliver zero bits, so damaged lengths can never make the
// decoder read outside the block.
#pragma once

#include <cstdint>
#include <cstring>

class L3Bits {
public:
    L3Bits(const std::uint8_t* data, std::int32_t bytes) : data_(data), bytes_(bytes) {}

    // The next n bits (0 to 32), right-aligned, without consuming them.
    std::uint32_t Peek(int n) const { return n == 0 ? 0 : static_cast<std::uint32_t>(Peek57() >> (64 - n)); }
    // The next 57 bits or more, left-aligned in 64, without consuming them.
    std::uint64_t Peek57() const {
        const std::int64_t byte = pos_ >> 3;
        std::uint64_t v = 0;
        if (byte >= 0 && byte + 8 <= bytes_) {
            std::memcpy(&v, data_ + byte, 8);
            v = __builtin_bswap64(v);
        } else {
            for (int i = 0; i < 8; ++i) {
                const std::int64_t at = byte + i;
                v = (v << 8) | ((at >= 0 && at < bytes_) ? data_[at] : 0u);
            }
        }
        return v << (pos_ & 7);
    }
    void Skip(int n) { pos_ += n; }
    std::uint32_t Read(int n) {
        const std::uint32_t v = Peek(n);
        pos_ += n;
        return v;
    }
    std::int64_t Position() const { return pos_; }
    void SetPosition(std::int64_t bit) { pos_ = bit; }

private:
    const std::uint8_t* data_;
    std::int64_t bytes_;
    std::int64_t pos_ = 0;
};
