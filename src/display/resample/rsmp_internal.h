// Helpers shared by the resampler's stages: the geometry of one axis, index
// arithmetic, edge folding of tap windows, and the writers of output rows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "display/resample/resampler.h"
#include "display/resample/rsmp_kernels.h"

// One axis as the stages see it: source and destination size and, in
// rectangle mode, the span [a0, a1) of the source that maps onto the destination.
struct RsmpAxis {
    std::int32_t srcSize = 0;
    std::int32_t destSize = 0;
    bool rect = false;
    double a0 = 0;
    double a1 = 0;
};

inline RsmpAxis RsmpAxisX(const Resampler* r) {
    return {r->srcWidth, r->destWidth, r->rectMode != 0, r->rectMode ? r->x0 : 0.0,
            r->rectMode ? r->x1 : double(r->srcWidth)};
}
inline RsmpAxis RsmpAxisY(const Resampler* r) {
    return {r->srcHeight, r->destHeight, r->rectMode != 0, r->rectMode ? r->y0 : 0.0,
            r->rectMode ? r->y1 : double(r->srcHeight)};
}

// An axis shrinks when its source span is longer than its destination.
inline bool RsmpAxisShrinks(const RsmpAxis& a) {
    return a.rect ? (a.a1 - a.a0 > double(a.destSize)) : (a.srcSize > a.destSize);
}

// Indexes derived from doubles stay far inside 32 bits, so that adding a
// window or a tap never overflows; positions that far out fold onto the edge.
inline constexpr std::int32_t kRsmpIndexLimit = 1 << 28;
inline std::int32_t RsmpClampIndex(double v) {
    if (!(v > -double(kRsmpIndexLimit))) return -kRsmpIndexLimit;  // also NaN
    if (v > double(kRsmpIndexLimit)) return kRsmpIndexLimit;
    return std::int32_t(v);
}
inline std::int32_t RsmpFloorIndex(double v) { return RsmpClampIndex(std::floor(v)); }

// Folds a window of `window` tap weights starting at pixel *left onto a row of
// srcSize pixels: a tap outside the row adds its weight to the edge pixel, and
// the window moves so that it lies inside the row (or starts at 0 when the row
// is shorter than the window). No weight is lost.
template <class W>
void RsmpFoldTaps(W* weights, int window, std::int32_t* left, std::int32_t srcSize) {
    const std::int32_t l = *left;
    if (l >= 0 && l + window <= srcSize) return;
    const std::int32_t newLeft = srcSize >= window ? std::clamp(l, 0, srcSize - window) : 0;
    W folded[64];
    std::unique_ptr<W[]> big;
    W* out = folded;
    if (window > 64) {
        big.reset(new W[std::size_t(window)]);
        out = big.get();
    }
    std::fill(out, out + window, W(0));
    for (int j = 0; j < window; ++j) {
        const std::int32_t pixel = std::clamp(l + j, 0, srcSize - 1);
        out[pixel - newLeft] = W(out[pixel - newLeft] + weights[j]);
    }
    std::copy(out, out + window, weights);
    *left = newLeft;
}

// The 2x2 dither position of output column x of output row `row`.
// Parities in unsigned arithmetic: any origin is allowed.
inline int RsmpDitherPos(const Resampler* r, std::int32_t x, std::int32_t row) {
    return int(2 * ((std::uint32_t(row) + std::uint32_t(r->originY)) & 1u) +
               ((std::uint32_t(x) + std::uint32_t(r->originX)) & 1u));
}

// Destination width pixels of three channel bytes, plus a 0 byte when
// Bytes is 4; pixelFn(x, c) fills c[0..2] with the values of output pixel x.
template <int Bytes, class PixelFn>
void RsmpWritePlain(std::int32_t n, BYTE* dest, PixelFn& pixelFn) {
    int c[3];
    for (std::int32_t x = 0; x < n; ++x, dest += Bytes) {
        pixelFn(x, c);
        dest[0] = BYTE(c[0]);
        dest[1] = BYTE(c[1]);
        dest[2] = BYTE(c[2]);
        if constexpr (Bytes == 4) dest[3] = 0;
    }
}

// Writes destination width pixels of the destination layout; pixelFn(x, c)
// fills c[0..2] with the channel values (0 to 255) of output pixel x.
template <class PixelFn>
void RsmpWriteRow(const Resampler* r, BYTE* dest, std::int32_t row, PixelFn pixelFn) {
    const std::int32_t n = r->destWidth;
    if (r->destBytes == 3) {
        RsmpWritePlain<3>(n, dest, pixelFn);
    } else if (r->destBytes == 4) {
        RsmpWritePlain<4>(n, dest, pixelFn);
    } else if (r->destBytes == 2) {
        const auto& t = r->conv.chanTable;
        int c[3];
        for (std::int32_t x = 0; x < n; ++x, dest += 2) {
            pixelFn(x, c);
            const int p = RsmpDitherPos(r, x, row);
            const DWORD v = t[p][0][c[0]] + t[p][1][c[1]] + t[p][2][c[2]];
            dest[0] = BYTE(v);
            dest[1] = BYTE(v >> 8);
        }
    }
}

// The resampler's copies of the capability words, for the routine pickers.
inline RsmpCaps RsmpCapsOf(const Resampler* r) { return {r->capMmx, r->cap3dNow, r->cap3dNowFamily6, r->capSse}; }

// Writes a row of destination width 32-bit pixels {c0, c1, c2, 0}, made by a
// SIMD y routine, in the destination layout 2 or 3 (the row converters' 16-bit
// tables, with the dither position of each column) .
void RsmpWriteFrom32(const Resampler* r, BYTE* dest, std::int32_t row, const BYTE* pixels);

// Where a SIMD y routine writes: straight into a 32-bit destination, else into
// the stage's own row of 32-bit pixels, which RsmpWriteFrom32 then converts.
inline BYTE* RsmpSimdTarget(const Resampler* r, BYTE* dest, std::vector<std::uint32_t>* scratch) {
    if (r->destBytes == 4) return dest;
    scratch->resize(std::size_t(r->destWidth));
    return reinterpret_cast<BYTE*>(scratch->data());
}
inline void RsmpSimdFinish(const Resampler* r, BYTE* dest, std::int32_t row, const BYTE* target) {
    if (target != dest) RsmpWriteFrom32(r, dest, row, target);
}

// The number of leading outputs whose SIMD reads stay inside `available`
// source bytes: a 24-bit source is read up to `extra` bytes past the output's
// first byte; other layouts are read exactly.
inline std::int32_t RsmpSimdCount(const std::vector<std::int32_t>& offset, std::int32_t srcBytes,
                                  std::size_t extra, std::size_t available) {
    if (srcBytes != 3) return std::int32_t(offset.size());
    std::int32_t n = 0;
    while (std::size_t(n) < offset.size() && std::size_t(offset[std::size_t(n)]) + extra <= available) ++n;
    return n;
}

// Channel k of source pixel i of a row in the source layout.
inline const BYTE* RsmpSrcPixel(const Resampler* r, const BYTE* row, std::int32_t i) {
    return r->srcBytes == 1 ? r->palBytes[row[i]] : row + std::size_t(i) * std::size_t(r->srcBytes);
}

// The four cubic B-spline weights (1/4096) of the taps index - 1 ... index + 2
// for a position `fraction` / 4096 past index (whole-picture mode, from
// integers) or f past index (rectangle mode, in doubles).
void RsmpCubicWeightsAligned(std::int32_t fraction, std::int32_t w[4]);
void RsmpCubicWeightsRect(double f, std::int32_t w[4]);

// Stage factories (rsmp_interp.cpp, rsmp_filter.cpp).
std::unique_ptr<XStage> RsmpMakeInterpX(std::int32_t kind);
std::unique_ptr<YStage> RsmpMakeInterpY(std::int32_t kind);
// Filtered stages for kinds 3 to 9, and with RsmpBell for a shrinking cubic axis.
std::unique_ptr<XStage> RsmpMakeFilterX(std::int32_t kind);
std::unique_ptr<YStage> RsmpMakeFilterY(std::int32_t kind);
