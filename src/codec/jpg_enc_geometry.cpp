#include "codec/jpg_enc_geometry.h"

#include <algorithm>

#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_script.h"
#include "codec/jpg_enc_sink.h"

namespace jpgenc {

namespace {

std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return (a + b - 1) / b; }

}  // namespace

void EncComponentList::Build(std::int32_t colourModel, const std::int32_t h[4], const std::int32_t v[4]) {
    std::int32_t count = 0;
    switch (colourModel) {
    case JpgEncGrey: count = 1; break;
    case JpgEncYcbcr: count = 3; break;
    case JpgEncCmyk:
    case JpgEncYcck: count = 4; break;
    default: JpgRaise(JpgCode::BadColourModel);
    }
    items_.assign(static_cast<std::size_t>(count), EncComponent{});
    std::int32_t first = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        EncComponent& c = items_[static_cast<std::size_t>(i)];
        const bool chroma = i == 1 || i == 2;
        c.id = i + 1;
        c.index = i;
        c.h = h[i];
        c.v = v[i];
        c.firstBlock = first;
        c.quantSlot = chroma ? 1 : 0;
        c.dcTable = chroma ? 1 : 0;
        c.acTable = chroma ? 1 : 0;
        first += c.h * c.v;
    }
}

std::int32_t EncComponentList::BlocksPerMcu() const {
    std::int32_t n = 0;
    for (const auto& c : items_) n += c.h * c.v;
    return n;
}

void EncComponentList::MaxSampling(std::int32_t* h, std::int32_t* v) const {
    *h = 1;
    *v = 1;
    for (const auto& c : items_) {
        *h = std::max(*h, c.h);
        *v = std::max(*v, c.v);
    }
}

std::int32_t EncComponentList::ModelClass() const {
    switch (Count()) {
    case 1: return 0;
    case 3: return 1;
    case 4: return 2;
    default: JpgRaise(JpgCode::BadComponentCount);
    }
}

std::int32_t EncComponentList::Sampling() const {
    const auto is = [this](std::int32_t i, std::int32_t h, std::int32_t v) {
        return Item(i).h == h && Item(i).v == v;
    };
    switch (Count()) {
    case 4: return kSampleFourPlanes;
    case 3:
        if (!is(1, 1, 1) || !is(2, 1, 1)) return kSampleYccPlanes;
        if (is(0, 1, 1)) return kSample444;
        if (is(0, 2, 1)) return kSample422;
        if (is(0, 2, 2)) return kSample420;
        return kSampleYccPlanes;
    case 1: return is(0, 1, 1) ? kSampleGrey : kSampleGreyPlanes;
    default: JpgRaise(JpgCode::BadComponentCount);
    }
}

void EncComponentList::WriteFrameComponents(ByteSink& sink) const {
    sink.PutByte(Count());
    for (const auto& c : items_) {
        sink.PutByte(c.id);
        sink.PutByte(c.h * 16 + c.v);
        sink.PutByte(c.quantSlot);
    }
}

void ScanComponentList::Build(EncComponentList& frame, const ScanSpec& spec) {
    items_.clear();
    for (std::int32_t index : spec.components) {
        if (index < 0 || index >= frame.Count()) JpgRaise(JpgCode::OutOfRange);
        items_.push_back(&frame.Item(index));
    }
    const bool single = items_.size() == 1;
    for (EncComponent* c : items_) {
        c->blocksAcross = single ? 1 : c->h;
        c->blocksDown = single ? 1 : c->v;
    }
}

std::int32_t ScanComponentList::ScanBlocksPerMcu() const {
    std::int32_t n = 0;
    for (const EncComponent* c : items_) n += c->blocksAcross * c->blocksDown;
    return n;
}

void ScanComponentList::MaxSampling(std::int32_t* h, std::int32_t* v) const {
    *h = 1;
    *v = 1;
    for (const EncComponent* c : items_) {
        *h = std::max(*h, c->h);
        *v = std::max(*v, c->v);
    }
}

void ScanComponentList::MaxBlocks(std::int32_t* across, std::int32_t* down) const {
    *across = 1;
    *down = 1;
    for (const EncComponent* c : items_) {
        *across = std::max(*across, c->blocksAcross);
        *down = std::max(*down, c->blocksDown);
    }
}

void ScanComponentList::WriteScanComponents(ByteSink& sink) const {
    sink.PutByte(Count());
    for (const EncComponent* c : items_) {
        sink.PutByte(c->id);
        sink.PutByte(c->dcTable * 16 + c->acTable);
    }
}

void EncodeGeometry::ComputePicture(std::int32_t w, std::int32_t h, std::int32_t outW, std::int32_t outH,
                                    const EncComponentList& components) {
    width = w;
    height = h;
    components.MaxSampling(&maxH, &maxV);
    mcuWidth = 8 * maxH;
    mcuHeight = 8 * maxV;
    codedWidth = outW > 0 && outH > 0 ? outW : w;
    codedHeight = outW > 0 && outH > 0 ? outH : h;
    codedMcusPerRow = CeilDiv(codedWidth, mcuWidth);
    codedMcuRows = CeilDiv(codedHeight, mcuHeight);
    mcusPerRow = CeilDiv(width, mcuWidth);
    mcuRows = CeilDiv(height, mcuHeight);
    rowBytes = components.Count() * width;
    paddedWidth = mcusPerRow * mcuWidth;
    paddedHeight = mcuRows * mcuHeight;
    paddedRowBytes = components.Count() * paddedWidth;
    blocksPerMcu = components.BlocksPerMcu();
}

void EncodeGeometry::ComputeScan(const ScanComponentList& scan) {
    std::int32_t h = 1, v = 1, across = 1, down = 1;
    scan.MaxSampling(&h, &v);
    scan.MaxBlocks(&across, &down);
    scanRowsPerBand = v / down;
    scanColumnsPerMcu = h / across;
    scanMcuWidth = mcuWidth / scanColumnsPerMcu;
    scanMcuHeight = mcuHeight / scanRowsPerBand;
    scanMcuRows = CeilDiv(height, scanMcuHeight);
    scanMcusPerRow = CeilDiv(width, scanMcuWidth);
    scanMcusPerMcu = scanRowsPerBand * scanColumnsPerMcu;
    scanBlocksPerMcu = scan.ScanBlocksPerMcu();
}

}  // namespace jpgenc
