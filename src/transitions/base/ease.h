// Easing tables: for n positions, n + 1 eased positions in 0 to n, so that a
// motion starts slowly, speeds up and slows down again.
#pragma once

#include <cstdint>

using EaseCurve = double (*)(double t);

double EaseCubic(double t);   // t^3
double EaseSquare(double t);  // t^2

// The S-shaped table: the curve over the first half, mirrored over the
// second. Null when memory runs out; free with EaseFree.
std::int32_t* EaseBuild(std::int32_t n, EaseCurve curve);
// The one-sided table: the curve over the whole range.
std::int32_t* EaseBuildIn(std::int32_t n, EaseCurve curve);
// The S-shaped table of n + 1 entries with values in 0 to range.
std::int32_t* EaseBuildScaled(std::int32_t n, std::int32_t range, EaseCurve curve);
// A power-law start and end joined by a straight middle: a is the fraction
// of the time spent at constant speed, b that speed relative to the
// average; the middle meets both ends with its own slope.
std::int32_t* EasePower(std::int32_t n, double a, double b);
void EaseFree(std::int32_t* table);
