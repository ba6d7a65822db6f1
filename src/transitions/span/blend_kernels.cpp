#include "transitions/span/blend_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "display/devices/window_surface.h"
#include "transitions/base/span_kernels.h"

namespace {

// The wide members' prefetch: none, the AMD form (into every cache level) or
// the SSE form. A prefetch never faults; the address stays a number, so no
// pointer outside a frame is formed.
enum class Fetch { None, Amd, Sse };

template <Fetch F>
void Prefetch(std::uintptr_t address) {
    if constexpr (F == Fetch::Amd) __builtin_prefetch(reinterpret_cast<const void*>(address), 0, 3);
    if constexpr (F == Fetch::Sse) _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

const DWORD* RowOf(const DWORD* frame, std::int32_t pitch, std::int32_t y) {
    return reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(frame) + std::ptrdiff_t(y) * pitch);
}

// One row of columns [first, end): the pixels and where they go.
struct Row {
    const DWORD* from;  // the row's pixel 0
    const DWORD* to;
    BYTE* target;       // the target row's pixel 0
    std::uintptr_t nextFrom, nextTo;  // the next updated row's column `first`, 0 for none
};

// Calls draw(row, first, end) for the updated rows of the job, each whole
// or, with Clip, only its visible columns.
template <bool Clip, class Draw>
void ForRows(const BlendJob& j, Draw draw) {
    const bool clipped = Clip && j.clip && !j.clip->allVisible;
    for (std::int32_t y = j.passIndex; y < j.height; y += j.passCount) {
        const std::int32_t next = y + j.passCount;
        const Row row{RowOf(j.from, j.pitch, y), RowOf(j.to, j.pitch, y),
                      j.target.At(std::ptrdiff_t(y) * j.targetPitch),
                      next < j.height ? reinterpret_cast<std::uintptr_t>(RowOf(j.from, j.pitch, next)) : 0,
                      next < j.height ? reinterpret_cast<std::uintptr_t>(RowOf(j.to, j.pitch, next)) : 0};
        const std::int32_t entry = clipped ? j.clip->rows[y] : kClipRowVisible;
        if (entry == kClipRowHidden) continue;
        if (entry == kClipRowVisible) {
            draw(row, 0, j.width);
            continue;
        }
        const std::int32_t* spans = ClipRowSpans(j.clip, entry);
        for (std::int32_t i = 0; i < spans[0]; ++i) {
            const std::int32_t first = std::max(spans[1 + 2 * i], 0), end = std::min(spans[2 + 2 * i], j.width);
            if (first < end) draw(row, first, end);
        }
    }
}

// Writes a pixel word at 32, 24 or 16 bits (the 16-bit value already packed).
template <int Bytes>
void Put(BYTE* p, DWORD v) {
    std::memcpy(p, &v, Bytes);
}

// The wide members' row: four pixels a loop in 16-bit lanes, the rest one by
// one. The first half (width / 2 rounded down to a multiple of four pixels)
// prefetches the from-frame's next updated row, the second half the
// to-frame's, one prefetch per four pixels advancing 32 bytes.
template <Fetch F, int Bytes>
void WideColumns(const BlendJob& j, const Row& row, std::int32_t first, std::int32_t end) {
    const DWORD f = DWORD(j.fromWeight);
    const __m128i fw = _mm_set1_epi16(std::int16_t(f)), tw = _mm_set1_epi16(std::int16_t(256 - f));
    const __m128i zero = _mm_setzero_si128();
    const std::int32_t n = end - first, half = (n / 2) & ~3;
    const DWORD* a = row.from + first;
    const DWORD* b = row.to + first;
    BYTE* out = row.target + std::ptrdiff_t(first) * Bytes;
    std::int32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        if constexpr (F != Fetch::None) {
            const std::uintptr_t base = x < half ? row.nextFrom : row.nextTo;
            const std::int32_t group = (x < half ? x : x - half) / 4;
            if (base) Prefetch<F>(base + std::uintptr_t(first) * 4 + std::uintptr_t(group) * 32);
        }
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), fw),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), tw)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), fw),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), tw)),
                                          8);
        const __m128i mixed = _mm_packus_epi16(lo, hi);
        if constexpr (Bytes == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::ptrdiff_t(x) * 4), mixed);
        } else {
            DWORD words[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words), mixed);
            for (int k = 0; k < 4; ++k) {
                const DWORD v = Bytes == 2 ? SpanPackWide(words[k], j.shifts, j.widths) : words[k];
                Put<Bytes>(out + std::ptrdiff_t(x + k) * Bytes, v);
            }
        }
    }
    for (; x < n; ++x) {
        DWORD v = KrnBlendPixelWide(a[x], b[x], f);
        if constexpr (Bytes == 2) v = SpanPackWide(v, j.shifts, j.widths);
        Put<Bytes>(out + std::ptrdiff_t(x) * Bytes, v);
    }
}

template <Fetch F, bool Clip>
void Wide(const BlendJob& j) {
    switch (j.bitsPerPixel) {
        case 32: ForRows<Clip>(j, [&](const Row& r, std::int32_t a, std::int32_t b) { WideColumns<F, 4>(j, r, a, b); }); break;
        case 24: ForRows<Clip>(j, [&](const Row& r, std::int32_t a, std::int32_t b) { WideColumns<F, 3>(j, r, a, b); }); break;
        case 16: ForRows<Clip>(j, [&](const Row& r, std::int32_t a, std::int32_t b) { WideColumns<F, 2>(j, r, a, b); }); break;
        default: break;
    }
}

void BuildWeights(BlendWeightTables* tables, std::int32_t f, std::int32_t bitsPerPixel, const std::int32_t shifts[3]) {
    const DWORD fw = DWORD(f), tw = DWORD(256 - f);
    if (bitsPerPixel == 16) {
        for (int c = 0; c < 3; ++c)
            for (DWORD v = 0; v < 64; ++v) {
                tables->from16[c][v] = ((v * fw) >> 8) << shifts[c];
                tables->to16[c][v] = ((v * tw) >> 8) << shifts[c];
            }
        return;
    }
    for (DWORD v = 0; v < 256; ++v) {
        tables->from8[v] = (v * fw) >> 8;
        tables->to8[v] = (v * tw) >> 8;
    }
}

DWORD PlainPixel(DWORD a, DWORD b, const BlendWeightTables* t) {
    DWORD out = 0;
    for (int s = 0; s < 32; s += 8) out |= ((t->from8[(a >> s) & 0xFF] + t->to8[(b >> s) & 0xFF]) & 0xFF) << s;
    return out;
}

DWORD PlainPixel16(DWORD a, DWORD b, const BlendWeightTables* t) {
    DWORD out = 0;
    for (int c = 0; c < 3; ++c) out += t->from16[c][(a >> (8 * c)) & 63] + t->to16[c][(b >> (8 * c)) & 63];
    return out;
}

// Each byte from + ((to - from) x w >> 8), w the new frame's weight.
DWORD PortablePixel(DWORD a, DWORD b, std::int32_t w) {
    DWORD out = 0;
    for (int s = 0; s < 32; s += 8) {
        const std::int32_t x = std::int32_t((a >> s) & 0xFF), y = std::int32_t((b >> s) & 0xFF);
        out |= DWORD((x + (((y - x) * w) >> 8)) & 0xFF) << s;
    }
    return out;
}

// A per-pixel member: pixel(from, to) gives the word to write (16-bit
// values already packed).
template <bool Clip, class Pixel>
void PerPixel(const BlendJob& j, Pixel pixel) {
    const std::int32_t bytes = j.bitsPerPixel / 8;
    if (bytes < 2 || bytes > 4) return;
    ForRows<Clip>(j, [&](const Row& r, std::int32_t first, std::int32_t end) {
        for (std::int32_t x = first; x < end; ++x) {
            const DWORD v = pixel(r.from[x], r.to[x]);
            std::memcpy(r.target + std::ptrdiff_t(x) * bytes, &v, std::size_t(bytes));
        }
    });
}

template <bool Clip>
void Plain(const BlendJob& j) {
    if (j.bitsPerPixel != 32 && j.bitsPerPixel != 24 && j.bitsPerPixel != 16) return;
    BuildWeights(j.tables, j.fromWeight, j.bitsPerPixel, j.shifts);
    const BlendWeightTables* t = j.tables;
    if (j.bitsPerPixel == 16) PerPixel<Clip>(j, [t](DWORD a, DWORD b) { return PlainPixel16(a, b, t); });
    else PerPixel<Clip>(j, [t](DWORD a, DWORD b) { return PlainPixel(a, b, t); });
}

template <bool Clip>
void Portable(const BlendJob& j) {
    const std::int32_t w = 256 - j.fromWeight;
    if (j.bitsPerPixel != 16) {
        PerPixel<Clip>(j, [w](DWORD a, DWORD b) { return PortablePixel(a, b, w); });
        return;
    }
    PerPixel<Clip>(j, [&j, w](DWORD a, DWORD b) {
        const DWORD mixed = PortablePixel(a, b, w);
        DWORD v = 0;
        for (int c = 0; c < 3; ++c) v += ((mixed >> (8 * c)) & 0xFF) << j.shifts[c];
        return v;
    });
}

}  // namespace

DWORD KrnBlendPixelWide(DWORD from, DWORD to, DWORD fromWeight) {
    // Two channels per multiply: each 16-bit lane holds at most 255 x 256.
    const DWORD t = 256 - fromWeight;
    const DWORD low = (((from & 0x00FF00FFu) * fromWeight + (to & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
    const DWORD high = (((from >> 8) & 0x00FF00FFu) * fromWeight + ((to >> 8) & 0x00FF00FFu) * t) & 0xFF00FF00u;
    return low | high;
}

void KrnBlendMmx(const BlendJob& job) { Wide<Fetch::None, false>(job); }
void KrnBlendAmd(const BlendJob& job) { Wide<Fetch::Amd, false>(job); }
void KrnBlendSse(const BlendJob& job) { Wide<Fetch::Sse, false>(job); }
void KrnBlendMmxClip(const BlendJob& job) { Wide<Fetch::None, true>(job); }
void KrnBlendAmdClip(const BlendJob& job) { Wide<Fetch::Amd, true>(job); }
void KrnBlendSseClip(const BlendJob& job) { Wide<Fetch::Sse, true>(job); }
void KrnBlend(const BlendJob& job) { Plain<false>(job); }
void KrnBlendClip(const BlendJob& job) { Plain<true>(job); }
void BlendPortable(const BlendJob& job) { Portable<false>(job); }
void BlendPortableClip(const BlendJob& job) { Portable<true>(job); }

BlendKernelFn KrnPickBlend(std::uint32_t mmx, std::uint32_t amd3dNow, std::uint32_t intelSse, bool clipped) {
    if (!mmx) return clipped ? KrnBlendClip : KrnBlend;
    if (amd3dNow) return clipped ? KrnBlendAmdClip : KrnBlendAmd;
    if (intelSse) return clipped ? KrnBlendSseClip : KrnBlendSse;
    return clipped ? KrnBlendMmxClip : KrnBlendMmx;
}
