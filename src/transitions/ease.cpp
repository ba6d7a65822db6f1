#include "transitions/ease.h"

#include <cmath>

#include "platform/alloc.h"

double EaseCubic(double t) { return t * t * t; }
double EaseSquare(double t) { return t * t; }

namespace {

std::int32_t Round(double x) { return static_cast<std::int32_t>(std::floor(x + 0.5)); }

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

void Finish(std::int32_t* table, std::int32_t n) {
    table[n] = n;
    for (std::int32_t i = 0; i <= n; ++i) {
        if (table[i] < 0) table[i] = 0;
        if (table[i] > n) table[i] = n;
    }
}

}  // namespace

std::int32_t* EaseBuild(std::int32_t n, EaseCurve curve) {
    std::int32_t* table = NewTable(n);
    if (!table) return nullptr;
    const std::int32_t half = n / 2;
    const std::int32_t rest = n - half;
    const double f0 = curve(0.0);
    const double k = (n * 0.5) / (curve(1.0) - f0);
    for (std::int32_t i = 0; i < half; ++i) {
        double f;
        table[i] = CurveAt(curve, i, half - 1, &f) ? Round(k * f - f0) : 0;
    }
    for (std::int32_t m = 0; m < rest; ++m) {
        table[half + m] = Round(n - k * curve(static_cast<double>(rest - 1 - m) / rest) - f0);
    }
    Finish(table, n);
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
    Finish(table, n);
    return table;
}

void EaseFree(std::int32_t* table) { PlatFree(table); }
