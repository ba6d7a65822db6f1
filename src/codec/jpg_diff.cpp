#include "codec/jpg_diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

struct HeatTable {
    std::array<std::array<std::uint8_t, 3>, 256> colour{};
    HeatTable() {
        for (std::int32_t m = 0; m < 256; ++m) {
            const std::int32_t s = m * m;
            std::uint8_t b = 0, g = 0, r = 255;
            if (m <= 1) {
                b = m == 0 ? 255 : 128;
                g = 255;
            } else if (m < 16) {
                b = g = static_cast<std::uint8_t>((56865 - 223 * s) / 255);
            } else {
                r = static_cast<std::uint8_t>(255 - std::min(s - 256, 255));
            }
            colour[static_cast<std::size_t>(m)] = {b, g, r};
        }
    }
};

const HeatTable& Heat() {
    static const HeatTable table;
    return table;
}

std::uint8_t ByteDifference(std::int32_t d) {
    if (d >= 12) return 255;
    if (d <= -12) return 0;
    return static_cast<std::uint8_t>(d >= 0 ? 128 + d * d : 128 - d * d);
}

// The difference of the channel whose square is largest (earlier channels keep ties).
std::int32_t LargestDifference(const std::uint8_t* a, const std::uint8_t* b) {
    std::int32_t best = a[0] - b[0];
    for (int c = 1; c < 3; ++c) {
        const std::int32_t d = a[c] - b[c];
        if (d * d > best * best) best = d;
    }
    return best;
}

void ByteKernel(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t pixels,
                std::int32_t bytes) {
    DiffBytes(out, a, b, pixels * bytes);
}

template <int OutBytes>
void PixelKernel(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t pixels,
                 std::int32_t) {
    for (std::int32_t x = 0; x < pixels; ++x, a += 3, b += 3, out += OutBytes) {
        const std::uint8_t v = ByteDifference(LargestDifference(a, b));
        for (int c = 0; c < OutBytes; ++c) out[c] = v;
    }
}

void OverlayPixel(std::uint8_t* out, const std::uint8_t* a, std::int32_t aStep, std::int32_t m) {
    const auto& heat = Heat().colour[static_cast<std::size_t>(m)];
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((a[c * aStep] + 3 * heat[static_cast<std::size_t>(c)]) >> 2);
}

void ColourOverlayKernel(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t pixels,
                         std::int32_t) {
    for (std::int32_t x = 0; x < pixels; ++x, a += 3, b += 3, out += 3) {
        std::int32_t m = 0;
        for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(a[c] - b[c]));
        OverlayPixel(out, a, 1, m);
    }
}

void GreyOverlayKernel(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t pixels,
                       std::int32_t) {
    for (std::int32_t x = 0; x < pixels; ++x, ++a, ++b, out += 3) OverlayPixel(out, a, 0, std::abs(*a - *b));
}

}  // namespace

void DiffBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = ByteDifference(a[i] - b[i]);
}

void DiffHeatColour(std::int32_t magnitude, std::uint8_t bgr[3]) {
    const auto& heat = Heat().colour[static_cast<std::size_t>(magnitude & 255)];
    for (int c = 0; c < 3; ++c) bgr[c] = heat[static_cast<std::size_t>(c)];
}

JpgResult DiffView::Create(const DiffViewParams& p) {
    kernel_ = nullptr;
    sourceBytes_ = p.sourceBytesPerPixel;
    const std::int32_t src = p.sourceBytesPerPixel, out = p.outputBytesPerPixel;
    if (p.mode == 0) {
        if (src == 3 && out == 3)
            kernel_ = PixelKernel<3>;
        else if (src == 3 && out == 1)
            kernel_ = PixelKernel<1>;
        else if (src == out && src > 0)
            kernel_ = ByteKernel;
    } else if (p.mode == 1) {
        if (src == 3 && out == 3)
            kernel_ = ColourOverlayKernel;
        else if (src == 1 && out == 3)
            kernel_ = GreyOverlayKernel;
    } else {
        return JpgCode::DiffNoKernel;
    }
    return kernel_ ? JpgCode::Ok : JpgCode::DiffBadLayout;
}

void DiffView::DrawRow(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t pixels) const {
    if (kernel_ && pixels > 0) kernel_(out, a, b, pixels, sourceBytes_);
}

JpgResult PsnrMeter::Create(const PsnrMeterParams&) {
    count_ = 0;
    sum_ = 0;
    return JpgCode::Ok;
}

void PsnrMeter::Add(const std::uint8_t* a, const std::uint8_t* b, std::int32_t count, std::int32_t kind) {
    if (count <= 0) return;
    count_ += count;
    if (kind == 1) {
        // 64-bit: a long row of large differences overflows 32 bits.
        std::uint64_t sum = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t d = a[i] - b[i];
            sum += static_cast<std::uint64_t>(d * d);
        }
        sum_ += static_cast<double>(sum);
    } else if (kind == 3) {
        for (std::int32_t start = 0; start < count; start += 4096) {
            const std::int32_t end = std::min(count, start + 4096);
            std::uint32_t chunk = 0;
            for (std::int32_t x = start; x < end; ++x) {
                const std::uint8_t* pa = a + 3 * x;
                const std::uint8_t* pb = b + 3 * x;
                const std::int32_t d0 = pa[0] - pb[0], d1 = pa[1] - pb[1], d2 = pa[2] - pb[2];
                chunk += static_cast<std::uint32_t>(d0 * d0 + 6 * d1 * d1 + 3 * d2 * d2);
            }
            sum_ += static_cast<double>(chunk / 10);
        }
    }
}

double PsnrMeter::Result() const {
    if (count_ == 0) return 0;
    const double mean = sum_ / count_;
    if (mean == 0) return -1;
    return 20 * std::log10(255 / std::sqrt(mean));
}
