// A benchmark of the test helpers' byte comparison, so the benchmark binary has a
// baseline figure even before the modules add their own.
#include <benchmark/benchmark.h>

#include "support/support.h"

static void BM_CompareFilesOneMiB(benchmark::State& state) {
    support::TempDir dir;
    std::vector<std::uint8_t> bytes(1 << 20, 0x5A);
    support::WriteFileBytes(dir / "a", bytes);
    support::WriteFileBytes(dir / "b", bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(support::CompareFiles(dir / "a", dir / "b"));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(BM_CompareFilesOneMiB);
