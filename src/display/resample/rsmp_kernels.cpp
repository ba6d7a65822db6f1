// SIMD row routines of the resampler: taps are taken in pairs, the two
// pixels' channels interleaved as 16-bit lanes and multiplied and added with
// the pair's two weights into one 32-bit sum per channel.
#include "display/resample/rsmp_kernels.h"

#include <algorithm>
#include <cstring>

#include "display/low/kernel_memory.h"

namespace {

constexpr std::size_t kAhead = 256;  // bytes of source read ahead of an output's first tap

const __m128i kNoFourth = _mm_set1_epi32(0x00FFFFFF);

// Two weights {w[0], w[1]} repeated across the four channels.
KRN_INLINE __m128i PairWeights(const std::int16_t* w) {
    std::int32_t v;
    std::memcpy(&v, w, 4);
    return _mm_set1_epi32(v);
}

// Taps 2k and 2k + 1 of one output, channels interleaved as 16-bit lanes
// {a0, b0, a1, b1, a2, b2, a3, b3}; lane 3 of a 24-bit source is not a channel.
template <int SrcBytes>
KRN_INLINE __m128i TapPair(const BYTE* p, std::int32_t k, const BYTE (*pal)[4]) {
    __m128i a, b;
    if constexpr (SrcBytes == 1) {
        a = KrnLoad4(pal[p[2 * k]]);
        b = KrnLoad4(pal[p[2 * k + 1]]);
    } else {
        const __m128i x = KrnLoad8(p + std::size_t(2 * k) * SrcBytes);
        a = x;
        b = _mm_srli_si128(x, SrcBytes);
    }
    return _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), _mm_setzero_si128());
}

template <int SrcBytes>
KRN_INLINE __m128i WindowSum(const BYTE* p, const std::int16_t* w, std::int32_t window, const BYTE (*pal)[4]) {
    __m128i acc = _mm_setzero_si128();
    for (std::int32_t k = 0; k < window / 2; ++k) {
        acc = _mm_add_epi32(acc, _mm_madd_epi16(TapPair<SrcBytes>(p, k, pal), PairWeights(w + 2 * k)));
    }
    return acc;
}

// Sums of 1/4096 to bytes: the arithmetic shift, then saturation to 16 and to
// 8 bits, which is the clamp to 0 to 255; fourth bytes become 0.
KRN_INLINE __m128i SumsToPixels(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(a, 12), _mm_srai_epi32(b, 12));
    const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(c, 12), _mm_srai_epi32(d, 12));
    return _mm_and_si128(_mm_packus_epi16(lo, hi), kNoFourth);
}

template <int SrcBytes, KrnFetch F>
void WindowRow(BYTE* line, const BYTE* src, std::int32_t count, const std::int32_t* offset, const std::int16_t* weight,
               std::int32_t window, const BYTE (*pal)[4]) {
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2, line += 8) {
        KrnReadAhead<F>(src + offset[i], kAhead);
        const std::int16_t* w = weight + std::size_t(i) * std::size_t(window);
        const __m128i a = WindowSum<SrcBytes>(src + offset[i], w, window, pal);
        const __m128i b = WindowSum<SrcBytes>(src + offset[i + 1], w + window, window, pal);
        KrnStore8(line, SumsToPixels(a, b, a, b));
    }
    if (i < count) {
        const __m128i a = WindowSum<SrcBytes>(src + offset[i], weight + std::size_t(i) * std::size_t(window), window, pal);
        KrnStore4(line, SumsToPixels(a, a, a, a));
    }
}

template <KrnFetch F>
void FilterRow(BYTE* line, const BYTE* src, std::int32_t count, const std::int32_t* offset, const std::int16_t* weight,
               std::int32_t window, std::int32_t srcBytes, const BYTE (*pal)[4]) {
    switch (srcBytes) {
    case 1: WindowRow<1, F>(line, src, count, offset, weight, window, pal); break;
    case 3: WindowRow<3, F>(line, src, count, offset, weight, window, pal); break;
    case 4: WindowRow<4, F>(line, src, count, offset, weight, window, pal); break;
    default: break;
    }
}

// One source pixel as four bytes; a 24-bit pixel's fourth byte is whatever
// follows it and is masked by the caller.
template <int SrcBytes>
KRN_INLINE __m128i Pixel(const BYTE* src, std::int32_t at, const BYTE (*pal)[4]) {
    if constexpr (SrcBytes == 1) return KrnLoad4(pal[src[at]]);
    else return KrnLoad4(src + at);
}

// B + (((A - B) * w) >> 7) on 16-bit lanes of two outputs.
KRN_INLINE __m128i Lerp16(__m128i a, __m128i b, __m128i w) {
    return _mm_add_epi16(b, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(a, b), w), 7));
}

template <int SrcBytes, KrnFetch F>
void LerpRowOf(BYTE* line, const BYTE* src, std::int32_t count, const std::int32_t* offset, const std::int32_t* weight,
               const BYTE (*pal)[4]) {
    const __m128i zero = _mm_setzero_si128();
    const std::int32_t step = SrcBytes == 1 ? 1 : SrcBytes;
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2, line += 8) {
        KrnReadAhead<F>(src + offset[i], kAhead);
        const __m128i a = _mm_unpacklo_epi32(Pixel<SrcBytes>(src, offset[i], pal), Pixel<SrcBytes>(src, offset[i + 1], pal));
        const __m128i b = _mm_unpacklo_epi32(Pixel<SrcBytes>(src, offset[i] + step, pal),
                                             Pixel<SrcBytes>(src, offset[i + 1] + step, pal));
        const __m128i w = _mm_set_epi16(short(weight[i + 1]), short(weight[i + 1]), short(weight[i + 1]),
                                        short(weight[i + 1]), short(weight[i]), short(weight[i]), short(weight[i]),
                                        short(weight[i]));
        const __m128i v = Lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
        KrnStore8(line, _mm_and_si128(_mm_packus_epi16(v, v), kNoFourth));
    }
    if (i < count) {
        const __m128i a = _mm_unpacklo_epi8(Pixel<SrcBytes>(src, offset[i], pal), zero);
        const __m128i b = _mm_unpacklo_epi8(Pixel<SrcBytes>(src, offset[i] + step, pal), zero);
        const __m128i v = Lerp16(a, b, _mm_set1_epi16(short(weight[i])));
        KrnStore4(line, _mm_and_si128(_mm_packus_epi16(v, v), kNoFourth));
    }
}

template <KrnFetch F>
void LerpRow(BYTE* line, const BYTE* src, std::int32_t count, const std::int32_t* offset, const std::int32_t* weight,
             std::int32_t srcBytes, const BYTE (*pal)[4]) {
    switch (srcBytes) {
    case 1: LerpRowOf<1, F>(line, src, count, offset, weight, pal); break;
    case 3: LerpRowOf<3, F>(line, src, count, offset, weight, pal); break;
    case 4: LerpRowOf<4, F>(line, src, count, offset, weight, pal); break;
    default: break;
    }
}

// Stores 16 bytes; the streaming form goes around the cache (eight bytes at a
// time where the destination is not 16-byte aligned).
template <KrnStore S>
KRN_INLINE void StoreOut(BYTE* d, __m128i v) {
    if constexpr (S == KrnStore::Streaming) {
        if ((reinterpret_cast<std::uintptr_t>(d) & 15) == 0) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(d), v);
        } else {
            _mm_stream_si64(reinterpret_cast<long long*>(d), _mm_cvtsi128_si64(v));
            _mm_stream_si64(reinterpret_cast<long long*>(d + 8), _mm_cvtsi128_si64(_mm_srli_si128(v, 8)));
        }
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }
}

// Four pixels of every line of the window: pairs of lines interleaved, each
// pixel's channels multiplied and added with the pair's weights.
KRN_INLINE void ColumnSums(BYTE* const* lines, std::int32_t window, const std::int16_t* weight, std::size_t o, __m128i sum[4]) {
    const __m128i zero = _mm_setzero_si128();
    sum[0] = sum[1] = sum[2] = sum[3] = zero;
    for (std::int32_t k = 0; k < window / 2; ++k) {
        const __m128i a = KrnLoad16(lines[2 * k] + o), b = KrnLoad16(lines[2 * k + 1] + o);
        const __m128i w = PairWeights(weight + 2 * k);
        const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
        sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
        sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
        sum[2] = _mm_add_epi32(sum[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
        sum[3] = _mm_add_epi32(sum[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
    }
}

// One pixel of every line, for the last pixels of a row.
KRN_INLINE __m128i ColumnSum1(BYTE* const* lines, std::int32_t window, const std::int16_t* weight, std::size_t o) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (std::int32_t k = 0; k < window / 2; ++k) {
        const __m128i ab = _mm_unpacklo_epi8(KrnLoad4(lines[2 * k] + o), KrnLoad4(lines[2 * k + 1] + o));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(ab, zero), PairWeights(weight + 2 * k)));
    }
    return sum;
}

template <KrnStore S>
void WindowCol(BYTE* dest, BYTE* const* lines, std::int32_t window, const std::int16_t* weight, std::int32_t count) {
    std::int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        __m128i sum[4];
        ColumnSums(lines, window, weight, std::size_t(x) * 4, sum);
        StoreOut<S>(dest + std::size_t(x) * 4, SumsToPixels(sum[0], sum[1], sum[2], sum[3]));
    }
    KrnEndStores<S>();
    for (; x < count; ++x) {
        const __m128i s = ColumnSum1(lines, window, weight, std::size_t(x) * 4);
        KrnStore4(dest + std::size_t(x) * 4, SumsToPixels(s, s, s, s));
    }
}

template <KrnStore S>
void LerpCol(BYTE* dest, const BYTE* line0, const BYTE* line1, std::int32_t weight, std::int32_t count) {
    const __m128i zero = _mm_setzero_si128(), w = _mm_set1_epi16(short(weight));
    std::int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const std::size_t o = std::size_t(x) * 4;
        const __m128i a = KrnLoad16(line0 + o), b = KrnLoad16(line1 + o);
        const __m128i lo = Lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
        const __m128i hi = Lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w);
        StoreOut<S>(dest + o, _mm_and_si128(_mm_packus_epi16(lo, hi), kNoFourth));
    }
    KrnEndStores<S>();
    for (; x < count; ++x) {
        const std::size_t o = std::size_t(x) * 4;
        const __m128i v = Lerp16(_mm_unpacklo_epi8(KrnLoad4(line0 + o), zero), _mm_unpacklo_epi8(KrnLoad4(line1 + o), zero), w);
        KrnStore4(dest + o, _mm_and_si128(_mm_packus_epi16(v, v), kNoFourth));
    }
}

// Source pixel `at` of a line as {c0, c1, c2, 0}; Wide: a 24-bit pixel read
// as four bytes.
template <int SrcBytes, bool Wide>
KRN_INLINE int NearestPixel(const BYTE* line, std::int32_t at, const BYTE (*pal)[4]) {
    std::uint32_t v;
    if constexpr (SrcBytes == 1) {
        std::memcpy(&v, pal[line[at]], 4);
        return int(v);
    } else if constexpr (SrcBytes == 4 || Wide) {
        std::memcpy(&v, line + std::size_t(at) * SrcBytes, 4);
    } else {
        const BYTE* p = line + std::size_t(at) * 3;
        v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    }
    return int(v & 0x00FFFFFF);
}

template <int SrcBytes, KrnFetch F, KrnStore S>
void NearestOf(BYTE* dest, const BYTE* line, std::int32_t count, std::int32_t tailCount, const std::int32_t* index,
               const BYTE (*pal)[4]) {
    // Four-byte reads stay inside the row: 24-bit pixels only before the tail.
    const std::int32_t wide = SrcBytes == 3 ? std::min(tailCount, count) : count;
    std::int32_t i = 0;
    for (; i + 4 <= wide; i += 4, dest += 16) {
        KrnReadAhead<F>(line + std::size_t(index[i]) * SrcBytes, kAhead);
        StoreOut<S>(dest, _mm_set_epi32(NearestPixel<SrcBytes, true>(line, index[i + 3], pal),
                                        NearestPixel<SrcBytes, true>(line, index[i + 2], pal),
                                        NearestPixel<SrcBytes, true>(line, index[i + 1], pal),
                                        NearestPixel<SrcBytes, true>(line, index[i], pal)));
    }
    KrnEndStores<S>();
    for (; i < count; ++i, dest += 4) {
        const std::uint32_t v = std::uint32_t(NearestPixel<SrcBytes, false>(line, index[i], pal));
        std::memcpy(dest, &v, 4);
    }
}

template <KrnFetch F, KrnStore S>
void Nearest(BYTE* dest, const BYTE* line, std::int32_t count, std::int32_t tailCount, const std::int32_t* index,
             std::int32_t srcBytes, const BYTE (*pal)[4]) {
    switch (srcBytes) {
    case 1: NearestOf<1, F, S>(dest, line, count, tailCount, index, pal); break;
    case 3: NearestOf<3, F, S>(dest, line, count, tailCount, index, pal); break;
    case 4: NearestOf<4, F, S>(dest, line, count, tailCount, index, pal); break;
    default: break;
    }
}

}  // namespace

// A nearest member: its read-ahead and store kind.
#define KRN_NEAREST_MEMBER(name, fetch, store)                                                                  \
    void name(BYTE* d, const BYTE* l, std::int32_t n, std::int32_t t, const std::int32_t* x, std::int32_t sb,     \
              const BYTE (*pal)[4]) {                                                                           \
        Nearest<KrnFetch::fetch, KrnStore::store>(d, l, n, t, x, sb, pal);                                      \
    }
KRN_NEAREST_MEMBER(KrnNearestMmx, None, Cached)
KRN_NEAREST_MEMBER(KrnNearestAmd, Amd, Cached)
KRN_NEAREST_MEMBER(KrnNearestAmdExt, Amd, Streaming)
KRN_NEAREST_MEMBER(KrnNearestSse, Sse, Streaming)
#undef KRN_NEAREST_MEMBER

void KrnFilterRowAmd(BYTE* l, const BYTE* s, std::int32_t n, const std::int32_t* o, const std::int16_t* w,
                     std::int32_t window, std::int32_t sb, const BYTE (*pal)[4]) {
    FilterRow<KrnFetch::Amd>(l, s, n, o, w, window, sb, pal);
}
void KrnFilterRowSse(BYTE* l, const BYTE* s, std::int32_t n, const std::int32_t* o, const std::int16_t* w,
                     std::int32_t window, std::int32_t sb, const BYTE (*pal)[4]) {
    FilterRow<KrnFetch::Sse>(l, s, n, o, w, window, sb, pal);
}
void KrnFilterRowMmx(BYTE* l, const BYTE* s, std::int32_t n, const std::int32_t* o, const std::int16_t* w,
                     std::int32_t window, std::int32_t sb, const BYTE (*pal)[4]) {
    FilterRow<KrnFetch::None>(l, s, n, o, w, window, sb, pal);
}
void KrnLerpRowAmd(BYTE* l, const BYTE* s, std::int32_t n, const std::int32_t* o, const std::int32_t* w,
                   std::int32_t sb, const BYTE (*pal)[4]) {
    LerpRow<KrnFetch::Amd>(l, s, n, o, w, sb, pal);
}
void KrnLerpRowAmdExt(BYTE* l, const BYTE* s, std::int32_t n, const std::int32_t* o, const std::int32_t* w,
                      std::int32_t sb, const BYTE (*pal)[4]) {
    LerpRow<KrnFetch::Amd>(l, s, n, o, w, sb, pal);
}
void KrnLerpRowSse(BYTE* l, const BYTE* s, std::int32_t n, const std::int32_t* o, const std::int32_t* w,
                   std::int32_t sb, const BYTE (*pal)[4]) {
    LerpRow<KrnFetch::Sse>(l, s, n, o, w, sb, pal);
}
void KrnLerpRowMmx(BYTE* l, const BYTE* s, std::int32_t n, const std::int32_t* o, const std::int32_t* w,
                   std::int32_t sb, const BYTE (*pal)[4]) {
    LerpRow<KrnFetch::None>(l, s, n, o, w, sb, pal);
}
void KrnFilterColExt(BYTE* d, BYTE* const* lines, std::int32_t window, const std::int16_t* w, std::int32_t n) {
    WindowCol<KrnStore::Streaming>(d, lines, window, w, n);
}
void KrnFilterColMmx(BYTE* d, BYTE* const* lines, std::int32_t window, const std::int16_t* w, std::int32_t n) {
    WindowCol<KrnStore::Cached>(d, lines, window, w, n);
}
void KrnLerpColExt(BYTE* d, const BYTE* l0, const BYTE* l1, std::int32_t w, std::int32_t n) {
    LerpCol<KrnStore::Streaming>(d, l0, l1, w, n);
}
void KrnLerpColMmx(BYTE* d, const BYTE* l0, const BYTE* l1, std::int32_t w, std::int32_t n) {
    LerpCol<KrnStore::Cached>(d, l0, l1, w, n);
}

RsmpWindowRowFn RsmpPickFilterRow(const RsmpCaps& c) {
    if (!c.mmx) return nullptr;
    if (c.amd3dNow) return KrnFilterRowAmd;
    return c.sse ? KrnFilterRowSse : KrnFilterRowMmx;
}
RsmpWindowRowFn RsmpPickCubicRow(const RsmpCaps& c) {
    if (!c.mmx) return nullptr;
    if (c.sse) return KrnCubicRowSse;
    return c.amd3dNow ? KrnCubicRowAmd : KrnCubicRowMmx;
}
RsmpLerpRowFn RsmpPickLerpRow(const RsmpCaps& c) {
    if (!c.mmx) return nullptr;
    if (c.sse) return KrnLerpRowSse;
    if (c.amd3dNow) return c.amd3dNowFamily6 ? KrnLerpRowAmdExt : KrnLerpRowAmd;
    return KrnLerpRowMmx;
}
RsmpWindowColFn RsmpPickWindowCol(const RsmpCaps& c) {
    if (!c.mmx) return nullptr;
    return c.sse || (c.amd3dNow && c.amd3dNowFamily6) ? KrnFilterColExt : KrnFilterColMmx;
}
RsmpNearestFn RsmpPickNearest(const RsmpCaps& c) {
    if (!c.mmx) return nullptr;
    if (c.sse) return KrnNearestSse;
    if (c.amd3dNow) return c.amd3dNowFamily6 ? KrnNearestAmdExt : KrnNearestAmd;
    return KrnNearestMmx;
}

RsmpLerpColFn RsmpPickLerpCol(const RsmpCaps& c) {
    if (!c.mmx) return nullptr;
    return c.sse || (c.amd3dNow && c.amd3dNowFamily6) ? KrnLerpColExt : KrnLerpColMmx;
}
