// Comparing two pictures row by row: a view that shows where and how much
// two rows differ, and a meter of their peak signal-to-noise ratio.
#pragma once

#include <cstdint>

#include "codec/jpg_result.h"

// Creation record of a DiffView. The processor words are accepted for the
// fast kernels; every kernel here is the portable one.
struct DiffViewParams {
    std::int32_t useFastKernels = 0;
    std::int32_t ssePresent = 0;
    std::int32_t amdPresent = 0;
    std::int32_t sourceBytesPerPixel = 3;
    std::int32_t outputBytesPerPixel = 3;
    std::int32_t mode = 0;  // 0 difference, 1 overlay
};

class DiffView {
public:
    // Chooses the row kernel: 1053 for a mode other than 0 and 1, 1054 for a
    // pair of layouts the mode does not support; 1035 otherwise.
    JpgResult Create(const DiffViewParams& params);
    // Runs the chosen kernel over `pixels` pixels; nothing without one.
    void DrawRow(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t pixels) const;

private:
    using Kernel = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t);
    Kernel kernel_ = nullptr;
    std::int32_t sourceBytes_ = 0;
};

// Byte difference over `count` bytes: 128 plus or minus the square of the
// difference, clamped to 0..255.
void DiffBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t count);

// The heat colour (blue, green, red) of a difference magnitude 0..255.
void DiffHeatColour(std::int32_t magnitude, std::uint8_t bgr[3]);

// Creation record of a PsnrMeter: the processor words of the fast sums,
// accepted; every sum here is the portable one.
struct PsnrMeterParams {
    std::int32_t useFastKernels = 0;
    std::int32_t ssePresent = 0;
    std::int32_t amdPresent = 0;
};

class PsnrMeter {
public:
    // Count and sum 0; 1035.
    JpgResult Create(const PsnrMeterParams& params);
    // kind 1: count single bytes; kind 3: count pixels of three bytes, weighted
    // 1, 6, 3 and divided by 10; any other kind only adds to the count.
    void Add(const std::uint8_t* a, const std::uint8_t* b, std::int32_t count, std::int32_t kind);
    // 0 when nothing was added, -1 for identical pictures, else
    // 20 log10(255 / sqrt(mean squared difference)).
    double Result() const;

private:
    double count_ = 0;
    double sum_ = 0;
};
