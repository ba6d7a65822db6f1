// Where the blocks of every scan MCU lie: for each position a scan MCU can
// take inside one picture MCU, a list of block descriptors with cursors into
// the band's samples, the coefficient store or the caller's stored blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/jpg_enc.h"
#include "codec/jpg_enc_geometry.h"

namespace jpgenc {

struct TableSet;
class SampleSource;
class CoefficientStore;

struct BlockDescriptor {
    TableSet* tableSet = nullptr;
    std::int32_t* dcPredictor = nullptr;
    std::int32_t sampleOffset = 0;
    std::int32_t sampleStride = 8;
    std::int32_t sampleStep = 64;
    const std::uint8_t* sampleCursor = nullptr;
    std::int32_t component = 0;
    std::int32_t coefOffset = 0;  // in coefficients
    std::int32_t coefStep = 64;
    std::int16_t* coefCursor = nullptr;
    JpgStoredBlockTable storedCursor = nullptr;
    std::int32_t storedNumber = 0;
    std::int32_t storedStep = 1;
};

class McuLayout {
public:
    // predictors: one per scan component, in scan order.
    void Build(const EncComponentList& frame, const ScanComponentList& scan, const EncodeGeometry& g,
               std::vector<std::int32_t>* predictors);
    void BindSamples(SampleSource* source);
    void BindCoefficients(CoefficientStore* store);
    void BindStored(const JpgStoredBlockTable* planes);

    void First() { Select(0); }
    void NextRow() { Select(row_ + 1 == rows_ ? 0 : row_ + 1); }
    std::vector<BlockDescriptor>& Current() { return lists_[Index(row_, column_)]; }
    // The next list of the current row, wrapping to its first.
    void Advance() { column_ = column_ + 1 == columns_ ? 0 : column_ + 1; }

private:
    std::size_t Index(std::int32_t r, std::int32_t c) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c);
    }
    void Select(std::int32_t row) {
        row_ = row;
        column_ = 0;
    }
    template <class Fn>
    void ForEach(Fn&& fn) {
        for (auto& list : lists_)
            for (auto& d : list) fn(d);
    }

    std::vector<std::vector<BlockDescriptor>> lists_;  // rows_ x columns_
    std::int32_t rows_ = 1, columns_ = 1;
    std::int32_t row_ = 0, column_ = 0;
};

}  // namespace jpgenc
