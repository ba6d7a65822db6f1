// The in-process figure of libjpeg-turbo's own benchmark, tjbench (package
// libjpeg-turbo-progs): it times its compression or decompression loop inside
// one process, without the process start and file reading and writing that
// the whole-process djpeg and cjpeg figures include.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

// Megapixels per second of the figure `columnFromEnd` places from the end of
// the last line tjbench prints with `args` (1: decompression, 3: compression);
// -1 when tjbench is missing or prints no such figure.
inline double TjbenchMegapixels(const std::vector<std::string>& args, int columnFromEnd) {
    if (!support::HaveTool("tjbench")) return -1;
    std::vector<std::string> argv{"tjbench"};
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
