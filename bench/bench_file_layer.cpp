// The file layer: memory streams written in small pieces, packed members read
// through FileOpen, and additions to a full file cache.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/alloc.h"
#include "platform/file_cache.h"
#include "platform/file_open.h"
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

// Additions to a cache already holding its most entries: each evicts the
// oldest, which must not cost more for a full cache than for a small one.
void BM_CacheAddWhenFull(benchmark::State& state) {
    while (CacheCount() > 0) CacheRemove(0);
    const std::int32_t held = std::int32_t(state.range(0));
    for (std::int32_t i = 0; i < held; ++i) CacheAdd("held.jpg", static_cast<std::uint8_t*>(PlatAlloc(1)), 1);
    for (auto _ : state) CacheAdd("added.jpg", static_cast<std::uint8_t*>(PlatAlloc(1)), 1);
    while (CacheCount() > 0) CacheRemove(0);
}
BENCHMARK(BM_CacheAddWhenFull)->Arg(100)->Arg(CacheMaxEntries - 1);

}  // namespace
