#include "codec/jpg_dec_output.h"

#include <algorithm>
#include <cstring>

#include "codec/jpg_tables.h"

namespace {

std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return (a + b - 1) / b; }

constexpr std::int32_t kMaxBandRows = 64;

}  // namespace

void ComputeFrameGeometry(JpegGeometry& g, std::int32_t width, std::int32_t height, std::int32_t scale,
                          const FrameComponentList& frame) {
    g.width = width;
    g.height = height;
    g.scale = scale;
    g.outputWidth = CeilDiv(width, scale);
    g.outputHeight = CeilDiv(height, scale);
    g.maxH = frame.MaxH();
    g.maxV = frame.MaxV();
    g.mcuWidth = 8 * g.maxH;
    g.mcuHeight = 8 * g.maxV;
    g.outputMcuHeight = g.mcuHeight / scale;
    g.mcusPerRow = CeilDiv(width, g.mcuWidth);
    g.mcuRows = CeilDiv(height, g.mcuHeight);
}

void ComputeScanGeometry(JpegGeometry& g, const ScanComponentList& scan) {
    std::int32_t maxH = 1, maxV = 1, maxScanH = 1, maxScanV = 1, blocks = 0;
    for (std::int32_t i = 0; i < scan.Count(); ++i) {
        const FrameComponent& c = scan[static_cast<std::size_t>(i)];
        maxH = std::max(maxH, c.h);
        maxV = std::max(maxV, c.v);
        maxScanH = std::max(maxScanH, c.scanH);
        maxScanV = std::max(maxScanV, c.scanV);
        blocks += c.scanH * c.scanV;
    }
    const std::int32_t slots = maxV / maxScanV;
    const std::int32_t across = maxH / maxScanH;
    g.scanMcuRows = CeilDiv(g.height, g.mcuHeight / slots);
    g.scanMcusPerRow = CeilDiv(g.width, g.mcuWidth / across);
    g.blocksPerScanMcu = blocks;
}

OutputStage::OutputStage(const FrameComponentList& frame, const JpegGeometry& g, bool mmx, bool fourByteOutput) {
    const std::int32_t layout = frame.OutputLayout();
    if (layout == kLayoutGrey) {
        convert_ = ConvertGreyRows;
    } else if (layout == kLayoutYcc) {
        convert_ = ConvertYccRows;
#if defined(__SSE2__)
        // The processor with MMX gets the vector converter; the bytes are the same.
        if (mmx) convert_ = ConvertYccRowsSse2;
#endif
    } else {
        JpgRaise(JpgCode::NoOutputLayout);
    }
    if (g.scale != 1 || (mmx && fourByteOutput)) JpgRaise(JpgCode::NoMemory);
    const std::int32_t components = frame.Count();
    rowStride_ = 8 * components;
    mcuSize_ = 64 * components;
    outputWidth_ = g.outputWidth;
    buffer_.assign(static_cast<std::size_t>(g.mcusPerRow) * static_cast<std::size_t>(mcuSize_), 0);
}

void OutputStage::PutRows(std::int32_t n, std::uint8_t** rows) const {
    if (n > kMaxBandRows || n <= 0 || outputWidth_ <= 0) return;
    convert_(n, outputWidth_, buffer_.data(), rows);
}

void ConvertGreyRows(std::int32_t n, std::int32_t w, const std::uint8_t* mcus, std::uint8_t** rows) {
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* mcu = mcus + 8 * i;
        std::uint8_t* out = rows[i];
        std::int32_t x = 0;
        for (; x + 8 <= w; x += 8, mcu += 64) std::memcpy(out + x, mcu, 8);
        if (x < w) std::memcpy(out + x, mcu, static_cast<std::size_t>(w - x));
    }
}

void ConvertYccPixel(std::uint8_t y, std::uint8_t cb, std::uint8_t cr, std::uint8_t* bgr) {
    const YccTables& t = YccTable;
    bgr[0] = ClampSample(y + t.bFromCb[cb]);
    bgr[1] = ClampSample(y + ((t.gFromCb[cb] + t.gFromCr[cr]) >> 14));
    bgr[2] = ClampSample(y + t.rFromCr[cr]);
}

void ConvertYccRows(std::int32_t n, std::int32_t w, const std::uint8_t* mcus, std::uint8_t** rows) {
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* mcu = mcus + 24 * i;
        std::uint8_t* out = rows[i];
        for (std::int32_t x = 0; x < w; x += 8, mcu += 192) {
            const std::int32_t count = std::min<std::int32_t>(8, w - x);
            for (std::int32_t k = 0; k < count; ++k) ConvertYccPixel(mcu[k], mcu[8 + k], mcu[16 + k], out + 3 * (x + k));
        }
    }
}
