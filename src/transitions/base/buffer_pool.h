// The four reusable scratch buffers of a transition run. A buffer keeps its
// remembered capacity across a release, so the next run of steps allocates
// once at the size it needed before.
#pragma once

#include <cstddef>
#include <cstdint>

struct PoolBuffer {
    void* buffer = nullptr;
    void* setAside = nullptr;          // handed to its user by BufPoolSetAside
    std::size_t setAsideSize = 0;
    std::size_t capacity = 0;          // survives a release
    std::size_t size = 0;              // of the current block, 0 when none
};

inline constexpr int kPoolBuffers = 4;

struct BufferPool {
    PoolBuffer buffers[kPoolBuffers];
};

// A block of at least n bytes, contents not kept (null when memory runs out).
void* BufPoolReserve(BufferPool* pool, int i, std::size_t n);
// The same with the contents kept.
void* BufPoolGrow(BufferPool* pool, int i, std::size_t n);
std::size_t BufPoolSize(const BufferPool* pool, int i);
void BufPoolRelease(BufferPool* pool, int i);
// Allocates the remembered capacity when buffer i has no block.
void BufPoolEnsure(BufferPool* pool, int i);
// The current block becomes the set-aside block and buffer i gets a fresh
// block of the same size.
void BufPoolSetAside(BufferPool* pool, int i);
// Frees the current block and makes the set-aside block current again.
void BufPoolRestore(BufferPool* pool, int i);
// Frees every block, set-aside ones included.
void BufPoolFreeAll(BufferPool* pool);
