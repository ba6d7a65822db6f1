// The resampler record, its set-up and the line cache through which the caller
// streams source rows.
#include "display/resample/resampler.h"

#include "display/low/conv_kernels.h"
#include "display/low/copy_kernels.h"
#include "display/resample/rsmp_internal.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "display/resample/rsmp_internal.h"

Resampler* RsmpCreate(std::int32_t xKind, std::int32_t yKind) {
    if (xKind < RsmpLinear || xKind > RsmpMitchell || yKind < RsmpLinear || yKind > RsmpMitchell) {
        return nullptr;
    }
    // The nearest stages work as a pair: the x stage keeps the source row and
    // the y stage picks the pixels, so neither can be combined with another kind.
    if ((xKind == RsmpNearest) != (yKind == RsmpNearest)) return nullptr;
    try {
        auto rsmp = std::make_unique<Resampler>();
        std::unique_ptr<XStage> x = xKind >= RsmpHermite ? RsmpMakeFilterX(xKind) : RsmpMakeInterpX(xKind);
        std::unique_ptr<YStage> y = yKind >= RsmpHermite ? RsmpMakeFilterY(yKind) : RsmpMakeInterpY(yKind);
        x->rsmp = rsmp.get();
        y->rsmp = rsmp.get();
        rsmp->xKind = xKind;
        rsmp->xStage = x.release();
        rsmp->yStage = y.release();
        return rsmp.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Resampler* RsmpCreateUniform(std::int32_t kind) { return RsmpCreate(kind, kind); }

namespace {

// Everything a set-up made, so that a failed or repeated set-up starts clean.
void ReleaseSetup(Resampler* r) {
    if (r->xStage) r->xStage->XRelease();
    if (r->yStage) r->yStage->YRelease();
    r->lines.clear();
    r->rowPtrs.clear();
    r->lineBlock.clear();
    r->needed.clear();
    r->indexBuffer.clear();
    r->lineCount = 0;
    r->lineStride = 0;
    r->indexOutput = 0;
    r->ready = 0;
    r->requestClosed = 1;
}

bool ValidLayouts(const Resampler* r, const std::int32_t* shifts, const std::int32_t* widths,
                  const BYTE* palette) {
    if (r->srcBytes != 1 && r->srcBytes != 3 && r->srcBytes != 4) return false;
    if (r->srcBytes == 1 && palette == nullptr) return false;
    if (r->destBytes == 2) {
        return shifts != nullptr && widths != nullptr && ConvValid16Layout(shifts, widths);
    }
    return r->destBytes == 3 || r->destBytes == 4;
}

int Setup(Resampler* r, std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t destWidth,
          std::int32_t destHeight, std::int32_t srcBytes, std::int32_t destBytes,
          const std::int32_t* shifts, const std::int32_t* widths, std::int32_t indexRequest,
          const BYTE* palette) {
    ReleaseSetup(r);
    if (srcWidth < 1 || srcHeight < 1 || destWidth < 1 || destHeight < 1) return -1;
    // Positions along the rectangle come from its ends and its spans, so all of
    // them must be finite.
    if (r->rectMode && !(std::isfinite(r->x0) && std::isfinite(r->y0) && std::isfinite(r->x1) &&
                         std::isfinite(r->y1) && std::isfinite(r->x1 - r->x0) &&
                         std::isfinite(r->y1 - r->y0))) {
        return -1;
    }
    r->srcWidth = srcWidth;
    r->srcHeight = srcHeight;
    r->destWidth = destWidth;
    r->destHeight = destHeight;
    r->srcBytes = srcBytes;
    r->destBytes = destBytes;
    r->indexRequest = indexRequest;
    r->originX = 0;
    r->originY = 0;

    CpuCaps caps;
    CpuGetCaps(&caps);
    r->capMmx = caps.mmx;
    r->cap3dNow = caps.amd3dNow;
    r->cap3dNowFamily6 = caps.amd3dNowFamily6;
    r->capSse = caps.intelSse;

    if (srcBytes == 1 && indexRequest != 0 && destBytes == 1) {
        // The index output: 32-bit rows into a buffer, channel 0 of each pixel out.
        r->indexRequest = 0;
        r->destBytes = 4;
        r->indexOutput = 1;
    }
    if (!ValidLayouts(r, shifts, widths, palette)) return -1;

    try {
        if (r->indexOutput) r->indexBuffer.assign((std::size_t(destWidth) * 4 + 7) / 8, 0);
        if (r->destBytes == 2) ConvBuild16Tables(&r->conv, shifts, widths);
        if (srcBytes == 1) {
            for (int i = 0; i < 256; ++i) {
                for (int k = 0; k < 3; ++k) {
                    r->palBytes[i][k] = palette[4 * i + k];
                    r->palWords[i][k] = palette[4 * i + k];
                }
                r->palBytes[i][3] = 0;
                r->palWords[i][3] = 0;
            }
            if (r->destBytes == 2) ConvBuildPal16Tables(&r->conv, shifts, widths, palette);
        }
        r->xStage->XPrepare();
        r->yStage->YPrepare();

        const std::size_t pixels = std::size_t(std::max(srcWidth, destWidth));
        r->lineStride = (pixels * 4 + 7) & ~std::size_t(7);
        const std::size_t count = std::size_t(r->lineCount);
        r->lineBlock.assign(count * (r->lineStride / 8), 0);
        r->lines.assign(count, RsmpLine{});
        BYTE* base = reinterpret_cast<BYTE*>(r->lineBlock.data());
        for (std::size_t i = 0; i < count; ++i) r->lines[i].line = base + i * r->lineStride;
        r->needed.assign(count, 0);
        r->rowPtrs.assign(count, nullptr);
    } catch (const std::bad_alloc&) {
        ReleaseSetup(r);
        return -1;
    }
    r->ready = 1;
    return 0;
}

// The line holding `row`, or null.
RsmpLine* FindLine(Resampler* r, std::int32_t row) {
    for (RsmpLine& l : r->lines) {
        if (l.row == row) return &l;
    }
    return nullptr;
}

}  // namespace

int RsmpSetup(Resampler* rsmp, std::int32_t srcWidth, std::int32_t srcHeight,
              std::int32_t destWidth, std::int32_t destHeight, std::int32_t srcBytes,
              std::int32_t destBytes, const std::int32_t* shifts, const std::int32_t* widths,
              std::int32_t indexRequest, const BYTE* palette) {
    if (rsmp == nullptr) return -1;
    rsmp->rectMode = 0;
    return Setup(rsmp, srcWidth, srcHeight, destWidth, destHeight, srcBytes, destBytes, shifts,
                 widths, indexRequest, palette);
}

int RsmpSetupRect(Resampler* rsmp, std::int32_t srcWidth, std::int32_t srcHeight, double x0,
                  double y0, double x1, double y1, std::int32_t destWidth,
                  std::int32_t destHeight, std::int32_t srcBytes, std::int32_t destBytes,
                  const std::int32_t* shifts, const std::int32_t* widths,
                  std::int32_t indexRequest, const BYTE* palette) {
    if (rsmp == nullptr) return -1;
    rsmp->rectMode = 1;
    rsmp->x0 = x0;
    rsmp->y0 = y0;
    rsmp->x1 = x1;
    rsmp->y1 = y1;
    return Setup(rsmp, srcWidth, srcHeight, destWidth, destHeight, srcBytes, destBytes, shifts,
                 widths, indexRequest, palette);
}

void RsmpSetOrigin(Resampler* rsmp, std::int32_t x, std::int32_t y) {
    if (rsmp == nullptr) return;
    rsmp->originX = x;
    rsmp->originY = y;
}

void RsmpNeedRows(Resampler* rsmp, std::int32_t row, const std::int32_t** rows,
                  std::int32_t* count, std::int32_t* first, std::int32_t* last) {
    Resampler* r = rsmp;
    if (rows) *rows = r ? r->needed.data() : nullptr;
    if (count) *count = 0;
    if (r == nullptr || !r->ready || row < 0 || row >= r->destHeight) return;

    std::int32_t lo = 0, hi = 0;
    r->yStage->YRowsNeeded(row, &lo, &hi);
    if (hi - lo > r->lineCount) return;  // a stage never asks for more than its window
    r->curRow = row;
    r->firstRow = lo;
    r->endRow = hi;

    // The window clamped to the picture: rows above and below it repeat the
    // edge rows, so the nearest edge row is needed even when the whole window
    // lies outside.
    std::int32_t cf = 0, ce = 0;
    if (hi > lo) {
        cf = std::clamp(lo, 0, r->srcHeight - 1);
        ce = std::clamp(hi - 1, 0, r->srcHeight - 1) + 1;
    }
    if (first) *first = cf;
    if (last) *last = ce;

    for (RsmpLine& l : r->lines) {
        if (l.row >= 0 && (l.row < cf || l.row >= ce)) l.row = -1;
    }
    std::int32_t n = 0;
    for (std::int32_t s = cf; s < ce; ++s) {
        RsmpLine* held = FindLine(r, s);
        if (held != nullptr) {
            if (!held->filled) r->needed[n++] = s;
            continue;
        }
        RsmpLine* freeLine = FindLine(r, -1);
        freeLine->row = s;
        freeLine->filled = 0;
        r->needed[n++] = s;
    }
    if (count) *count = n;
    r->requestClosed = 0;
}

void RsmpPutRow(Resampler* rsmp, std::int32_t row, const BYTE* data) {
    Resampler* r = rsmp;
    if (r == nullptr || r->requestClosed || row < 0 || data == nullptr) return;
    RsmpLine* l = FindLine(r, row);
    if (l == nullptr || l->filled) return;
    if (r->srcWidth == 1 && r->xKind != RsmpNearest) {
        // One source pixel: every pixel of the line is that pixel. The nearest
        // stage keeps lines in the source layout and picks pixel 0 itself.
        const BYTE* px = RsmpSrcPixel(r, data, 0);
        BYTE* out = l->line;
        for (std::int32_t i = 0; i < r->destWidth; ++i, out += 4) {
            out[0] = px[0];
            out[1] = px[1];
            out[2] = px[2];
            out[3] = 0;
        }
    } else {
        r->xStage->XRow(l->line, data);
    }
    l->filled = 1;
}

void RsmpGetRow(Resampler* rsmp, BYTE* dest) {
    Resampler* r = rsmp;
    if (r == nullptr || r->requestClosed || dest == nullptr) return;
    for (const RsmpLine& l : r->lines) {
        if (l.row >= 0 && !l.filled) return;
    }
    for (std::int32_t i = r->firstRow; i < r->endRow; ++i) {
        const std::int32_t s = std::clamp(i, 0, r->srcHeight - 1);
        r->rowPtrs[std::size_t(i - r->firstRow)] = FindLine(r, s)->line;
    }
    if (r->indexOutput) {
        BYTE* buf = reinterpret_cast<BYTE*>(r->indexBuffer.data());
        r->yStage->YRun(r->curRow, buf, r->rowPtrs.data());
        for (std::int32_t x = 0; x < r->destWidth; ++x) dest[x] = buf[4 * std::size_t(x)];
    } else {
        r->yStage->YRun(r->curRow, dest, r->rowPtrs.data());
    }
    r->requestClosed = 1;
}

void RsmpClose(Resampler* rsmp) {
    if (rsmp != nullptr) ReleaseSetup(rsmp);
}

void RsmpFree(Resampler* rsmp) {
    if (rsmp == nullptr) return;
    delete rsmp->xStage;
    delete rsmp->yStage;
    delete rsmp;
}

void RsmpResetLines(Resampler* rsmp) {
    if (rsmp == nullptr) return;
    for (RsmpLine& l : rsmp->lines) {
        l.row = -1;
        l.filled = 0;
    }
}

void RsmpGetLineCount(Resampler* rsmp, std::int32_t* a, std::int32_t* b) {
    const std::int32_t n = rsmp ? rsmp->lineCount : 0;
    if (a) *a = n;
    if (b) *b = n;
}

void RsmpWriteFrom32(const Resampler* r, BYTE* dest, std::int32_t row, const BYTE* pixels) {
    if (r->destBytes == 3) {
        KrnPack32To24Mmx(dest, pixels, pixels, r->destWidth);
    } else if (r->destBytes == 2) {
        // Column parity from origin x, row parity from the row and origin y.
        KrnConv32To16Mmx(dest, pixels, r->destWidth, &r->conv, r->originX,
                         std::int32_t(std::uint32_t(row) + std::uint32_t(r->originY)));
    }
}
