// The page roll's kernels over a full-HD picture into a 32-bit slot, as a
// final step renders it: the row kernels (vertical rolls) and the column
// kernels gathering through a pair table (horizontal rolls), each darkening
// every pixel; beside pixman darkening the same pixels by a solid mask.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

#include "transitions/command/roll_kernels.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::int32_t kShade = 200;

struct Pictures {
    Pictures() : frame(std::size_t(kWidth) * kHeight), slot(std::size_t(kWidth) * kHeight), pairs(kWidth) {
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint32_t(i * 2654435761u);
        // Every column from a place of its own, as across a roll.
        for (int x = 0; x < kWidth; ++x) pairs[std::size_t(x)] = {4 * ((x * 7) % kWidth), kShade | (kShade << 16)};
        params.count = kWidth;
        params.shade = kShade;
        params.bitsPerPixel = 32;
        params.pairs = pairs.data();
        params.sourcePitch = kWidth * 4;
    }
    std::vector<std::uint32_t> frame, slot;
    std::vector<RollPair> pairs;
    RollKernelParams params;
};

void RollKernel(benchmark::State& state, RollKernelFn kernel) {
    Pictures p;
    const BYTE* source = reinterpret_cast<const BYTE*>(p.frame.data());
    BYTE* target = reinterpret_cast<BYTE*>(p.slot.data());
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(target + std::size_t(y) * kWidth * 4, source + std::size_t(y) * kWidth * 4, &p.params);
        benchmark::DoNotOptimize(target);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK_CAPTURE(RollKernel, row_mmx, KrnRollRowMmx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RollKernel, row_amd, KrnRollRowAmd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RollKernel, row_sse, KrnRollRowSse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RollKernel, gather_mmx, KrnRollGatherMmx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RollKernel, gather_amd, KrnRollGatherAmd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RollKernel, gather_sse, KrnRollGatherSse)->Unit(benchmark::kMillisecond);

// The same darkening by pixman: the picture through a solid mask of alpha
// 200 / 256 onto the slot.
void PixmanDarken(benchmark::State& state) {
    Pictures p;
    pixman_image_t* in = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, p.frame.data(), kWidth * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, p.slot.data(), kWidth * 4);
    const pixman_color_t shade{0, 0, 0, std::uint16_t(kShade * 256)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&shade);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, in, mask, out, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(p.slot.data());
    }
    for (pixman_image_t* image : {in, out, mask}) pixman_image_unref(image);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK(PixmanDarken)->Unit(benchmark::kMillisecond);

}  // namespace
