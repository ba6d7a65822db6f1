// Heap blocks of the platform module. Every allocation asks the host's
// allocation-fault switch first, so tests can make any of them fail.
#pragma once

#include <cstddef>

// A block from malloc (free it with PlatFree or std::free); null on failure.
void* PlatAlloc(std::size_t bytes);
// Like realloc; on failure null and the old block stays valid.
void* PlatRealloc(void* block, std::size_t bytes);
void PlatFree(void* block);
