// The filtered stages: for every output position, all source pixels under a
// filter kernel stretched to the shrink factor, in 12-bit fixed point. Only
// shrinking axes are filtered; on any other axis the stage does nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "display/resample/rsmp_internal.h"

namespace {

struct FilterKernel {
    double (*fn)(double);
    double support;
};

double Sinc(double x) {
    const double y = x * 3.14159265358979;
    return y == 0 ? 1.0 : std::sin(y) / y;
}

double Hermite(double x) {
    const double a = std::fabs(x);
    return a < 1 ? (2 * a - 3) * a * a + 1 : 0.0;
}
double Box(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }
double Triangle(double x) {
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0.0;
}
double Bell(double x) {
    const double a = std::fabs(x);
    if (a < 0.5) return 0.75 - a * a;
    if (a < 1.5) return 0.5 * (1.5 - a) * (1.5 - a);
    return 0.0;
}
double BSpline(double x) {
    const double a = std::fabs(x);
    if (a < 1) return 0.5 * a * a * a - a * a + 0.6666666666666666;
    if (a < 2) return (2 - a) * (2 - a) * (2 - a) * 0.16666666666666666;
    return 0.0;
}
double Lanczos3(double x) {
    const double a = std::fabs(x);
    return a < 3 ? Sinc(a) * Sinc(a * 0.3333333333333333) : 0.0;
}
double Mitchell(double x) {
    const double a = std::fabs(x);
    if (a < 1) return (7 * a * a * a - 12 * a * a + 5.333333333333333) * 0.16666666666666666;
    if (a < 2) {
        return (-2.3333333333333335 * a * a * a + 12 * a * a - 20 * a + 10.666666666666666) *
               0.16666666666666666;
    }
    return 0.0;
}

// In kind order, RsmpHermite to RsmpMitchell.
const FilterKernel kKernels[7] = {
    {Hermite, 1.0}, {Box, 0.5}, {Triangle, 1.0}, {Bell, 1.5},
    {BSpline, 2.0}, {Lanczos3, 3.0}, {Mitchell, 2.0},
};

// Integer weights of every output: the window (even) and, per output, the
// first source index and `window` weights in 1/4096.
struct Contributions {
    std::int32_t window = 0;
    std::vector<std::int32_t> left;
    std::vector<std::int32_t> weight;
};

// Builds the weights of a shrinking axis; false when the window cannot be
// held (an absurd rectangle).
bool BuildContributions(const FilterKernel& k, const RsmpAxis& a, Contributions* out) {
    const double scale = double(a.destSize) / (a.a1 - a.a0);
    const double width = k.support / scale;
    const double fscale = 1 / scale;
    const std::int32_t d = a.destSize;

    std::vector<std::int32_t> left(static_cast<std::size_t>(d)), count(static_cast<std::size_t>(d));
    std::int32_t maxCount = 0;
    for (std::int32_t i = 0; i < d; ++i) {
        const double centre = i / scale + a.a0;
        const std::int32_t l = RsmpClampIndex(std::ceil(centre - width));
        const std::int32_t r = RsmpClampIndex(std::floor(centre + width));
        left[i] = l;
        count[i] = r >= l ? r - l + 1 : 0;
        maxCount = std::max(maxCount, count[i]);
    }
    constexpr std::int32_t kMaxWindow = 1 << 20;
    if (maxCount > kMaxWindow) return false;
    const std::int32_t window = std::max(2, (maxCount + 1) & ~1);

    out->window = window;
    out->left = std::move(left);
    out->weight.assign(std::size_t(d) * std::size_t(window), 0);
    std::vector<double> w(static_cast<std::size_t>(window));
    for (std::int32_t i = 0; i < d; ++i) {
        const double centre = i / scale + a.a0;
        const std::int32_t n = count[i];
        double sum = 0;
        for (std::int32_t j = 0; j < n; ++j) {
            w[j] = k.fn((centre - double(out->left[i] + j)) / fscale) / fscale;
            sum += w[j];
        }
        const double norm = sum == 0 ? 0.0 : 1 / sum;
        std::int32_t* iw = &out->weight[std::size_t(i) * std::size_t(window)];
        std::int32_t isum = 0;
        for (std::int32_t j = 0; j < n; ++j) {
            iw[j] = std::int32_t(w[j] * norm * 4096);
            isum += iw[j];
        }
        // Raise a short sum to 4096, one unit per slot from the first on.
        if (isum < 4096) {
            const std::int32_t add = std::min(4096 - isum, window);
            for (std::int32_t j = 0; j < add; ++j) iw[j] += 1;
        }
    }
    return true;
}

inline int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct FilterX final : XStage {
    explicit FilterX(const FilterKernel& k) : kernel(k) {}
    FilterKernel kernel;
    bool active = false;
    std::int32_t window = 0;
    std::vector<std::int32_t> offset;
    std::vector<std::int16_t> weight;
    std::vector<BYTE> padded;  // rows shorter than the window, zero padded
    std::size_t paddedBytes = 0;
    RsmpWindowRowFn simd = nullptr;
    std::int32_t simdCount = 0;  // outputs the SIMD routine may read for

    void XPrepare() override {
        const RsmpAxis a = RsmpAxisX(rsmp);
        if (!RsmpAxisShrinks(a)) return;
        Contributions c;
        if (!BuildContributions(kernel, a, &c)) throw std::bad_alloc();
        window = c.window;
        offset.resize(c.left.size());
        weight.resize(c.weight.size());
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            std::int32_t* w = &c.weight[i * std::size_t(window)];
            RsmpFoldTaps(w, window, &c.left[i], a.srcSize);
            offset[i] = c.left[i] * rsmp->srcBytes;
            for (std::int32_t j = 0; j < window; ++j) weight[i * std::size_t(window) + j] = std::int16_t(w[j]);
        }
        // The padded copy has room for the SIMD reads past its last pixel.
        constexpr std::size_t kReadPast = 8;
        if (a.srcSize < window) {
            padded.assign(std::size_t(window) * std::size_t(rsmp->srcBytes) + kReadPast, 0);
            paddedBytes = std::size_t(a.srcSize) * std::size_t(rsmp->srcBytes);
        }
        simd = RsmpPickFilterRow(RsmpCapsOf(rsmp));
        const std::size_t available =
            paddedBytes != 0 ? padded.size() : std::size_t(a.srcSize) * std::size_t(rsmp->srcBytes);
        simdCount = RsmpSimdCount(offset, rsmp->srcBytes, std::size_t(window) * 3 + 2, available);
        active = true;
    }
    void XRelease() override {
        active = false;
        offset = {};
        weight = {};
        padded = {};
        paddedBytes = 0;
    }
    void XRow(BYTE* line, const BYTE* src) override {
        if (!active) return;
        if (paddedBytes != 0) {
            std::memcpy(padded.data(), src, paddedBytes);
            src = padded.data();
        }
        std::int32_t from = 0;
        if (simd) {
            from = std::min(simdCount, rsmp->destWidth);
            simd(line, src, from, offset.data(), weight.data(), window, rsmp->srcBytes, rsmp->palBytes);
        }
        switch (rsmp->srcBytes) {
        case 1: Run<1>(line, src, from); break;
        case 3: Run<3>(line, src, from); break;
        default: Run<4>(line, src, from); break;
        }
    }

    // One routine per source layout (palette indexes, 24-bit, 32-bit), from
    // output `from` on.
    template <int SrcBytes>
    void Run(BYTE* line, const BYTE* src, std::int32_t from) const {
        const std::int32_t n = rsmp->destWidth;
        line += std::size_t(from) * 4;
        for (std::int32_t i = from; i < n; ++i, line += 4) {
            const std::int16_t* w = &weight[std::size_t(i) * std::size_t(window)];
            const BYTE* p = src + offset[i];
            int acc[3] = {0, 0, 0};
            for (std::int32_t j = 0; j < window; ++j) {
                const BYTE* px = SrcBytes == 1 ? rsmp->palBytes[p[j]] : p + std::size_t(j) * SrcBytes;
                acc[0] += w[j] * px[0];
                acc[1] += w[j] * px[1];
                acc[2] += w[j] * px[2];
            }
            for (int k = 0; k < 3; ++k) {
                line[k] = BYTE(acc[k] < 0 ? 0 : (acc[k] >= 1048576 ? 255 : acc[k] >> 12));
            }
            line[3] = 0;
        }
    }
};

struct FilterY final : YStage {
    explicit FilterY(const FilterKernel& k) : kernel(k) {}
    FilterKernel kernel;
    bool active = false;
    Contributions c;
    std::vector<std::int16_t> weight16;  // c.weight as the SIMD routines read it
    std::vector<std::uint32_t> scratch;
    RsmpWindowColFn simd = nullptr;

    void YPrepare() override {
        const RsmpAxis a = RsmpAxisY(rsmp);
        if (!RsmpAxisShrinks(a)) return;
        if (!BuildContributions(kernel, a, &c)) throw std::bad_alloc();
        for (std::int32_t& w : c.weight) w = std::int16_t(w);  // the weights are 16-bit
        weight16.assign(c.weight.begin(), c.weight.end());
        simd = RsmpPickWindowCol(RsmpCapsOf(rsmp));
        rsmp->lineCount = c.window;
        active = true;
    }
    void YRelease() override {
        active = false;
        c = {};
        weight16 = {};
        scratch = {};
    }
    void YRowsNeeded(std::int32_t row, std::int32_t* first, std::int32_t* end) override {
        *first = active ? c.left[row] : 0;
        *end = active ? c.left[row] + c.window : 0;
    }
    void YRun(std::int32_t row, BYTE* dest, BYTE* const* rows) override {
        if (!active) return;
        if (simd) {
            BYTE* target = RsmpSimdTarget(rsmp, dest, &scratch);
            simd(target, rows, c.window, &weight16[std::size_t(row) * std::size_t(c.window)], rsmp->destWidth);
            RsmpSimdFinish(rsmp, dest, row, target);
            return;
        }
        const std::int32_t* w = &c.weight[std::size_t(row) * std::size_t(c.window)];
        const std::int32_t window = c.window;
        RsmpWriteRow(rsmp, dest, row, [&](std::int32_t x, int* out) {
            const std::size_t o = std::size_t(x) * 4;
            int acc[3] = {0, 0, 0};
            for (std::int32_t j = 0; j < window; ++j) {
                const BYTE* px = rows[j] + o;
                acc[0] += w[j] * px[0];
                acc[1] += w[j] * px[1];
                acc[2] += w[j] * px[2];
            }
            for (int k = 0; k < 3; ++k) out[k] = ClampByte(acc[k] >> 12);
        });
    }
};

}  // namespace

std::unique_ptr<XStage> RsmpMakeFilterX(std::int32_t kind) {
    return std::make_unique<FilterX>(kKernels[kind - RsmpHermite]);
}

std::unique_ptr<YStage> RsmpMakeFilterY(std::int32_t kind) {
    return std::make_unique<FilterY>(kKernels[kind - RsmpHermite]);
}
