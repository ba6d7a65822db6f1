// The in-process figure of libjpeg-turbo's own benchmark, tjbench (package
// libjpeg-turbo-progs): it times its compression or decompression loop inside
// one process, without the process start and file reading and writing that
// the whole-process djpeg and cjpeg figures include.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/support.h"

// Megapixels per second of the figure `columnFromEnd` places from the end of
// the last line tjbench prints with `args` (1: decompression, 3: compression);
// -1 when tjbench is missing or prints no such figure. `optimised` has the
// library build optimal Huffman tables (its TJ_OPTIMIZE variable).
inline double TjbenchMegapixels(const std::vector<std::string>& args, int columnFromEnd, bool optimised = false) {
    if (!support::HaveTool("tjbench")) return -1;
    std::vector<std::string> argv{"tjbench"};
    if (optimised) argv = {"env", "TJ_OPTIMIZE=1", "tjbench"};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const char* option : {"-benchtime", "1", "-warmup", "0", "-quiet", "-nowrite"}) argv.push_back(option);
    const support::ToolRun run = support::RunTool(argv);
    if (run.exitCode != 0) return -1;
    std::istringstream lines(run.out);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t") != std::string::npos) last = line;
    }
    std::istringstream words(last);
    std::vector<std::string> columns;
    for (std::string w; words >> w;) columns.push_back(w);
    if (int(columns.size()) < columnFromEnd) return -1;
    try {
        return std::stod(columns[columns.size() - std::size_t(columnFromEnd)]);
    } catch (const std::exception&) {
        return -1;
    }
}

// Our time of each benchmarked case, in milliseconds, kept for the goal line
// of the reference's benchmark of the same case, which runs after it.
using BenchCase = std::tuple<int, int, int, int>;  // width, height, quality, colour
inline std::map<BenchCase, double>& OurMilliseconds() {
    static std::map<BenchCase, double> times;
    return times;
}

// The goal counters beside a reference figure: ours and the reference's
// time, and 1 when ours is at or below it.
inline void ReportGoal(benchmark::State& state, const BenchCase& c, double referenceMegapixels, const char* name) {
    const double megapixels = std::get<0>(c) * double(std::get<1>(c)) * 1e-6;
    const double reference = 1000 * megapixels / referenceMegapixels;
    state.counters[std::string(name) + " ms"] = reference;
    const auto ours = OurMilliseconds().find(c);
    if (ours == OurMilliseconds().end()) return;
    state.counters["ours ms"] = ours->second;
    state.counters[std::string("goal met vs ") + name] = ours->second <= reference ? 1 : 0;
}
