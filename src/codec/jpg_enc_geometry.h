// Frame components, scan components and the picture and scan geometry of the
// encoder, and the sampling classes that choose the sample source.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/jpg_enc.h"

namespace jpgenc {

class ByteSink;
struct TableSet;

struct EncComponent {
    TableSet* tableSet = nullptr;  // set per scan
    std::int32_t id = 0;           // 1..4
    std::int32_t index = 0;        // 0..3
    std::int32_t firstBlock = 0;   // blocks of the earlier components in one MCU
    std::int32_t h = 1;
    std::int32_t v = 1;
    std::int32_t blocksAcross = 1;  // in the current scan's MCU
    std::int32_t blocksDown = 1;
    std::int32_t quantSlot = 0;
    std::int32_t dcTable = 0;
    std::int32_t acTable = 0;
};

// Sampling classes: 0 grey planes, 1 YCbCr planes, 2 four components (planes),
// 3 grey 1x1, 4 YCbCr 4:4:4, 5 YCbCr 4:2:2, 6 YCbCr 4:2:0.
enum SamplingClass : std::int32_t {
    kSampleGreyPlanes = 0,
    kSampleYccPlanes = 1,
    kSampleFourPlanes = 2,
    kSampleGrey = 3,
    kSample444 = 4,
    kSample422 = 5,
    kSample420 = 6,
};

class EncComponentList {
public:
    // 1036 for an unknown colour model.
    void Build(std::int32_t colourModel, const std::int32_t h[4], const std::int32_t v[4]);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    EncComponent& Item(std::int32_t i) { return items_[static_cast<std::size_t>(i)]; }
    const EncComponent& Item(std::int32_t i) const { return items_[static_cast<std::size_t>(i)]; }
    std::int32_t BlocksPerMcu() const;
    void MaxSampling(std::int32_t* h, std::int32_t* v) const;
    // 0 for one component, 1 for three, 2 for four.
    std::int32_t ModelClass() const;
    std::int32_t Sampling() const;
    void WriteFrameComponents(ByteSink& sink) const;
    void SetSlot(std::int32_t component, std::int32_t slot) { Item(component).quantSlot = slot; }

private:
    std::vector<EncComponent> items_;
};

struct ScanSpec;

class ScanComponentList {
public:
    // The scan's components in their order, with their blocks across and down.
    void Build(EncComponentList& frame, const ScanSpec& spec);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    EncComponent& Item(std::int32_t i) const { return *items_[static_cast<std::size_t>(i)]; }
    std::int32_t ScanBlocksPerMcu() const;
    void MaxSampling(std::int32_t* h, std::int32_t* v) const;
    void MaxBlocks(std::int32_t* across, std::int32_t* down) const;
    void WriteScanComponents(ByteSink& sink) const;

private:
    std::vector<EncComponent*> items_;
};

struct EncodeGeometry {
    std::int32_t codedWidth = 0, codedHeight = 0;
    std::int32_t codedMcusPerRow = 0, codedMcuRows = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t maxH = 1, maxV = 1;
    std::int32_t mcuWidth = 8, mcuHeight = 8;
    std::int32_t mcusPerRow = 0, mcuRows = 0;
    std::int32_t rowBytes = 0;
    std::int32_t paddedWidth = 0, paddedHeight = 0;
    std::int32_t paddedRowBytes = 0;
    std::int32_t blocksPerMcu = 0;
    // Per scan, rewritten by each scan as it is created.
    std::int32_t scanRowsPerBand = 1;
    std::int32_t scanColumnsPerMcu = 1;
    std::int32_t scanMcuRows = 0;
    std::int32_t scanMcusPerRow = 0;
    std::int32_t scanMcuWidth = 8;
    std::int32_t scanMcuHeight = 8;
    std::int32_t scanMcusPerMcu = 1;
    std::int32_t scanBlocksPerMcu = 1;

    void ComputePicture(std::int32_t width, std::int32_t height, std::int32_t outputWidth,
                        std::int32_t outputHeight, const EncComponentList& components);
    void ComputeScan(const ScanComponentList& scan);
};

}  // namespace jpgenc
