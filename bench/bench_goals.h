// Goals printed beside their figures: a time of ours, the reference's time
// from the same run, their ratio and whether the ratio meets the goal.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace bench {

// Mean milliseconds of `repeats` runs of fn.
template <class Fn>
double TimeMs(int repeats, Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeats;
}

// Counters ours and the reference (in ms) and ours / reference; returns the
// goal (ours / reference at most maxRatio) with whether it is met, for the label.
inline std::string ReportGoal(benchmark::State& state, const char* oursName, double ours, const char* refName, double ref,
                       double maxRatio, const std::string& goal) {
    state.counters[oursName] = ours;
    state.counters[refName] = ref;
    const double ratio = ref > 0 ? ours / ref : 0;
    state.counters["ratio"] = ratio;
    return goal + ((ref > 0 && ratio <= maxRatio) ? ": met" : ": missed");
}

// " met" or " missed" after a goal's text.
inline std::string Met(const std::string& goal, bool met) { return goal + (met ? ": met" : ": missed"); }

}  // namespace bench
