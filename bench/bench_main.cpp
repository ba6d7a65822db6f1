// The main of the benchmarks: the host starts as a program's would.
#include <benchmark/benchmark.h>

#include "host/start.h"

int main(int argc, char** argv) {
    host::StartHost();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
