#include "codec/jpg_enc_source.h"

#include <cstring>

#include "codec/jpg_enc_common.h"

namespace jpgenc {

namespace {

class StripSource final : public SampleSource {
public:
    StripSource(const EncComponentList& components, const EncodeGeometry& g, std::int32_t useMmx)
        : converter_(CreateConverter(useMmx, components.Sampling())), width_(g.width), mcuHeight_(g.mcuHeight) {
        strip_.assign(static_cast<std::size_t>(g.mcusPerRow) * static_cast<std::size_t>(g.blocksPerMcu) * 64, 0);
    }
    std::uint8_t* Buffers(std::int32_t) override { return strip_.data(); }
    void FeedRows(std::int32_t n, const std::uint8_t* const* rows) override {
        PadRowTable(n, rows, mcuHeight_, &table_);
        converter_->Convert(mcuHeight_, width_, strip_.data(), table_.data());
    }

private:
    std::unique_ptr<InputConverter> converter_;
    std::int32_t width_;
    std::int32_t mcuHeight_;
    std::vector<std::uint8_t> strip_;
    std::vector<const std::uint8_t*> table_;
};

class PlaneSource final : public SampleSource {
public:
    PlaneSource(const EncComponentList& components, const EncodeGeometry& g) : g_(g) {
        if (components.ModelClass() != 1) JpgRaise(JpgCode::NoInputConverter);
        rowBuffers_.assign(static_cast<std::size_t>(g.mcuHeight),
                           std::vector<std::uint8_t>(static_cast<std::size_t>(g.paddedRowBytes)));
        for (std::int32_t i = 0; i < components.Count(); ++i) {
            const EncComponent& c = components.Item(i);
            Plane p;
            p.rowsPerMcu = 8 * c.v;
            p.paddedWidth = 8 * c.h * g.mcusPerRow;
            p.hStep = g.maxH / c.h;
            p.vStep = g.maxV / c.v;
            p.samples.assign(static_cast<std::size_t>(p.paddedWidth) * static_cast<std::size_t>(p.rowsPerMcu), 0);
            planes_.push_back(std::move(p));
        }
    }
    std::uint8_t* Buffers(std::int32_t component) override {
        return planes_[static_cast<std::size_t>(component)].samples.data();
    }
    void FeedRows(std::int32_t n, const std::uint8_t* const* rows) override {
        for (std::int32_t r = 0; r < g_.mcuHeight; ++r) {
            std::uint8_t* out = rowBuffers_[static_cast<std::size_t>(r)].data();
            if (r < n) {
                ConvertRowInterleaved(rows[r], g_.width, out);
                for (std::int32_t x = g_.width; x < g_.paddedWidth; ++x) std::memcpy(out + 3 * x, out + 3 * (g_.width - 1), 3);
            } else {
                std::memcpy(out, rowBuffers_[static_cast<std::size_t>(n - 1)].data(), static_cast<std::size_t>(g_.paddedRowBytes));
            }
        }
        std::vector<const std::uint8_t*> src;
        for (const auto& b : rowBuffers_) src.push_back(b.data());
        for (std::size_t i = 0; i < planes_.size(); ++i) {
            Plane& p = planes_[i];
            std::vector<std::uint8_t*> dest;
            for (std::int32_t r = 0; r < p.rowsPerMcu; ++r) dest.push_back(p.samples.data() + 8 * r);
            SampleBlocks(p.hStep, p.vStep, src.data(), i, dest.data(), p.rowsPerMcu, p.paddedWidth, 3,
                         8 * p.rowsPerMcu);
        }
    }

private:
    struct Plane {
        std::int32_t rowsPerMcu = 8;
        std::int32_t paddedWidth = 0;
        std::int32_t hStep = 1, vStep = 1;
        std::vector<std::uint8_t> samples;  // columns 8 samples wide, rowsPerMcu tall
    };
    EncodeGeometry g_;
    std::vector<std::vector<std::uint8_t>> rowBuffers_;
    std::vector<Plane> planes_;
};

}  // namespace

void PadRowTable(std::int32_t n, const std::uint8_t* const* rows, std::int32_t mcuHeight,
                 std::vector<const std::uint8_t*>* out) {
    out->assign(static_cast<std::size_t>(mcuHeight), nullptr);
    for (std::int32_t r = 0; r < mcuHeight; ++r) (*out)[static_cast<std::size_t>(r)] = rows[r < n ? r : n - 1];
}

std::unique_ptr<SampleSource> CreateSource(const EncComponentList& components, const EncodeGeometry& geometry,
                                           std::int32_t useMmx) {
    const std::int32_t cls = components.Sampling();
    if (cls >= kSampleGrey) return std::make_unique<StripSource>(components, geometry, useMmx);
    return std::make_unique<PlaneSource>(components, geometry);
}

void CoefficientStore::Reserve(const EncodeGeometry& g) {
    coefficients_.assign(static_cast<std::size_t>(g.mcusPerRow) * static_cast<std::size_t>(g.blocksPerMcu) * 64, 0);
}

}  // namespace jpgenc
