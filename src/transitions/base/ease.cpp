#include "transitions/base/ease.h"

#include <algorithm>
#include <cmath>

#include "platform/alloc.h"

double EaseCubic(double t) { return t * t * t; }
double EaseSquare(double t) { return t * t; }

namespace {

// floor(x + 0.5) as a 32-bit integer; a value without one (not a number,
// or beyond the range, as a power table of extreme arguments gives) is 0
// or the nearest end.
std::int32_t Round(double x) {
    const double r = std::floor(x + 0.5);
    if (std::isnan(r)) return 0;
    return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The curve at i / divisor; a divisor of 0 makes the one-entry segment
// whose value the tables define as 0 (0 / 0 has no value).
bool CurveAt(EaseCurve curve, std::int32_t i, std::int32_t divisor, double* value) {
    if (divisor == 0) return false;
    *value = curve(static_cast<double>(i) / divisor);
    return true;
}

std::int32_t* NewTable(std::int32_t n) {
    if (n < 0) return nullptr;
    return static_cast<std::int32_t*>(PlatAlloc(sizeof(std::int32_t) * (static_cast<std::size_t>(n) + 1)));
}

// The last entry is the range, and every entry lies in 0 to range.
void Finish(std::int32_t* table, std::int32_t n, std::int32_t range) {
    table[n] = range;
    for (std::int32_t i = 0; i <= n; ++i) table[i] = std::clamp(table[i], 0, std::max(range, 0));
}

}  // namespace

std::int32_t* EaseBuild(std::int32_t n, EaseCurve curve) { return EaseBuildScaled(n, n, curve); }

std::int32_t* EaseBuildScaled(std::int32_t n, std::int32_t range, EaseCurve curve) {
    std::int32_t* table = NewTable(n);
    if (!table) return nullptr;
    const std::int32_t half = n / 2;
    const std::int32_t rest = n - half;
    const double f0 = curve(0.0);
    const double k = (range * 0.5) / (curve(1.0) - f0);
    for (std::int32_t i = 0; i < half; ++i) {
        double f;
        table[i] = CurveAt(curve, i, half - 1, &f) ? Round(k * f - f0) : 0;
    }
    for (std::int32_t m = 0; m < rest; ++m) {
        table[half + m] = Round(range - k * curve(static_cast<double>(rest - 1 - m) / rest) - f0);
    }
    Finish(table, n, range);
    return table;
}

std::int32_t* EaseBuildIn(std::int32_t n, EaseCurve curve) {
    std::int32_t* table = NewTable(n);
    if (!table) return nullptr;
    const double f0 = curve(0.0);
    const double k = n / (curve(1.0) - f0);
    for (std::int32_t i = 0; i < n; ++i) {
        double f;
        table[i] = CurveAt(curve, i, n - 1, &f) ? Round(k * f - f0) : 0;
    }
    Finish(table, n, n);
    return table;
}

std::int32_t* EasePower(std::int32_t n, double a, double b) {
    std::int32_t* table = NewTable(n);
    if (!table) return nullptr;
    const double d = (1 - a) * 0.5, e = (1 - a * b) * 0.5;
    const double q = d * b / e, size = n, s = size * e / std::pow(d, q);
    const std::int32_t m = std::clamp(Round(std::trunc(size * d)), 0, n / 2);
    for (std::int32_t i = 0; i < m; ++i) {
        const std::int32_t v = Round(s * std::pow(i / size, q));
        table[i] = v;
        table[n - i] = n - v;
    }
    // The straight middle, entries m to n - m; with none between the ends
    // (n = 2m) its one entry is the start of the line.
    const std::int32_t span = n - 2 * m;
    for (std::int32_t j = 0; j <= span; ++j) {
        table[m + j] = Round(size * (e + (span > 0 ? a * b * j / span : 0.0)));
    }
    return table;
}

void EaseFree(std::int32_t* table) { PlatFree(table); }
