#include "platform/alloc.h"

#include <cstdlib>

#include "host/kernel/faults.h"

void* PlatAlloc(std::size_t bytes) {
    if (host::KernelFaultHit(host::KernelFault::Allocation)) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void* PlatRealloc(void* block, std::size_t bytes) {
    if (host::KernelFaultHit(host::KernelFault::Allocation)) return nullptr;
    return std::realloc(block, bytes ? bytes : 1);
}

void PlatFree(void* block) { std::free(block); }
