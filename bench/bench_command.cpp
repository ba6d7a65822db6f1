// Converting a full-HD frame into a 24-bit slot, as the command transitions
// do when they load a picture (CmdFrame on a 24-bit screen): each 32-to-24
// packer row by row, beside pixman's conversion of the same pixels to
// r8g8b8.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

#include "display/low/copy_kernels.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSlotStride = (kWidth * 3 + 3) & ~3;

struct Pictures {
    Pictures() : frame(std::size_t(kWidth) * kHeight), slot(std::size_t(kSlotStride) * kHeight / 4 + 1) {
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint32_t(i * 2654435761u);
    }
    std::vector<std::uint32_t> frame, slot;
};

void Packer(benchmark::State& state, PackFn pack) {
    Pictures p;
    const BYTE* source = reinterpret_cast<const BYTE*>(p.frame.data());
    BYTE* target = reinterpret_cast<BYTE*>(p.slot.data());
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const BYTE* row = source + std::size_t(y) * kWidth * 4;
            pack(target + std::size_t(y) * kSlotStride, row, y + 1 < kHeight ? row + kWidth * 4 : row, kWidth);
        }
        benchmark::DoNotOptimize(target);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK_CAPTURE(Packer, portable, KrnPack32To24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packer, mmx, KrnPack32To24Mmx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packer, amd, KrnPack32To24Amd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packer, amd_ext, KrnPack32To24AmdExt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Packer, sse, KrnPack32To24Sse)->Unit(benchmark::kMillisecond);

void PixmanPack(benchmark::State& state) {
    Pictures p;
    pixman_image_t* in = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, p.frame.data(), kWidth * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_r8g8b8, kWidth, kHeight, p.slot.data(), kSlotStride);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(p.slot.data());
    }
    pixman_image_unref(in);
    pixman_image_unref(out);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK(PixmanPack)->Unit(benchmark::kMillisecond);

}  // namespace
