#include "codec/jpg_enc_layout.h"

#include "codec/jpg_enc_source.h"

namespace jpgenc {

namespace {

void SampleAddress(std::int32_t cls, const EncComponent& c, std::int32_t a, std::int32_t b, std::int32_t rows,
                   const EncodeGeometry& g, BlockDescriptor* d) {
    switch (cls) {
    case kSampleGrey:
        d->sampleOffset = 0;
        d->sampleStride = 8;
        d->sampleStep = 64;
        break;
    case kSample444:
        d->sampleOffset = 8 * c.index;
        d->sampleStride = 24;
        d->sampleStep = 192;
        break;
    case kSample422:
        d->sampleOffset = c.index == 0 ? 8 * a : (c.index == 1 ? 16 : 24);
        d->sampleStride = 32;
        d->sampleStep = 256;
        break;
    case kSample420:
        d->sampleOffset = c.index == 0 ? 8 * a + 192 * b : (c.index == 1 ? 16 : 40);
        d->sampleStride = c.index == 0 ? 24 : 48;
        d->sampleStep = 384;
        break;
    default:
        d->sampleOffset = 64 * (rows * c.blocksDown * a + b);
        d->sampleStride = 8;
        d->sampleStep = 64 * g.scanMcusPerMcu * c.blocksAcross * c.blocksDown;
        break;
    }
}

}  // namespace

void McuLayout::Build(const EncComponentList& frame, const ScanComponentList& scan, const EncodeGeometry& g,
                      std::vector<std::int32_t>* predictors) {
    rows_ = g.scanRowsPerBand;
    columns_ = g.scanColumnsPerMcu;
    predictors->assign(static_cast<std::size_t>(scan.Count()), 0);
    const std::int32_t cls = frame.Sampling();
    lists_.assign(static_cast<std::size_t>(rows_ * columns_), {});
    for (std::int32_t i = 0; i < rows_; ++i) {
        for (std::int32_t j = 0; j < columns_; ++j) {
            auto& list = lists_[Index(i, j)];
            for (std::int32_t s = 0; s < scan.Count(); ++s) {
                const EncComponent& c = scan.Item(s);
                for (std::int32_t y = 0; y < c.blocksDown; ++y) {
                    for (std::int32_t x = 0; x < c.blocksAcross; ++x) {
                        const std::int32_t a = x + j * c.blocksAcross;
                        const std::int32_t b = y + i * c.blocksDown;
                        BlockDescriptor d;
                        d.tableSet = c.tableSet;
                        d.dcPredictor = &(*predictors)[static_cast<std::size_t>(s)];
                        SampleAddress(cls, c, a, b, rows_, g, &d);
                        d.component = c.index;
                        d.coefOffset = 64 * (b * c.h + c.firstBlock + a);
                        d.coefStep = 64 * g.blocksPerMcu;
                        d.storedNumber = g.codedMcusPerRow * b * c.h + a;
                        d.storedStep = c.h;
                        list.push_back(d);
                    }
                }
            }
        }
    }
    First();
}

void McuLayout::BindSamples(SampleSource* source) {
    if (source) ForEach([source](BlockDescriptor& d) { d.sampleCursor = source->Buffers(d.component) + d.sampleOffset; });
    First();
}

void McuLayout::BindCoefficients(CoefficientStore* store) {
    if (store) ForEach([store](BlockDescriptor& d) { d.coefCursor = store->Start() + d.coefOffset; });
    First();
}

void McuLayout::BindStored(const JpgStoredBlockTable* planes) {
    if (planes) ForEach([planes](BlockDescriptor& d) { d.storedCursor = planes[d.component] + d.storedNumber; });
    First();
}

}  // namespace jpgenc
