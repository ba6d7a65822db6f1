#include "transitions/base/buffer_pool.h"

#include "platform/alloc.h"

namespace {

std::size_t GrownSize(const PoolBuffer& b, std::size_t n) {
    std::size_t size = b.capacity > b.size ? b.capacity : b.size;
    if (size == 0) size = 1024;
    while (size < n) size *= 2;
    return size;
}

}  // namespace

void* BufPoolReserve(BufferPool* pool, int i, std::size_t n) {
    PoolBuffer& b = pool->buffers[i];
    if (b.buffer && b.size >= n) return b.buffer;
    const std::size_t size = GrownSize(b, n);
    PlatFree(b.buffer);
    b.buffer = PlatAlloc(size);
    b.size = b.buffer ? size : 0;
    if (b.buffer) b.capacity = size;
    return b.buffer;
}

void* BufPoolGrow(BufferPool* pool, int i, std::size_t n) {
    PoolBuffer& b = pool->buffers[i];
    if (b.buffer && b.size >= n) return b.buffer;
    const std::size_t size = GrownSize(b, n);
    void* grown = PlatRealloc(b.buffer, size);
    if (!grown) return nullptr;  // the old block stays, with its contents
    b.buffer = grown;
    b.size = b.capacity = size;
    return b.buffer;
}

std::size_t BufPoolSize(const BufferPool* pool, int i) { return pool->buffers[i].size; }

void BufPoolRelease(BufferPool* pool, int i) {
    PoolBuffer& b = pool->buffers[i];
    PlatFree(b.buffer);
    b.buffer = nullptr;
    b.size = 0;
}

void BufPoolEnsure(BufferPool* pool, int i) {
    PoolBuffer& b = pool->buffers[i];
    if (b.buffer || b.size != 0 || b.capacity == 0) return;
    b.buffer = PlatAlloc(b.capacity);
    b.size = b.buffer ? b.capacity : 0;
}

void BufPoolSetAside(BufferPool* pool, int i) {
    PoolBuffer& b = pool->buffers[i];
    if (!b.buffer) {
        b.setAside = nullptr;
        b.setAsideSize = 0;
        return;
    }
    b.setAside = b.buffer;
    b.setAsideSize = b.size;
    b.buffer = PlatAlloc(b.size);
    if (!b.buffer) b.size = 0;
}

void BufPoolRestore(BufferPool* pool, int i) {
    PoolBuffer& b = pool->buffers[i];
    BufPoolRelease(pool, i);
    if (!b.setAside) return;
    b.buffer = b.setAside;
    b.size = b.capacity = b.setAsideSize;
    b.setAside = nullptr;
    b.setAsideSize = 0;
}

void BufPoolFreeAll(BufferPool* pool) {
    for (PoolBuffer& b : pool->buffers) {
        PlatFree(b.buffer);
        PlatFree(b.setAside);
        b = PoolBuffer{};
    }
}
