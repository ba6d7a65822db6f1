// The resampler against a plain, step-by-step model of its arithmetic: source
// positions stepped by quotient and remainder, weights, the round-up of the
// filter weights, the edge scans that fold taps onto the edge pixels, and the
// row sums. The model keeps every step as simple as possible and shares no
// code with the stages, so any drift in rounding, folding or clamping shows
// as a pixel that differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "display/resample/resampler.h"
#include "rsmp_testing.h"

using rsmptest::Image;

namespace {

struct Axis {
    std::int32_t s = 0, d = 0;  // source and destination size
    bool rect = false;
    double a0 = 0, a1 = 0;      // rectangle mode: the span of the source
};

// The taps of one output: pixels left, left + 1, ... with these weights;
// `shift` is 7 (linear) or 12 (cubic and filtered).
struct Taps {
    std::int64_t left = 0;
    std::vector<std::int64_t> w;
};

struct AxisModel {
    int shift = 12;
    bool linear = false;  // out = B + ((A - B) * w >> 7) instead of a sum
    bool clampSum = false;
    std::vector<Taps> taps;
};

// p(i) for i = 0 ... d - 1, ends aligned, in 1/unit pixel, by quotient and
// remainder; one output sits on pixel 0.
std::vector<std::int64_t> AlignedSteps(const Axis& a, std::int64_t unit) {
    std::vector<std::int64_t> p(static_cast<std::size_t>(a.d), 0);
    if (a.d < 2) return p;
    const std::int64_t num = std::int64_t(a.s - 1) * unit, q = num / (a.d - 1), r = num % (a.d - 1);
    std::int64_t pos = 0, rem = 0;
    for (std::int32_t i = 0; i < a.d; ++i) {
        p[std::size_t(i)] = pos;
        pos += q;
        rem += r;
        if (rem >= a.d - 1) {
            pos += 1;
            rem -= a.d - 1;
        }
    }
    return p;
}

double RectSample(const Axis& a, std::int32_t i) {
    const double step = a.d < 2 ? 0.0 : (a.a1 - a.a0) / a.d;
    return a.a0 + i * step - 0.5;
}

AxisModel Linear(const Axis& a, bool foldX) {
    AxisModel m;
    m.shift = 7;
    m.linear = true;
    const std::vector<std::int64_t> p = AlignedSteps(a, 128);
    for (std::int32_t i = 0; i < a.d; ++i) {
        Taps t;
        std::int64_t w = 128;
        if (a.rect) {
            const double c = RectSample(a, i);
            t.left = std::int64_t(std::floor(c));
            w = 128 - std::int64_t(std::floor((c - std::floor(c)) * 128));
        } else if (a.s >= 2) {
            t.left = p[std::size_t(i)] >> 7;
            w = 128 - (p[std::size_t(i)] & 127);
        }
        t.w = {w, 128 - w};
        m.taps.push_back(t);
    }
    if (!foldX) return m;
    for (Taps& t : m.taps) {  // from the start
        if (t.left >= 0 && a.s >= 2) break;
        t.left = 0;
        t.w = {128, 0};
    }
    for (auto it = m.taps.rbegin(); it != m.taps.rend(); ++it) {  // from the end
        if (a.s >= 2 && it->left < a.s - 1) break;
        it->left = a.s >= 2 ? a.s - 2 : 0;
        it->w = a.s >= 2 ? std::vector<std::int64_t>{0, 128} : std::vector<std::int64_t>{128, 0};
    }
    return m;
}

double Cube(double t) { return t > 0 ? t * t * t : 0; }

AxisModel Cubic(const Axis& a, bool foldX) {
    AxisModel m;
    const std::vector<std::int64_t> p = AlignedSteps(a, 4096);
    for (std::int32_t i = 0; i < a.d; ++i) {
        Taps t;
        t.w.assign(4, 0);
        if (a.rect) {
            const double c = RectSample(a, i), f = c - std::floor(c);
            t.left = std::int64_t(std::floor(c)) - 1;
            for (int k = 0; k < 4; ++k) {
                const double x = k - 1 - f;
                const double b = (Cube(x + 2) - 4 * Cube(x + 1) + 6 * Cube(x) - 4 * Cube(x - 1)) * 0.16666666666666666;
                t.w[std::size_t(k)] = std::max<std::int64_t>(0, std::int64_t(std::floor(b * 4096)));
            }
        } else if (a.s < 2) {
            t.left = -1;
            t.w = {4096, 0, 0, 0};
        } else {
            t.left = (p[std::size_t(i)] >> 12) - 1;
            const std::int64_t frac = p[std::size_t(i)] & 4095;
            for (int k = 0; k < 4; ++k) {
                const double u = double((k - 1) * 4096 - frac);
                const double sum = Cube(u + 8192) - 4 * Cube(u + 4096) + 6 * Cube(u) - 4 * Cube(u - 4096);
                t.w[std::size_t(k)] = std::int64_t(std::floor(sum * 9.934107462565104e-09));
            }
        }
        m.taps.push_back(t);
    }
    if (!foldX) return m;
    for (Taps& t : m.taps) {  // from the start: while the first tap is outside
        if (t.left >= 0) break;
        while (t.left < 0) {
            auto& w = t.w;
            w[0] += w[1], w[1] = w[2], w[2] = w[3], w[3] = 0;
            ++t.left;
        }
    }
    for (auto it = m.taps.rbegin(); it != m.taps.rend(); ++it) {  // from the end
        if (it->left + 3 < a.s) break;
        auto& w = it->w;
        while (it->left + 3 >= a.s && it->left + 1 > 1) {
            w[3] += w[2], w[2] = w[1], w[1] = w[0], w[0] = 0;
            --it->left;
        }
        for (std::int64_t m3 = 3, excess = it->left + 3 - (a.s - 1); excess > 0; --excess, --m3) {
            w[std::size_t(m3 - 1)] += w[std::size_t(m3)];
            w[std::size_t(m3)] = 0;
        }
    }
    return m;
}

double Sinc(double x) {
    const double y = x * 3.14159265358979;
    return y == 0 ? 1.0 : std::sin(y) / y;
}

// f and support of the filtered kinds, RsmpHermite to RsmpMitchell.
double Kernel(std::int32_t kind, double x) {
    const double a = std::fabs(x);
    switch (kind) {
    case RsmpHermite: return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case RsmpBox: return x > -0.5 && x <= 0.5 ? 1 : 0;
    case RsmpTriangle: return a < 1 ? 1 - a : 0;
    case RsmpBell: return a < 0.5 ? 0.75 - a * a : a < 1.5 ? 0.5 * (1.5 - a) * (1.5 - a) : 0;
    case RsmpBSpline:
        return a < 1 ? 0.5 * a * a * a - a * a + 0.6666666666666666
                     : a < 2 ? (2 - a) * (2 - a) * (2 - a) * 0.16666666666666666 : 0;
    case RsmpLanczos3: return a < 3 ? Sinc(a) * Sinc(a * 0.3333333333333333) : 0;
    default:
        return a < 1 ? (7 * a * a * a - 12 * a * a + 5.333333333333333) * 0.16666666666666666
                     : a < 2 ? (-2.3333333333333335 * a * a * a + 12 * a * a - 20 * a + 10.666666666666666) *
                                   0.16666666666666666
                             : 0;
    }
}
double Support(std::int32_t kind) {
    const double s[7] = {1.0, 0.5, 1.0, 1.5, 2.0, 3.0, 2.0};
    return s[kind - RsmpHermite];
}

AxisModel Filtered(std::int32_t kind, const Axis& a, bool foldX) {
    AxisModel m;
    m.clampSum = true;
    const double x0 = a.rect ? a.a0 : 0, x1 = a.rect ? a.a1 : a.s;
    const double scale = a.d / (x1 - x0), width = Support(kind) / scale, fscale = 1 / scale;
    std::vector<std::vector<double>> dw;
    std::size_t most = 0;
    for (std::int32_t i = 0; i < a.d; ++i) {
        const double centre = i / scale + x0;
        const auto left = std::int64_t(std::ceil(centre - width)), right = std::int64_t(std::floor(centre + width));
        std::vector<double> w;
        double sum = 0;
        for (std::int64_t j = left; j <= right; ++j) {
            w.push_back(Kernel(kind, (centre - double(j)) / fscale) / fscale);
            sum += w.back();
        }
        for (double& v : w) v *= sum == 0 ? 0 : 1 / sum;
        most = std::max(most, w.size());
        Taps t;
        t.left = left;
        for (double v : w) t.w.push_back(std::int64_t(v * 4096));
        m.taps.push_back(t);
        dw.push_back(w);
    }
    const std::size_t window = (most + 1) / 2 * 2;
    for (Taps& t : m.taps) {
        t.w.resize(window, 0);
        std::int64_t sum = 0;
        for (std::int64_t v : t.w) sum += std::int16_t(v);
        if (sum < 4096) {
            for (std::size_t j = 0; j < std::min<std::size_t>(std::size_t(4096 - sum), window); ++j) t.w[j] += 1;
        }
        for (std::int64_t& v : t.w) v = std::int16_t(v);
    }
    if (!foldX) return m;
    const auto wn = std::int64_t(window);
    for (Taps& t : m.taps) {  // from the first output: shift left while left < 0
        if (t.left >= 0) break;
        while (t.left < 0) {
            t.w[0] += t.w[1];
            for (std::size_t j = 1; j + 1 < window; ++j) t.w[j] = t.w[j + 1];
            t.w[window - 1] = 0;
            ++t.left;
        }
    }
    for (auto it = m.taps.rbegin(); it != m.taps.rend(); ++it) {  // from the last output backwards
        if (it->left + wn - 1 < a.s) break;
        auto& w = it->w;
        while (it->left + wn - 1 >= a.s && it->left > 0) {
            w[window - 1] += w[window - 2];
            for (std::size_t j = window - 2; j >= 1; --j) w[j] = w[j - 1];
            w[0] = 0;
            --it->left;
        }
        for (std::int64_t mm = wn - 1, excess = it->left + wn - a.s; excess > 0; --excess, --mm) {
            w[std::size_t(mm - 1)] += w[std::size_t(mm)];
            w[std::size_t(mm)] = 0;
        }
    }
    return m;
}

bool Shrinks(const Axis& a) { return a.rect ? a.a1 - a.a0 > a.d : a.s > a.d; }

AxisModel Model(std::int32_t kind, const Axis& a, bool foldX) {
    if (kind == RsmpLinear) return Linear(a, foldX);
    if (kind == RsmpCubic) return Shrinks(a) ? Filtered(RsmpBell, a, foldX) : Cubic(a, foldX);
    return Filtered(kind, a, foldX);
}

// Output i of one axis from the samples at(j); the x axis reads only folded
// taps inside the row, the y axis repeats the edge samples.
int Apply(const AxisModel& m, std::int32_t i, std::int32_t s, const auto& at) {
    const Taps& t = m.taps[std::size_t(i)];
    const auto sample = [&](std::int64_t j) { return int(at(std::clamp<std::int64_t>(j, 0, s - 1))); };
    if (m.linear) {
        const int a = sample(t.left), b = sample(t.left + 1);
        return b + (((a - b) * int(t.w[0])) >> 7);
    }
    std::int64_t acc = 0;
    for (std::size_t j = 0; j < t.w.size(); ++j) {
        if (t.w[j] != 0) acc += t.w[j] * sample(t.left + std::int64_t(j));
    }
    const std::int64_t v = acc >> 12;
    return m.clampSum ? int(std::clamp<std::int64_t>(v, 0, 255)) : int(v);
}

struct Case {
    std::int32_t xKind, yKind;
    Axis x, y;
};

Image ModelScale(const Case& c, const Image& src) {
    const AxisModel mx = Model(c.xKind, c.x, true), my = Model(c.yKind, c.y, false);
    Image lines(c.x.d, c.y.s, 3), out(c.x.d, c.y.d, 3);
    for (std::int32_t r = 0; r < c.y.s; ++r)
        for (std::int32_t i = 0; i < c.x.d; ++i)
            for (int k = 0; k < 3; ++k) {
                // A one-pixel row is repeated as it is.
                lines.At(i, r)[k] = BYTE(c.x.s == 1 ? src.At(0, r)[k]
                                                    : Apply(mx, i, c.x.s, [&](std::int64_t j) {
                                                          return src.At(std::int32_t(j), r)[k];
                                                      }));
            }
    for (std::int32_t o = 0; o < c.y.d; ++o)
        for (std::int32_t i = 0; i < c.x.d; ++i)
            for (int k = 0; k < 3; ++k)
                out.At(i, o)[k] = BYTE(Apply(my, o, c.y.s, [&](std::int64_t j) { return lines.At(i, std::int32_t(j))[k]; }));
    return out;
}

Axis Whole(std::int32_t s, std::int32_t d) { return {s, d, false, 0, 0}; }
Axis Span(std::int32_t s, std::int32_t d, double a0, double a1) { return {s, d, true, a0, a1}; }

void ExpectModel(const Case& c) {
    const Image src = rsmptest::Smooth(c.x.s, c.y.s, std::uint32_t(c.x.s * 31 + c.y.d));
    Resampler* r = RsmpCreate(c.xKind, c.yKind);
    ASSERT_NE(r, nullptr);
    const int set = c.x.rect ? RsmpSetupRect(r, c.x.s, c.y.s, c.x.a0, c.y.a0, c.x.a1, c.y.a1, c.x.d, c.y.d, 3, 3,
                                             nullptr, nullptr, 0, nullptr)
                             : RsmpSetup(r, c.x.s, c.y.s, c.x.d, c.y.d, 3, 3, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(set, 0);
    const Image got = rsmptest::Run(r, src, c.x.d, c.y.d, 3);
    RsmpClose(r);
    RsmpFree(r);
    const Image want = ModelScale(c, src);
    for (std::int32_t y = 0; y < c.y.d; ++y)
        for (std::int32_t x = 0; x < c.x.d; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(int(got.At(x, y)[k]), int(want.At(x, y)[k]))
                    << "kinds " << c.xKind << "/" << c.yKind << ", " << c.x.s << "x" << c.y.s << " -> " << c.x.d << "x"
                    << c.y.d << (c.x.rect ? " (rectangle)" : "") << ", pixel " << x << "," << y << " channel " << k;
}

}  // namespace

TEST(ResamplerModel, FilteredKindsEqualTheModel) {
    // Shrinks of many ratios, rows shorter than the window (3 -> 1, 2 -> 1),
    // shrinking by one pixel, and rectangles reaching past either edge.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{37, 11}, {5, 4}, {3, 1}, {4, 2}, {2, 1},
                                                           {100, 7}, {64, 63}, {10, 3}, {25, 2}};
    for (std::int32_t kind = RsmpCubic; kind <= RsmpMitchell; ++kind) {
        if (kind == RsmpNearest) continue;
        for (std::size_t n = 0; n < std::size(sizes); ++n) {
            const auto [s, d] = sizes[n];
            const auto [t, e] = sizes[(n + 4) % std::size(sizes)];
            ExpectModel({kind, kind, Whole(s, d), Whole(t, e)});
        }
        ExpectModel({kind, kind, Span(25, 6, 0.3, 20.7), Span(19, 5, -3, 14)});
        ExpectModel({kind, kind, Span(25, 8, -3, 30), Span(12, 2, 6.5, 12.75)});
    }
}

TEST(ResamplerModel, InterpolatingKindsEqualTheModel) {
    // Growing both ways, equal sizes, a single output (sits on pixel 0), one
    // source pixel, and rectangles inside, around and past the picture.
    for (std::int32_t kind : {RsmpLinear, RsmpCubic}) {
        const Case cases[] = {
            {kind, kind, Whole(2, 5), Whole(3, 7)},    {kind, kind, Whole(4, 10), Whole(5, 13)},
            {kind, kind, Whole(7, 7), Whole(6, 17)},   {kind, kind, Whole(3, 19), Whole(9, 1)},
            {kind, kind, Whole(1, 4), Whole(1, 3)},    {kind, kind, Whole(13, 40), Whole(2, 2)},
            {kind, kind, Span(8, 20, 0.25, 7.9), Span(6, 9, -2, 7)},
            {kind, kind, Span(8, 17, -2, 10), Span(5, 1, 3.25, 4)},
            {kind, kind, Span(8, 9, 5, 7.5), Span(4, 11, 1.1, 3.3)},
        };
        for (const Case& c : cases) ExpectModel(c);
    }
    // A filtered x stage in front of an interpolating y stage and back.
    ExpectModel({RsmpHermite, RsmpCubic, Whole(30, 7), Whole(4, 11)});
    ExpectModel({RsmpLinear, RsmpLanczos3, Whole(5, 12), Whole(40, 9)});
}
