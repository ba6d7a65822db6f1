// The interpolating stages: linear (two taps, 7-bit weights), cubic B-spline
// (four taps, 12-bit weights; the bell filter on a shrinking axis) and nearest.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/resample/rsmp_internal.h"

namespace {

// Source position of output i in 1/unit pixel with the ends aligned: output 0
// on pixel 0, the last output on the last pixel. A single output (or a single
// source pixel) sits on pixel 0.
std::int64_t AlignedPosition(const RsmpAxis& a, std::int32_t i, std::int64_t unit) {
    if (a.srcSize < 2 || a.destSize < 2) return 0;
    return std::int64_t(i) * (a.srcSize - 1) * unit / (a.destSize - 1);
}

// Rectangle mode: output i samples c = a0 + i * step - 0.5.
double RectCentre(const RsmpAxis& a, std::int32_t i) {
    const double step = a.destSize < 2 ? 0.0 : (a.a1 - a.a0) / a.destSize;
    return a.a0 + i * step - 0.5;
}

// ---- linear ----

struct LinearTable {
    std::vector<std::int32_t> index;
    std::vector<std::int32_t> weight;  // of the sample at index; index + 1 gets 128 - weight
};

void BuildLinear(const RsmpAxis& a, LinearTable* t) {
    t->index.resize(std::size_t(a.destSize));
    t->weight.resize(std::size_t(a.destSize));
    for (std::int32_t i = 0; i < a.destSize; ++i) {
        if (a.rect) {
            const double c = RectCentre(a, i);
            const double fl = std::floor(c);
            t->index[i] = RsmpClampIndex(fl);
            t->weight[i] = 128 - std::int32_t(std::floor((c - fl) * 128));
        } else if (a.srcSize < 2) {
            t->index[i] = 0;
            t->weight[i] = 128;
        } else {
            const std::int64_t p = AlignedPosition(a, i, 128);
            t->index[i] = std::int32_t(p >> 7);
            t->weight[i] = 128 - std::int32_t(p & 127);
        }
    }
}

struct LinearX final : XStage {
    LinearTable table;
    std::vector<std::int32_t> offset;
    RsmpLerpRowFn simd = nullptr;
    std::int32_t simdCount = 0;

    void XPrepare() override {
        const RsmpAxis a = RsmpAxisX(rsmp);
        BuildLinear(a, &table);
        offset.resize(table.index.size());
        for (std::size_t i = 0; i < table.index.size(); ++i) {
            // Both taps outside the row on one side: all weight on the edge pixel.
            std::int32_t& idx = table.index[i];
            std::int32_t& w = table.weight[i];
            if (a.srcSize < 2 || idx < 0) {
                idx = 0;
                w = 128;
            } else if (idx >= a.srcSize - 1) {
                idx = a.srcSize - 2;
                w = 0;
            }
            offset[i] = idx * rsmp->srcBytes;
        }
        simd = RsmpPickLerpRow(RsmpCapsOf(rsmp));
        // The second pixel of a 24-bit pair is read as four bytes.
        simdCount = RsmpSimdCount(offset, rsmp->srcBytes, 7, std::size_t(a.srcSize) * 3);
    }
    void XRelease() override {
        table = {};
        offset = {};
    }
    void XRow(BYTE* line, const BYTE* src) override {
        const std::int32_t n = rsmp->destWidth;
        const std::int32_t sb = rsmp->srcBytes;
        std::int32_t i = 0;
        if (simd) {
            i = std::min(simdCount, n);
            simd(line, src, i, offset.data(), table.weight.data(), sb, rsmp->palBytes);
            line += std::size_t(i) * 4;
        }
        for (; i < n; ++i, line += 4) {
            const std::int32_t w = table.weight[i];
            const BYTE* pa = sb == 1 ? rsmp->palBytes[src[offset[i]]] : src + offset[i];
            const BYTE* pb = sb == 1 ? rsmp->palBytes[src[offset[i] + 1]] : src + offset[i] + sb;
            for (int k = 0; k < 3; ++k) line[k] = BYTE(pb[k] + (((pa[k] - pb[k]) * w) >> 7));
            line[3] = 0;
        }
    }
};

struct LinearY final : YStage {
    LinearTable table;
    std::vector<std::uint32_t> scratch;

    void YPrepare() override {
        BuildLinear(RsmpAxisY(rsmp), &table);
        rsmp->lineCount = 2;
    }
    void YRelease() override {
        table = {};
        scratch = {};
    }
    void YRowsNeeded(std::int32_t row, std::int32_t* first, std::int32_t* end) override {
        *first = table.index[row];
        *end = table.index[row] + 2;
    }
    void YRun(std::int32_t row, BYTE* dest, BYTE* const* rows) override {
        const std::int32_t w = table.weight[row];
        // Chosen again for every row.
        if (const RsmpLerpColFn simd = RsmpPickLerpCol(RsmpCapsOf(rsmp))) {
            BYTE* target = RsmpSimdTarget(rsmp, dest, &scratch);
            simd(target, rows[0], rows[1], w, rsmp->destWidth);
            RsmpSimdFinish(rsmp, dest, row, target);
            return;
        }
        const BYTE* l0 = rows[0];
        const BYTE* l1 = rows[1];
        RsmpWriteRow(rsmp, dest, row, [&](std::int32_t x, int* c) {
            const std::size_t o = std::size_t(x) * 4;
            for (int k = 0; k < 3; ++k) c[k] = l1[o + k] + (((l0[o + k] - l1[o + k]) * w) >> 7);
        });
    }
};

// ---- cubic B-spline ----

struct CubicTable {
    std::vector<std::int32_t> index;      // taps at index - 1 ... index + 2
    std::vector<std::int32_t> weight;     // four per output, in 1/4096
};


void BuildCubic(const RsmpAxis& a, CubicTable* t) {
    t->index.resize(std::size_t(a.destSize));
    t->weight.resize(std::size_t(a.destSize) * 4);
    for (std::int32_t i = 0; i < a.destSize; ++i) {
        std::int32_t* w = &t->weight[std::size_t(i) * 4];
        if (a.rect) {
            const double c = RectCentre(a, i);
            const double fl = std::floor(c);
            const double f = c - fl;
            t->index[i] = RsmpClampIndex(fl);
            RsmpCubicWeightsRect(f, w);
        } else if (a.srcSize < 2) {
            t->index[i] = 0;
            w[0] = 4096;
            w[1] = w[2] = w[3] = 0;
        } else {
            const std::int64_t p = AlignedPosition(a, i, 4096);
            const std::int32_t fraction = std::int32_t(p & 4095);
            t->index[i] = std::int32_t(p >> 12);
            RsmpCubicWeightsAligned(fraction, w);
        }
    }
}

struct CubicX final : XStage {
    std::unique_ptr<XStage> filtered;  // the bell filter when the axis shrinks
    CubicTable table;
    std::vector<std::int32_t> offset;  // of the first tap
    std::vector<std::int16_t> weight16;
    BYTE narrow[16] = {};              // rows under four pixels, zero padded
    std::size_t narrowBytes = 0;
    RsmpWindowRowFn simd = nullptr;
    std::int32_t simdCount = 0;

    void XPrepare() override {
        const RsmpAxis a = RsmpAxisX(rsmp);
        if (RsmpAxisShrinks(a)) {
            filtered = RsmpMakeFilterX(RsmpBell);
            filtered->rsmp = rsmp;
            filtered->XPrepare();
            return;
        }
        BuildCubic(a, &table);
        offset.resize(table.index.size());
        for (std::size_t i = 0; i < table.index.size(); ++i) {
            std::int32_t left = table.index[i] - 1;
            RsmpFoldTaps(&table.weight[i * 4], 4, &left, a.srcSize);
            offset[i] = left * rsmp->srcBytes;
        }
        narrowBytes = a.srcSize < 4 ? std::size_t(a.srcSize) * std::size_t(rsmp->srcBytes) : 0;
        weight16.assign(table.weight.begin(), table.weight.end());
        simd = RsmpPickCubicRow(RsmpCapsOf(rsmp));
        const std::size_t available = narrowBytes != 0 ? sizeof narrow : std::size_t(a.srcSize) * 3;
        simdCount = RsmpSimdCount(offset, rsmp->srcBytes, 4 * 3 + 2, available);
    }
    void XRelease() override {
        if (filtered) filtered->XRelease();
        filtered.reset();
        table = {};
        offset = {};
        weight16 = {};
    }
    void XRow(BYTE* line, const BYTE* src) override {
        if (filtered) {
            filtered->XRow(line, src);
            return;
        }
        if (narrowBytes != 0) {
            std::memcpy(narrow, src, narrowBytes);
            src = narrow;
        }
        const std::int32_t n = rsmp->destWidth;
        const std::int32_t sb = rsmp->srcBytes;
        std::int32_t i = 0;
        if (simd) {
            i = std::min(simdCount, n);
            simd(line, src, i, offset.data(), weight16.data(), 4, sb, rsmp->palBytes);
            line += std::size_t(i) * 4;
        }
        for (; i < n; ++i, line += 4) {
            const std::int32_t* w = &table.weight[std::size_t(i) * 4];
            const BYTE* p = src + offset[i];
            int acc[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j) {
                const BYTE* px = sb == 1 ? rsmp->palBytes[p[j]] : p + j * sb;
                for (int k = 0; k < 3; ++k) acc[k] += w[j] * px[k];
            }
            for (int k = 0; k < 3; ++k) line[k] = BYTE(acc[k] >> 12);
            line[3] = 0;
        }
    }
};

struct CubicY final : YStage {
    std::unique_ptr<YStage> filtered;
    CubicTable table;
    std::vector<std::int16_t> weight16;
    std::vector<std::uint32_t> scratch;
    RsmpWindowColFn simd = nullptr;

    void YPrepare() override {
        const RsmpAxis a = RsmpAxisY(rsmp);
        if (RsmpAxisShrinks(a)) {
            filtered = RsmpMakeFilterY(RsmpBell);
            filtered->rsmp = rsmp;
            filtered->YPrepare();
            return;
        }
        BuildCubic(a, &table);
        weight16.assign(table.weight.begin(), table.weight.end());
        simd = RsmpPickWindowCol(RsmpCapsOf(rsmp));
        rsmp->lineCount = 4;
    }
    void YRelease() override {
        if (filtered) filtered->YRelease();
        filtered.reset();
        table = {};
        weight16 = {};
        scratch = {};
    }
    void YRowsNeeded(std::int32_t row, std::int32_t* first, std::int32_t* end) override {
        if (filtered) {
            filtered->YRowsNeeded(row, first, end);
            return;
        }
        *first = table.index[row] - 1;
        *end = table.index[row] + 3;
    }
    void YRun(std::int32_t row, BYTE* dest, BYTE* const* rows) override {
        if (filtered) {
            filtered->YRun(row, dest, rows);
            return;
        }
        if (simd) {
            BYTE* target = RsmpSimdTarget(rsmp, dest, &scratch);
            simd(target, rows, 4, &weight16[std::size_t(row) * 4], rsmp->destWidth);
            RsmpSimdFinish(rsmp, dest, row, target);
            return;
        }
        const std::int32_t* w = &table.weight[std::size_t(row) * 4];
        RsmpWriteRow(rsmp, dest, row, [&](std::int32_t x, int* c) {
            const std::size_t o = std::size_t(x) * 4;
            for (int k = 0; k < 3; ++k) {
                c[k] = (w[0] * rows[0][o + k] + w[1] * rows[1][o + k] + w[2] * rows[2][o + k] +
                        w[3] * rows[3][o + k]) >> 12;
            }
        });
    }
};

// ---- nearest ----

void BuildNearest(const RsmpAxis& a, std::vector<std::int32_t>* t) {
    t->resize(std::size_t(a.destSize));
    const double step = a.destSize < 2 ? 0.0 : (a.a1 - a.a0) / a.destSize;
    for (std::int32_t i = 0; i < a.destSize; ++i) {
        if (a.rect) {
            (*t)[i] = std::clamp(RsmpFloorIndex(a.a0 + i * step), 0, a.srcSize - 1);
        } else {
            (*t)[i] = a.srcSize <= 1 ? 0 : std::int32_t(std::int64_t(i) * a.srcSize / a.destSize);
        }
    }
}

// Keeps the source row as it is; the y stage picks the pixels.
struct NearestX final : XStage {
    void XPrepare() override {}
    void XRelease() override {}
    void XRow(BYTE* line, const BYTE* src) override {
        std::memcpy(line, src, std::size_t(rsmp->srcWidth) * std::size_t(rsmp->srcBytes));
    }
};

struct NearestY final : YStage {
    std::vector<std::int32_t> xTable, yTable;
    std::vector<std::uint32_t> scratch;
    RsmpNearestFn simd = nullptr;
    std::int32_t tailCount = 0;  // outputs before the run that picks the last source pixel

    void YPrepare() override {
        BuildNearest(RsmpAxisX(rsmp), &xTable);
        BuildNearest(RsmpAxisY(rsmp), &yTable);
        simd = RsmpPickNearest(RsmpCapsOf(rsmp));
        tailCount = std::int32_t(std::lower_bound(xTable.begin(), xTable.end(), rsmp->srcWidth - 1) - xTable.begin());
        rsmp->lineCount = 1;
    }
    void YRelease() override {
        xTable = {};
        yTable = {};
        scratch = {};
    }
    void YRowsNeeded(std::int32_t row, std::int32_t* first, std::int32_t* end) override {
        *first = yTable[row];
        *end = yTable[row] + 1;
    }
    void YRun(std::int32_t row, BYTE* dest, BYTE* const* rows) override {
        const BYTE* line = rows[0];
        if (simd) {
            BYTE* target = RsmpSimdTarget(rsmp, dest, &scratch);
            simd(target, line, rsmp->destWidth, tailCount, xTable.data(), rsmp->srcBytes, rsmp->palBytes);
            RsmpSimdFinish(rsmp, dest, row, target);
            return;
        }
        RsmpWriteRow(rsmp, dest, row, [&](std::int32_t x, int* c) {
            const BYTE* px = RsmpSrcPixel(rsmp, line, xTable[x]);
            c[0] = px[0];
            c[1] = px[1];
            c[2] = px[2];
        });
    }
};

}  // namespace

namespace {
double CubePlus(double t) { return t > 0 ? t * t * t : 0.0; }
}  // namespace

void RsmpCubicWeightsAligned(std::int32_t fraction, std::int32_t w[4]) {
    for (int k = 0; k < 4; ++k) {
        const double u = double((k - 1) * 4096 - fraction);
        const double s = CubePlus(u + 8192) - 4 * CubePlus(u + 4096) + 6 * CubePlus(u) - 4 * CubePlus(u - 4096);
        w[k] = std::int32_t(std::floor(s * 9.934107462565104e-09));
    }
}

void RsmpCubicWeightsRect(double f, std::int32_t w[4]) {
    for (int k = 0; k < 4; ++k) {
        const double x = k - 1 - f;
        const double b = (CubePlus(x + 2) - 4 * CubePlus(x + 1) + 6 * CubePlus(x) - 4 * CubePlus(x - 1)) *
                         0.16666666666666666;
        // The spline is never negative, but near its ends the four cubes cancel
        // to a rounding error that can be; such a weight is 0, not -1.
        w[k] = std::max(0, std::int32_t(std::floor(b * 4096)));
    }
}

std::unique_ptr<XStage> RsmpMakeInterpX(std::int32_t kind) {
    switch (kind) {
    case RsmpLinear: return std::make_unique<LinearX>();
    case RsmpCubic: return std::make_unique<CubicX>();
    default: return std::make_unique<NearestX>();
    }
}

std::unique_ptr<YStage> RsmpMakeInterpY(std::int32_t kind) {
    switch (kind) {
    case RsmpLinear: return std::make_unique<LinearY>();
    case RsmpCubic: return std::make_unique<CubicY>();
    default: return std::make_unique<NearestY>();
    }
}
