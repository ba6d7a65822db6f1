// The heap the modules take their memory from: malloc, calloc, realloc and
// free behind the allocation fault switch (host/kernel/faults.h), so that a
// test can make any module's allocation fail. Containers of a module use
// HeapAllocator, which turns a refused block into std::bad_alloc.
#pragma once

#include <cstddef>
#include <new>

namespace host {

// A block of at least one byte; null when memory runs out or a fault hits.
void* HeapAllocate(std::size_t bytes);
// The same, with every byte 0; null also when count * size overflows.
void* HeapAllocateZeroed(std::size_t count, std::size_t size);
// Like realloc; on failure null, and the old block stays valid.
void* HeapReallocate(void* block, std::size_t bytes);
void HeapRelease(void* block);

template <class T>
struct HeapAllocator {
    using value_type = T;
    HeapAllocator() = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        void* block = HeapAllocate(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { HeapRelease(block); }
    template <class U>
    bool operator==(const HeapAllocator<U>&) const {
        return true;
    }
};

}  // namespace host
