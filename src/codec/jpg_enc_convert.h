// Input colour converters (pixel rows to component samples in the block
// layout of one MCU row) and the block samplers of the plane source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace jpgenc {

// Q15 colour conversion of one blue, green, red pixel.
struct YccSums {
    std::int32_t y, cb, cr;  // Q15 sums; Y needs >> 15, chroma >> 15 per pixel averaged
};
YccSums PixelSums(const std::uint8_t* bgr);
inline std::uint8_t YOf(const YccSums& s) { return static_cast<std::uint8_t>(s.y >> 15); }

class InputConverter {
public:
    virtual ~InputConverter() = default;
    // Converts `pixels` pixels of each of `rows` rows (the MCU height) into the
    // strip starting at `dest`; the last MCU is completed with copies of the
    // last samples.
    virtual void Convert(std::int32_t rows, std::int32_t pixels, std::uint8_t* dest,
                         const std::uint8_t* const* src) = 0;
};

// Sampling classes 3 to 6; 1027 for any other. With useMmx 1 the YCbCr
// classes convert whole MCUs with the SIMD kernels below (the same samples).
std::unique_ptr<InputConverter> CreateConverter(std::int32_t useMmx, std::int32_t samplingClass);

// SIMD kernels: `mcus` whole MCUs of one row (4:4:4, 8 pixels; 4:2:2, 16) or
// of a pair of rows (4:2:0) into the MCU line at `line`, MCU after MCU.
// Each reads 4 bytes beyond its last pixel.
void ConvertMcus444Mmx(const std::uint8_t* bgr, std::int32_t mcus, std::uint8_t* line);
void ConvertMcus422Mmx(const std::uint8_t* bgr, std::int32_t mcus, std::uint8_t* line);
void ConvertMcus420Mmx(const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t mcus, std::uint8_t* line);

// Blue, green, red rows to interleaved Y, Cb, Cr samples, no subsampling.
void ConvertRowInterleaved(const std::uint8_t* src, std::int32_t pixels, std::uint8_t* dest);

// Keeps every h-th sample of every v-th row: output row i starts at
// base + rowOffsets[i * v]; `samples` samples (pixelStride apart, times h)
// go to dest[i] in groups of 8, blockStride bytes apart.
void SampleBlocks(std::int32_t h, std::int32_t v, const std::uint8_t* const* srcRows, std::size_t base,
                  std::uint8_t* const* destRows, std::int32_t rows, std::int32_t samples,
                  std::int32_t pixelStride, std::int32_t blockStride);

}  // namespace jpgenc
