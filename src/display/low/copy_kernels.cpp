// Block copy and packing kernels.
#include "display/low/copy_kernels.h"

#include <emmintrin.h>

#include <cstring>
#include <initializer_list>

#include "display/low/conv_kernels.h"
#include "display/low/cpu_caps.h"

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

void PackPixels(BYTE* d, const BYTE* s, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i, d += 3, s += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// Eight pixels into 24 bytes, stored as three 8-byte words: the words are
// the little-endian pixels' low 24 bits laid end to end.
template <Store S>
void Pack8(BYTE* d, const BYTE* s) {
    std::uint32_t in[8];
    std::memcpy(in, s, sizeof in);
    std::uint64_t p[8];
    for (int i = 0; i < 8; ++i) p[i] = in[i] & 0xFFFFFFu;
    const std::uint64_t words[3] = {
        p[0] | p[1] << 24 | p[2] << 48,
        p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56,
        p[5] >> 8 | p[6] << 16 | p[7] << 40,
    };
    BYTE packed[24];
    std::memcpy(packed, words, sizeof packed);
    Move8<S>(d, packed);
    Move8<S>(d + 8, packed + 8);
    Move8<S>(d + 16, packed + 16);
}

template <Store S, bool Prefetching>
void Pack(BYTE* d, const BYTE* s, const BYTE* prefetchRow, std::int32_t count) {
    std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(prefetchRow);
    // Align the destination by 1, 2 and 4 pixels; a step whose pixels are not
    // all there leaves the rest to the tail.
    const int steps[3][2] = {{1, 1}, {2, 2}, {4, 4}};
    bool toTail = false;
    for (const auto& step : steps) {
        if ((reinterpret_cast<std::uintptr_t>(d) & step[0]) == 0) continue;
        if (count < step[1]) { toTail = true; break; }
        PackPixels(d, s, step[1]);
        d += 3 * step[1];
        s += 4 * step[1];
        count -= step[1];
    }
    if (!toTail) {
        for (; count >= 8; count -= 8, d += 24, s += 32, ahead += 32) {
            if (Prefetching) Prefetch(ahead);
            Pack8<S>(d, s);
        }
        EndStores<S>();
    }
    for (int n : {4, 2, 1}) {
        if (count >= n) {
            PackPixels(d, s, n);
            d += 3 * n;
            s += 4 * n;
            count -= n;
        }
    }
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

void KrnPack32To24(BYTE* dest, const BYTE* src, const BYTE*, std::int32_t count) {
    PackPixels(dest, src, count);
}
void KrnPack32To24Mmx(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count) {
    Pack<Store::Cached, false>(dest, src, prefetch, count);
}
void KrnPack32To24Amd(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count) {
    Pack<Store::Cached, true>(dest, src, prefetch, count);
}
void KrnPack32To24AmdExt(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count) {
    Pack<Store::Streaming, true>(dest, src, prefetch, count);
}
void KrnPack32To24Sse(BYTE* dest, const BYTE* src, const BYTE* prefetch, std::int32_t count) {
    Pack<Store::Streaming, true>(dest, src, prefetch, count);
}

void KrnPackRow32To24Mmx(BYTE* dest, const BYTE* src, std::int32_t count) {
    Pack<Store::Cached, false>(dest, src, src, count);
}
void KrnPackRow32To24MmxNt(BYTE* dest, const BYTE* src, std::int32_t count) {
    Pack<Store::Streaming, false>(dest, src, src, count);
}

// The expansion is the 24-bit to 32-bit row converter of the same read-ahead.
void KrnExpand24To32Amd(BYTE* dest, const BYTE* src, std::int32_t count) {
    KrnConv24To32Amd(dest, src, count, nullptr, 0, 0);
}
void KrnExpand24To32Sse(BYTE* dest, const BYTE* src, std::int32_t count) {
    KrnConv24To32Sse(dest, src, count, nullptr, 0, 0);
}
void KrnExpand24To32Mmx(BYTE* dest, const BYTE* src, std::int32_t count) {
    KrnConv24To32Mmx(dest, src, count, nullptr, 0, 0);
}

PackFn KrnPickPack32To24() {
    CpuCaps caps;
    CpuGetCaps(&caps);
    if (!caps.mmx) return KrnPack32To24;
    if (caps.amd3dNow) return caps.amd3dNowFamily6 ? KrnPack32To24AmdExt : KrnPack32To24Amd;
    if (caps.intelSse) return KrnPack32To24Sse;
    return KrnPack32To24Mmx;
}
