// The file layer: memory streams written in small pieces, and packed members
// read through FileOpen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "support/support.h"

namespace {

// Many small appends: the block grows geometrically, so this stays linear.
void BM_MemStreamSmallWrites(benchmark::State& state) {
    const int pieces = int(state.range(0));
    const char piece[16] = "0123456789abcde";
    for (auto _ : state) {
        FileStream* s = FileNewMemStream();
        for (int i = 0; i < pieces; ++i) StreamWrite(s, piece, 16);
        benchmark::DoNotOptimize(s->data);
        StreamClose(s);
    }
    state.SetBytesProcessed(state.iterations() * pieces * 16);
}
BENCHMARK(BM_MemStreamSmallWrites)->Arg(1000)->Arg(100000);

// One packed member of the given size read whole into memory and drained.
void BM_PackedMemberOpen(benchmark::State& state) {
    support::TempDir dir;
    const std::size_t size = std::size_t(state.range(0));
    std::vector<char> data(size + 64, 'x');
    std::ofstream(dir / "show.dat", std::ios::binary).write(data.data(), std::streamsize(data.size()));
    // One index entry, field by field: name, flags, size, offset.
    std::vector<char> entry(269, 0);
    std::memcpy(entry.data(), "member.bin", 10);
    for (int i = 0; i < 4; ++i) entry[std::size_t(261 + i)] = char(size >> (8 * i));
    entry[265] = 64;
    std::ofstream(dir / "ix", std::ios::binary).write(entry.data(), 269);
    SetProgramFolder(dir.prefix().c_str());
    SetDataFilePath((dir.prefix() + "show.dat").c_str());
    PackLoadIndex();
    std::vector<char> buffer(size);
    for (auto _ : state) {
        FileStream* s = FileOpen("member.bin", FileReadFlags);
        benchmark::DoNotOptimize(StreamRead(s, buffer.data(), std::int32_t(size)));
        StreamClose(s);
    }
    PackClearIndex();
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(BM_PackedMemberOpen)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace
