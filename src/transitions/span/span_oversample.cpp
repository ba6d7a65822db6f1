#include "transitions/span/span_oversample.h"

#include <emmintrin.h>

#include <cstring>
#include <vector>

#include "transitions/base/span_kernels.h"

namespace {

// The process-wide scratch of one factor: a byte per reduced column and the
// columns marked on the current reduced row. Only one run draws at a time.
struct Marks {
    std::vector<BYTE> map;
    std::vector<std::int32_t> list;
};

Marks& MarksOf(int factor) {
    static Marks two, four;
    return factor == 2 ? two : four;
}

using ResolveFn = void (*)(BYTE*, const BYTE*, LONG, const std::int32_t*, const std::int32_t*);

template <int F>
void Average(BYTE* reducedRow, const BYTE* row, LONG pitch, const std::int32_t* first, const std::int32_t* end) {
    constexpr int kShift = F == 2 ? 2 : 4;
    for (const std::int32_t* c = first; c != end; ++c) {
        DWORD sums[3] = {};
        for (int y = 0; y < F; ++y)
            for (int x = 0; x < F; ++x) {
                const BYTE* p = row + std::ptrdiff_t(y) * pitch + (std::ptrdiff_t(*c) * F + x) * 3;
                for (int b = 0; b < 3; ++b) sums[b] += p[b];
            }
        const DWORD v = (sums[0] >> kShift) | (sums[1] >> kShift) << 8 | (sums[2] >> kShift) << 16;
        std::memcpy(reducedRow + std::ptrdiff_t(*c) * 4, &v, 4);
    }
}

// One 3-byte pixel in the low three 16-bit lanes.
__m128i Lanes(const BYTE* p) {
    const DWORD v = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

template <int F>
void Resolve(BYTE* reducedRow, const BYTE* row, LONG pitch, const std::int32_t* first, const std::int32_t* end) {
    constexpr int kShift = F == 2 ? 2 : 4;
    for (const std::int32_t* c = first; c != end; ++c) {
        __m128i sum = _mm_setzero_si128();
        for (int y = 0; y < F; ++y) {
            const BYTE* p = row + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(*c) * F * 3;
            for (int x = 0; x < F; ++x) sum = _mm_add_epi16(sum, Lanes(p + 3 * x));
        }
        const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(sum, kShift), _mm_setzero_si128());
        const DWORD v = DWORD(_mm_cvtsi128_si32(packed)) & 0x00FFFFFFu;
        std::memcpy(reducedRow + std::ptrdiff_t(*c) * 4, &v, 4);
    }
}

template <int F>
void Update(const BYTE* stream, const OversampleTarget& t, ResolveFn resolve) {
    if (!stream || !t.valid || t.sourceBytes != 3 || t.targetBytes != 4 || t.targetWidth <= 0) return;
    constexpr int kShift = F == 2 ? 1 : 2;
    Marks& marks = MarksOf(F);
    if (marks.map.size() < std::size_t(t.targetWidth)) {
        marks.map.assign(std::size_t(t.targetWidth), 0);
        marks.list.reserve(std::size_t(t.targetWidth));
    }
    std::int32_t current = -1;
    auto flush = [&] {
        if (current >= 0 && !marks.list.empty()) {
            resolve(t.targetPixels + std::ptrdiff_t(current) * t.targetPitch,
                    t.sourcePixels + std::ptrdiff_t(current) * F * t.sourcePitch, t.sourcePitch, marks.list.data(),
                    marks.list.data() + marks.list.size());
        }
        for (std::int32_t c : marks.list) marks.map[std::size_t(c)] = 0;
        marks.list.clear();
    };
    const BYTE* p = stream;
    SpanRead32(p);
    const DWORD rows = SpanRead32(p);
    for (DWORD r = 0; r < rows; ++r) {
        const WORD groups = SpanRead16(p);
        const WORD y = SpanRead16(p);
        const std::int32_t reducedRow = (t.originY + y) >> kShift;
        if (reducedRow != current) {
            flush();
            current = reducedRow;
        }
        for (WORD g = 0; g < groups; ++g) {
            const DWORD items = SpanRead32(p), state = SpanRead32(p);
            if (state != 0) SpanRead32(p);
            const std::size_t itemBytes = state == 0 ? 6 : state == 1 ? 10 : 2;
            for (DWORD i = 0; i < items; ++i, p += itemBytes) {
                WORD x;
                std::memcpy(&x, p, 2);
                const std::int32_t c = (t.originX + x) >> kShift;
                if (c < 0 || c >= t.targetWidth || marks.map[std::size_t(c)]) continue;
                marks.map[std::size_t(c)] = 1;
                marks.list.push_back(c);
            }
        }
    }
    flush();
}

}  // namespace

void KrnResolve2(BYTE* reducedRow, const BYTE* row, LONG pitch, const std::int32_t* first, const std::int32_t* end) {
    Resolve<2>(reducedRow, row, pitch, first, end);
}
void KrnResolve4(BYTE* reducedRow, const BYTE* row, LONG pitch, const std::int32_t* first, const std::int32_t* end) {
    Resolve<4>(reducedRow, row, pitch, first, end);
}
void SpanOversampleAverage2(BYTE* reducedRow, const BYTE* row, LONG pitch, const std::int32_t* first,
                            const std::int32_t* end) {
    Average<2>(reducedRow, row, pitch, first, end);
}
void SpanOversampleAverage4(BYTE* reducedRow, const BYTE* row, LONG pitch, const std::int32_t* first,
                            const std::int32_t* end) {
    Average<4>(reducedRow, row, pitch, first, end);
}

void SpanOversample2(const BYTE* stream, const OversampleTarget& target) { Update<2>(stream, target, &KrnResolve2); }
void SpanOversample4(const BYTE* stream, const OversampleTarget& target) { Update<4>(stream, target, &KrnResolve4); }

void SpanOversample(const BYTE* stream, const OversampleTarget& target) {
    if (target.factor == 2) SpanOversample2(stream, target);
    else if (target.factor == 4) SpanOversample4(stream, target);
}
