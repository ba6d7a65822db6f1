// Memory helpers of the SIMD kernels: read-ahead hints that never fault and
// stores that bypass the cache, with the fence that must follow them.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "host/base.h"

// The helpers of a kernel's inner loop: inlined, so that their registers stay
// registers.
#define KRN_INLINE [[gnu::always_inline]] inline

// How a kernel member reads ahead: not at all (the Mmx members), with the
// AMD-style hint (the Amd members) or with the SSE hint into every cache level
// (the Sse members). On processors made today both are the same instruction.
enum class KrnFetch { None, Amd, Sse };

// A hint never faults, so it may name memory past the buffer; the address is
// kept as a number so that no pointer outside the buffer is formed.
template <KrnFetch F>
KRN_INLINE void KrnReadAhead(const void* p, std::size_t distance) {
    const auto address = reinterpret_cast<std::uintptr_t>(p) + distance;
    if constexpr (F != KrnFetch::None) _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

// How a member stores 16 bytes: through the cache, or around it (then the
// destination must be 16-byte aligned and the run ends with KrnEndStores).
enum class KrnStore { Cached, Streaming };

template <KrnStore S>
KRN_INLINE void KrnStore16(BYTE* d, __m128i v) {
    if constexpr (S == KrnStore::Streaming) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }
}

// Streaming stores are weakly ordered: the fence makes them visible before
// anything the caller stores or signals afterwards.
template <KrnStore S>
KRN_INLINE void KrnEndStores() {
    if constexpr (S == KrnStore::Streaming) _mm_sfence();
}

KRN_INLINE __m128i KrnLoad16(const BYTE* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }
KRN_INLINE __m128i KrnLoad8(const BYTE* s) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)); }
KRN_INLINE __m128i KrnLoad4(const BYTE* s) {
    std::int32_t v;
    std::memcpy(&v, s, 4);
    return _mm_cvtsi32_si128(v);
}
KRN_INLINE void KrnStore8(BYTE* d, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v); }
KRN_INLINE void KrnStore4(BYTE* d, __m128i v) {
    const std::int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(d, &w, 4);
}

// Four 24-bit pixels (12 of the 16 bytes at s) as four 32-bit pixels with a 0
// fourth byte: each pixel's bytes move to their lane by a whole-byte shift.
KRN_INLINE __m128i KrnExpand4Of24(__m128i x) {
    const __m128i m0 = _mm_set_epi32(0, 0, 0, 0x00FFFFFF);
    const __m128i m1 = _mm_set_epi32(0, 0, 0x00FFFFFF, 0);
    const __m128i m2 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0);
    const __m128i m3 = _mm_set_epi32(0x00FFFFFF, 0, 0, 0);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(x, m0), _mm_and_si128(_mm_slli_si128(x, 1), m1)),
                        _mm_or_si128(_mm_and_si128(_mm_slli_si128(x, 2), m2), _mm_and_si128(_mm_slli_si128(x, 3), m3)));
}

// One 24-bit pixel read as exactly three bytes, as a 32-bit pixel with 0 on top.
KRN_INLINE std::uint32_t KrnPixel24(const BYTE* s) { return std::uint32_t(s[0]) | std::uint32_t(s[1]) << 8 | std::uint32_t(s[2]) << 16; }
