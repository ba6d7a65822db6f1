#include "platform/alloc.h"

#include "host/kernel/heap.h"

void* PlatAlloc(std::size_t bytes) { return host::HeapAllocate(bytes); }

void* PlatRealloc(void* block, std::size_t bytes) { return host::HeapReallocate(block, bytes); }

void PlatFree(void* block) { host::HeapRelease(block); }
