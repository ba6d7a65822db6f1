#include "host/kernel/heap.h"

#include <cstdlib>

#include "host/kernel/faults.h"

namespace host {

void* HeapAllocate(std::size_t bytes) {
    if (KernelFaultHit(KernelFault::Allocation)) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void* HeapAllocateZeroed(std::size_t count, std::size_t size) {
    if (KernelFaultHit(KernelFault::Allocation)) return nullptr;
    return count == 0 || size == 0 ? std::calloc(1, 1) : std::calloc(count, size);
}

void* HeapReallocate(void* block, std::size_t bytes) {
    if (KernelFaultHit(KernelFault::Allocation)) return nullptr;
    return std::realloc(block, bytes ? bytes : 1);
}

void HeapRelease(void* block) { std::free(block); }

}  // namespace host
