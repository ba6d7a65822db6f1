// Block copy kernels.
#include "display/copy_kernels.h"

#include <emmintrin.h>

#include <cstring>

#include "display/cpu_caps.h"

namespace {

enum class Store { Cached, Streaming };

// Moves of N bytes through a register; the compiler makes each one load and
// one store, whatever the alignment of the source.
template <std::size_t N>
void Move(BYTE* d, const BYTE* s) {
    std::memcpy(d, s, N);
}

// An 8-byte move; the streaming form's store bypasses the cache.
template <Store S>
void Move8(BYTE* d, const BYTE* s) {
    if constexpr (S == Store::Streaming) {
        long long v;
        std::memcpy(&v, s, 8);
        _mm_stream_si64(reinterpret_cast<long long*>(d), v);
    } else {
        Move<8>(d, s);
    }
}

// Streaming stores are weakly ordered: a fence makes them visible before
// anything the caller stores or signals afterwards.
template <Store S>
void EndStores() {
    if constexpr (S == Store::Streaming) _mm_sfence();
}

// A prefetch never faults, so it may name memory past the buffer; the address
// is kept as a number so that no pointer outside the buffer is formed.
void Prefetch(std::uintptr_t address) {
    __builtin_prefetch(reinterpret_cast<const void*>(address));
}

// Reads the block 32 bytes at a time so the memory system streams it into the
// cache before it is copied; the reads feed a value the compiler cannot drop.
void TouchBlock(const BYTE* s, std::size_t bytes, bool prefetch) {
    unsigned char sink = 0;
    for (std::size_t i = 0; i < bytes; i += 32) {
        if (prefetch) Prefetch(reinterpret_cast<std::uintptr_t>(s) + i + 512);
        sink ^= *static_cast<const volatile BYTE*>(s + i);
    }
    (void)sink;
}

template <Store S, bool Prefetching>
void CopyBlock(void* dest, const void* src, std::size_t count) {
    BYTE* d = static_cast<BYTE*>(dest);
    const BYTE* s = static_cast<const BYTE*>(src);
    // Align the destination: 1, 2 and 4 bytes, each only while that many are left.
    if ((reinterpret_cast<std::uintptr_t>(d) & 1) && count >= 1) { Move<1>(d, s); d += 1; s += 1; count -= 1; }
    if ((reinterpret_cast<std::uintptr_t>(d) & 2) && count >= 2) { Move<2>(d, s); d += 2; s += 2; count -= 2; }
    if ((reinterpret_cast<std::uintptr_t>(d) & 4) && count >= 4) { Move<4>(d, s); d += 4; s += 4; count -= 4; }
    while (count >= 32) {
        const std::size_t block = (count < 4096 ? count : 4096) & ~std::size_t{31};
        TouchBlock(s, block, Prefetching);
        for (std::size_t i = 0; i < block; i += 8) Move8<S>(d + i, s + i);
        d += block;
        s += block;
        count -= block;
    }
    EndStores<S>();
    for (; count >= 8; count -= 8, d += 8, s += 8) Move<8>(d, s);
    if (count >= 4) { Move<4>(d, s); d += 4; s += 4; count -= 4; }
    if (count >= 2) { Move<2>(d, s); d += 2; s += 2; count -= 2; }
    if (count >= 1) Move<1>(d, s);
}

}  // namespace

void KrnCopyBlockAmd(void* dest, const void* src, std::size_t count) {
    CopyBlock<Store::Cached, true>(dest, src, count);
}
void KrnCopyBlockAmdExt(void* dest, const void* src, std::size_t count) {
    CopyBlock<Store::Streaming, true>(dest, src, count);
}
void KrnCopyBlockSse(void* dest, const void* src, std::size_t count) {
    CopyBlock<Store::Streaming, true>(dest, src, count);
}

void UtilPlainCopy(void* dest, const void* src, std::size_t count) {
    if (count) std::memcpy(dest, src, count);
}

RowCopyFn UtilPickRowCopy() {
    CpuCaps caps;
    CpuGetCaps(&caps);
    if (!caps.mmx) return UtilPlainCopy;
    if (caps.amd3dNow) return caps.amd3dNowFamily6 ? KrnCopyBlockAmdExt : KrnCopyBlockAmd;
    if (caps.intelSse) return KrnCopyBlockSse;
    return UtilPlainCopy;
}
