// Sample sources (one band of pixel rows to component samples in block
// layout) and the coefficient store of progressive encoding. Both hold one
// MCU row; since picture sizes are limited to 16 bits, an MCU row always
// fits one allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_buffer.h"
#include "codec/jpg_enc_convert.h"
#include "codec/jpg_enc_geometry.h"

namespace jpgenc {

class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Start of the samples of a component's first MCU.
    virtual std::uint8_t* Buffers(std::int32_t component) = 0;
    // Takes the next band: n rows (the MCU height, or fewer in the last band);
    // rows below them and columns right of the picture repeat the last ones.
    virtual void FeedRows(std::int32_t n, const std::uint8_t* const* rows) = 0;
};

// Sampling classes 3 to 6 get a strip source (its converter SIMD when
// useMmx is 1), 0 to 2 a plane source; 1027 when no converter exists for
// the sampling.
std::unique_ptr<SampleSource> CreateSource(const EncComponentList& components, const EncodeGeometry& geometry,
                                           std::int32_t useMmx);

class CoefficientStore {
public:
    void Reserve(const EncodeGeometry& geometry);
    std::int16_t* Start() { return coefficients_.data(); }

private:
    JpgBuffer<std::int16_t> coefficients_;
};

// The row table of a band padded to `mcuHeight` entries by repeating the last row.
void PadRowTable(std::int32_t n, const std::uint8_t* const* rows, std::int32_t mcuHeight,
                 std::vector<const std::uint8_t*>* out);

}  // namespace jpgenc
