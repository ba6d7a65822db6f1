// SIMD row converter members. Every round works on whole pixels whose bytes
// lie inside the run; the pixels that are left go through the same tables as
// the portable converters, so the results cannot differ.
#include "display/low/conv_kernels.h"

#include <cstring>

#include "display/low/kernel_memory.h"

namespace {

constexpr std::size_t kAhead24 = 512;     // bytes of 24-bit and 32-bit source read ahead
constexpr std::size_t kAheadIndex = 256;  // bytes of index source read ahead

int DitherPos(std::int32_t x, std::int32_t y) { return 2 * (y & 1) + (x & 1); }

KRN_INLINE std::uint32_t Word(const BYTE* b) {
    std::uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// The portable 16-bit pixel of one source pixel at dither position p.
KRN_INLINE DWORD Pixel16(const ConvState* s, int p, const BYTE* px) {
    const auto& t = s->chanTable[p];
    return t[0][px[0]] + t[1][px[1]] + t[2][px[2]];
}

KRN_INLINE void Store16(BYTE* d, DWORD v) {
    d[0] = BYTE(v);
    d[1] = BYTE(v >> 8);
}

// A round reads 16 bytes at the first pixel and 16 at the fifth, so eight
// 24-bit pixels need ten in the run (28 bytes of 30).
constexpr std::int32_t kRound24Pixels = 10;

// Eight source pixels at s as two registers of four 32-bit pixels; a 24-bit
// source gets 0 as fourth byte, a 32-bit one keeps its own.
template <int SrcBytes>
KRN_INLINE void Load8(const BYTE* s, __m128i* lo, __m128i* hi) {
    if constexpr (SrcBytes == 3) {
        *lo = KrnExpand4Of24(KrnLoad16(s));
        *hi = KrnExpand4Of24(KrnLoad16(s + 12));
    } else {
        *lo = KrnLoad16(s);
        *hi = KrnLoad16(s + 16);
    }
}

template <int SrcBytes>
KRN_INLINE bool RoundFits(std::int32_t left) {
    return SrcBytes == 3 ? left >= kRound24Pixels : left >= 8;
}

template <KrnFetch F>
void Conv24To32(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState*, std::int32_t, std::int32_t) {
    std::int32_t i = 0;
    for (; RoundFits<3>(count - i); i += 8, src += 24, dest += 32) {
        KrnReadAhead<F>(src, kAhead24);
        __m128i lo, hi;
        Load8<3>(src, &lo, &hi);
        KrnStore16<KrnStore::Cached>(dest, lo);
        KrnStore16<KrnStore::Cached>(dest + 16, hi);
    }
    for (; i < count; ++i, src += 3, dest += 4) {
        const std::uint32_t v = KrnPixel24(src);
        std::memcpy(dest, &v, 4);
    }
}

template <KrnFetch F>
void CopyBytes(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState*, std::int32_t, std::int32_t) {
    std::size_t n = count > 0 ? std::size_t(count) * 3 : 0;
    for (; n >= 32; n -= 32, src += 32, dest += 32) {
        KrnReadAhead<F>(src, kAhead24);
        const __m128i a = KrnLoad16(src), b = KrnLoad16(src + 16);
        KrnStore16<KrnStore::Cached>(dest, a);
        KrnStore16<KrnStore::Cached>(dest + 16, b);
    }
    if (n) std::memcpy(dest, src, n);
}

// The 16-bit field of each channel of four 32-bit pixels (bytes blue, green,
// red; the dither add applied with saturation before, which is the tables'
// clamp): the channel's top `width` bits moved to bit `shift`, which is
// ((v * (256 << width)) >> 16) * (1 << shift). Each channel is masked in place
// and moved by one shift, right or left (the other count is 0).
struct Layout16 {
    __m128i mask[3];
    __m128i right[3], left[3];
};

int Log2(unsigned v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

Layout16 MakeLayout16(const ConvState* s) {
    Layout16 l;
    for (int c = 0; c < 3; ++c) {
        const int width = Log2(s->quantMul[c]) - 8;  // quantMul = 256 << width
        const int shift = Log2(s->shiftMul[c]);
        const int low = 8 * c + 8 - width;  // the field's lowest bit in the pixel
        l.mask[c] = _mm_set1_epi32(int(((1u << width) - 1) << low));
        l.right[c] = _mm_cvtsi32_si128(low > shift ? low - shift : 0);
        l.left[c] = _mm_cvtsi32_si128(shift > low ? shift - low : 0);
    }
    return l;
}

// Four pixels' 16-bit values in the low halves of their lanes, sign-extended
// so that a signed pack keeps them.
KRN_INLINE __m128i Fields4(__m128i px, const Layout16& l) {
    const __m128i f0 = _mm_sll_epi32(_mm_srl_epi32(_mm_and_si128(px, l.mask[0]), l.right[0]), l.left[0]);
    const __m128i f1 = _mm_sll_epi32(_mm_srl_epi32(_mm_and_si128(px, l.mask[1]), l.right[1]), l.left[1]);
    const __m128i f2 = _mm_sll_epi32(_mm_srl_epi32(_mm_and_si128(px, l.mask[2]), l.right[2]), l.left[2]);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(f0, f1), f2);
    return _mm_srai_epi32(_mm_slli_epi32(sum, 16), 16);
}

template <int SrcBytes, KrnFetch F>
void ConvTo16(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* s, std::int32_t x, std::int32_t y) {
    const int p = DitherPos(x, y);
    const Layout16 layout = MakeLayout16(s);  // copied into registers for the loop
    // Pixels alternate between the dither records of the two column parities.
    const std::uint32_t a = Word(s->ditherAdd[p]), b = Word(s->ditherAdd[p ^ 1]);
    const __m128i dither = _mm_set_epi32(int(b), int(a), int(b), int(a));
    std::int32_t i = 0;
    for (; RoundFits<SrcBytes>(count - i); i += 8, src += 8 * SrcBytes, dest += 16) {
        KrnReadAhead<F>(src, kAhead24);
        __m128i lo, hi;
        Load8<SrcBytes>(src, &lo, &hi);
        lo = Fields4(_mm_adds_epu8(lo, dither), layout);
        hi = Fields4(_mm_adds_epu8(hi, dither), layout);
        KrnStore16<KrnStore::Cached>(dest, _mm_packs_epi32(lo, hi));
    }
    for (; i < count; ++i, src += SrcBytes, dest += 2) Store16(dest, Pixel16(s, p ^ (i & 1), src));
}

template <KrnFetch F>
void Conv8To32(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* s, std::int32_t, std::int32_t) {
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        KrnReadAhead<F>(src + i, kAheadIndex);
        const __m128i lo = _mm_set_epi32(int(s->palPixel[src[i + 3]]), int(s->palPixel[src[i + 2]]),
                                         int(s->palPixel[src[i + 1]]), int(s->palPixel[src[i]]));
        const __m128i hi = _mm_set_epi32(int(s->palPixel[src[i + 7]]), int(s->palPixel[src[i + 6]]),
                                         int(s->palPixel[src[i + 5]]), int(s->palPixel[src[i + 4]]));
        KrnStore16<KrnStore::Cached>(dest + 4 * i, lo);
        KrnStore16<KrnStore::Cached>(dest + 4 * i + 16, hi);
    }
    for (; i < count; ++i) std::memcpy(dest + 4 * i, &s->palPixel[src[i]], 4);
}

template <KrnFetch F>
void Conv8To24(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* s, std::int32_t, std::int32_t) {
    // Byte stores: wider stores of a three-byte stride stall on the store
    // buffer and are slower here.
    for (std::int32_t i = 0; i < count; ++i, dest += 3) {
        if ((i & 63) == 0) KrnReadAhead<F>(src + i, kAheadIndex);
        const DWORD v = s->palPixel[src[i]];
        dest[0] = BYTE(v);
        dest[1] = BYTE(v >> 8);
        dest[2] = BYTE(v >> 16);
    }
}

template <KrnFetch F>
void Conv8To16(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* s, std::int32_t x, std::int32_t y) {
    const int p = DitherPos(x, y);
    const DWORD* even = s->palIndexTable[p];
    const DWORD* odd = s->palIndexTable[p ^ 1];
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        if ((i & 63) == 0) KrnReadAhead<F>(src + i, kAheadIndex);
        const std::uint32_t pair = (even[src[i]] & 0xFFFF) | (odd[src[i + 1]] << 16);
        std::memcpy(dest + 2 * i, &pair, 4);
    }
    if (i < count) Store16(dest + 2 * i, even[src[i]]);
}

}  // namespace

#define KRN_CONV_MEMBERS(name, impl)                                                                       \
    void name##Amd(BYTE* d, const BYTE* s, std::int32_t n, const ConvState* st, std::int32_t x, std::int32_t y) { \
        impl<KrnFetch::Amd>(d, s, n, st, x, y);                                                            \
    }                                                                                                       \
    void name##Sse(BYTE* d, const BYTE* s, std::int32_t n, const ConvState* st, std::int32_t x, std::int32_t y) { \
        impl<KrnFetch::Sse>(d, s, n, st, x, y);                                                            \
    }                                                                                                       \
    void name##Mmx(BYTE* d, const BYTE* s, std::int32_t n, const ConvState* st, std::int32_t x, std::int32_t y) { \
        impl<KrnFetch::None>(d, s, n, st, x, y);                                                           \
    }

namespace {
template <KrnFetch F>
void Conv24To16(BYTE* d, const BYTE* s, std::int32_t n, const ConvState* st, std::int32_t x, std::int32_t y) {
    ConvTo16<3, F>(d, s, n, st, x, y);
}
}  // namespace

KRN_CONV_MEMBERS(KrnConv24To32, Conv24To32)
KRN_CONV_MEMBERS(KrnCopyBytes, CopyBytes)
KRN_CONV_MEMBERS(KrnConv24To16, Conv24To16)
KRN_CONV_MEMBERS(KrnConv8To32, Conv8To32)
KRN_CONV_MEMBERS(KrnConv8To24, Conv8To24)
KRN_CONV_MEMBERS(KrnConv8To16, Conv8To16)

void KrnConv32To16Mmx(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* state, std::int32_t x,
                      std::int32_t y) {
    ConvTo16<4, KrnFetch::None>(dest, src, count, state, x, y);
}
