// A buffer whose last byte lies just before a page that cannot be read or
// written, so that a kernel reading or writing past its end faults at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace test {

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t bytes) : bytes_(bytes) {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        mapped_ = (bytes + page - 1) / page * page + page;
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
        if (base_) mprotect(base_ + mapped_ - page, page, PROT_NONE);
    }
    ~GuardedBuffer() {
        if (base_) munmap(base_, mapped_);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // The first of the bytes; data() + size() is the guard page's first byte.
    std::uint8_t* data() const {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        return base_ ? base_ + (mapped_ - page - bytes_) : nullptr;
    }
    std::size_t size() const { return bytes_; }

private:
    std::size_t bytes_, mapped_ = 0;
    std::uint8_t* base_ = nullptr;
};

}  // namespace test
