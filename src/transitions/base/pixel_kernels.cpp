#include "transitions/base/pixel_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int32_t kBlock = 8;

std::int16_t Wrap16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

BYTE Saturate(std::int32_t v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// One byte of the cross-fade in 16-bit lanes: the product wraps as a 16-bit
// multiply does, the shift keeps the sign.
BYTE FadeByte(BYTE a, BYTE b, std::int16_t weight) {
    const std::int16_t product = Wrap16((std::int32_t(b) - std::int32_t(a)) * weight);
    return Saturate(a + (product >> 7));
}

bool PitchSupported(std::int32_t pitch) { return pitch == 784 || pitch == 392 || pitch == 196; }

// Every half-position sample of the reference, as the difference reads it:
// only the neighbours the position averages are read, so a reference that
// ends at its block's last sample serves the full position.
BYTE HalfSample(const BYTE* r, std::int32_t pitch, std::int32_t halfX, std::int32_t halfY) {
    switch (halfY * 2 + halfX) {
        case 1: return BYTE((r[0] + r[1] + 1) / 2);
        case 2: return BYTE((r[0] + r[pitch] + 1) / 2);
        case 3: return BYTE((r[0] + r[1] + r[pitch] + r[pitch + 1] + 2) / 4);
        default: return r[0];
    }
}

__m128i Load8(const BYTE* p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    return _mm_set_epi64x(0, v);
}

std::int32_t BlockSad(const BYTE* block, const BYTE* area, std::int32_t pitch) {
    std::int32_t sum = 0;
    for (std::int32_t y = 0; y < kBlock; ++y)
        for (std::int32_t x = 0; x < kBlock; ++x)
            sum += std::abs(std::int32_t(block[y * pitch + x]) - std::int32_t(area[y * pitch + x]));
    return sum;
}

// Two block rows a pass, each eight samples summed by one SAD instruction.
std::int32_t BlockSadSimd(const BYTE* block, const BYTE* area, std::int32_t pitch) {
    __m128i sum = _mm_setzero_si128();
    for (std::int32_t y = 0; y < kBlock; y += 2) {
        const __m128i b = _mm_unpacklo_epi64(Load8(block + y * pitch), Load8(block + (y + 1) * pitch));
        const __m128i a = _mm_unpacklo_epi64(Load8(area + y * pitch), Load8(area + (y + 1) * pitch));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(b, a));
    }
    return _mm_cvtsi128_si32(sum) + _mm_extract_epi16(sum, 4);
}

template <class Sad>
bool Match(std::int32_t pitch, const BYTE* block, const BYTE* area, std::int32_t width, std::int32_t height,
           std::int32_t* outX, std::int32_t* outY, std::int32_t* outSum, Sad sad) {
    if (!PitchSupported(pitch)) return false;
    std::int32_t best = 0xFFFF, bestX = 0, bestY = 0;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t s = sad(block, area + std::ptrdiff_t(y) * pitch + x, pitch);
            if (s < best) best = s, bestX = x, bestY = y;
        }
    *outX = bestX;
    *outY = bestY;
    *outSum = best;
    return true;
}

}  // namespace

void KrnCrossFadeRowsScalar(BYTE* dest, const BYTE* a, const BYTE* b, std::int32_t width, std::int32_t rows,
                            std::int32_t stride, std::int32_t weight) {
    const std::int16_t w = Wrap16(weight);
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * stride;
        for (std::int32_t i = 0; i < 4 * width; ++i) dest[row + i] = FadeByte(a[row + i], b[row + i], w);
    }
}

void KrnCrossFadeRows(BYTE* dest, const BYTE* a, const BYTE* b, std::int32_t width, std::int32_t rows,
                      std::int32_t stride, std::int32_t weight) {
    const __m128i w = _mm_set1_epi16(Wrap16(weight)), zero = _mm_setzero_si128();
    bool streamed = false;
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * stride;
        const BYTE* pa = a + row;
        const BYTE* pb = b + row;
        BYTE* out = dest + row;
        // Both source rows read ahead, one prefetch per 32 pixels.
        const auto aheadA = reinterpret_cast<std::uintptr_t>(pa), aheadB = reinterpret_cast<std::uintptr_t>(pb);
        for (std::int32_t x = 0; x < width; x += 32) {
            _mm_prefetch(reinterpret_cast<const char*>(aheadA + std::uintptr_t(x) * 4), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char*>(aheadB + std::uintptr_t(x) * 4), _MM_HINT_NTA);
        }
        const bool aligned = (reinterpret_cast<std::uintptr_t>(out) & 15) == 0;
        std::int32_t x = 0;
        // Eight pixels a pass: two lanes of 16-bit values per source register.
        for (; x + 8 <= width; x += 8) {
            for (int half = 0; half < 2; ++half) {
                const std::ptrdiff_t at = std::ptrdiff_t(x) * 4 + 16 * half;
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + at));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + at));
                auto lane = [&](__m128i sa, __m128i sb) {
                    return _mm_add_epi16(sa, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(sb, sa), w), 7));
                };
                const __m128i lo = lane(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
                const __m128i hi = lane(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
                const __m128i mixed = _mm_packus_epi16(lo, hi);
                if (aligned) {
                    _mm_stream_si128(reinterpret_cast<__m128i*>(out + at), mixed);
                    streamed = true;
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), mixed);
                }
            }
        }
        // The pixels past the last full pass.
        const std::int16_t sw = Wrap16(weight);
        for (std::int32_t i = 4 * x; i < 4 * width; ++i) out[i] = FadeByte(pa[i], pb[i], sw);
    }
    if (streamed) _mm_sfence();
}

void KrnCrossFilterRowScalar(BYTE* dest, const BYTE* above, const BYTE* row, const BYTE* below, std::int32_t width,
                             const CrossFilterWeights& w) {
    if (width <= 0) return;
    std::memcpy(dest, row, 4);
    if (width == 1) return;
    for (std::int32_t i = 4; i < 4 * (width - 1); ++i) {
        const std::int32_t sum = Wrap16(row[i - 4] * w.left) + Wrap16(row[i] * w.centre) + Wrap16(row[i + 4] * w.right) +
                                 Wrap16((above[i] + below[i]) * w.upDown);
        dest[i] = Saturate(Wrap16(sum) >> std::clamp(w.shift, 0, 15));
    }
    std::memcpy(dest + 4 * (width - 1), row + 4 * (width - 1), 4);
}

void KrnCrossFilterRow(BYTE* dest, const BYTE* above, const BYTE* row, const BYTE* below, std::int32_t width,
                       const CrossFilterWeights& w) {
    if (width <= 0) return;
    std::memcpy(dest, row, 4);
    if (width == 1) return;
    const __m128i wl = _mm_set1_epi16(Wrap16(w.left)), wc = _mm_set1_epi16(Wrap16(w.centre));
    const __m128i wr = _mm_set1_epi16(Wrap16(w.right)), wud = _mm_set1_epi16(Wrap16(w.upDown));
    const __m128i shift = _mm_cvtsi32_si128(std::clamp(w.shift, 0, 15)), zero = _mm_setzero_si128();
    std::int32_t x = 1;
    // Two pixels a pass.
    for (; x + 2 <= width - 1; x += 2) {
        const std::ptrdiff_t at = std::ptrdiff_t(x) * 4;
        auto wide = [&](const BYTE* p) { return _mm_unpacklo_epi8(Load8(p), zero); };
        const __m128i sum = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(wide(row + at - 4), wl), _mm_mullo_epi16(wide(row + at), wc)),
            _mm_add_epi16(_mm_mullo_epi16(wide(row + at + 4), wr),
                          _mm_mullo_epi16(_mm_add_epi16(wide(above + at), wide(below + at)), wud)));
        const __m128i packed = _mm_packus_epi16(_mm_sra_epi16(sum, shift), zero);
        const std::int64_t v = _mm_cvtsi128_si64(packed);
        std::memcpy(dest + at, &v, 8);
    }
    // An odd pixel left before the last.
    if (x < width - 1) {
        CrossFilterWeights one = w;
        BYTE tmp[12];
        KrnCrossFilterRowScalar(tmp, above + 4 * (x - 1), row + 4 * (x - 1), below + 4 * (x - 1), 3, one);
        std::memcpy(dest + 4 * x, tmp + 4, 4);
    }
    std::memcpy(dest + 4 * (width - 1), row + 4 * (width - 1), 4);
}

bool KrnBlockMatchScalar(std::int32_t pitch, const BYTE* block, const BYTE* area, std::int32_t width,
                         std::int32_t height, std::int32_t* outX, std::int32_t* outY, std::int32_t* outSum) {
    return Match(pitch, block, area, width, height, outX, outY, outSum, &BlockSad);
}

bool KrnBlockMatch(std::int32_t pitch, const BYTE* block, const BYTE* area, std::int32_t width, std::int32_t height,
                   std::int32_t* outX, std::int32_t* outY, std::int32_t* outSum) {
    return Match(pitch, block, area, width, height, outX, outY, outSum, &BlockSadSimd);
}

std::int32_t KrnHalfPixelDiffScalar(const BYTE* block, const BYTE* reference, std::int32_t pitch,
                                    std::int32_t halfX, std::int32_t halfY) {
    if (pitch != 784) return -1;
    std::int32_t sum = 0;
    for (std::int32_t y = 0; y < kBlock; ++y)
        for (std::int32_t x = 0; x < kBlock; ++x)
            sum += std::abs(std::int32_t(block[y * pitch + x]) -
                            std::int32_t(HalfSample(reference + y * pitch + x, pitch, halfX & 1, halfY & 1)));
    return sum;
}

std::int32_t KrnHalfPixelDiff(const BYTE* block, const BYTE* reference, std::int32_t pitch, std::int32_t halfX,
                              std::int32_t halfY) {
    if (pitch != 784) return -1;
    const int mode = (halfY & 1) * 2 + (halfX & 1);
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    __m128i sum = zero;
    for (std::int32_t y = 0; y < kBlock; ++y) {
        const BYTE* r = reference + y * pitch;
        const __m128i a = Load8(r);
        __m128i sample = a;
        if (mode == 1) sample = _mm_avg_epu8(a, Load8(r + 1));
        if (mode == 2) sample = _mm_avg_epu8(a, Load8(r + pitch));
        if (mode == 3) {
            const __m128i s = _mm_add_epi16(
                _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(Load8(r + 1), zero)),
                _mm_add_epi16(_mm_unpacklo_epi8(Load8(r + pitch), zero), _mm_unpacklo_epi8(Load8(r + pitch + 1), zero)));
            sample = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(s, two), 2), zero);
        }
        sum = _mm_add_epi64(sum, _mm_sad_epu8(Load8(block + y * pitch), sample));
    }
    return _mm_cvtsi128_si32(sum);
}
