#include "codec/jpg_enc_convert.h"

#include <algorithm>
#include <cstring>

#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_geometry.h"

namespace jpgenc {

namespace {

struct ColourTables {
    std::int32_t bY[256], gY[256], rY[256], bCb[256], gCb[256], rCb[256], gCr[256], bCr[256];
    ColourTables() {
        for (std::int32_t v = 0; v < 256; ++v) {
            bY[v] = 3736 * v + 16384;
            gY[v] = 19235 * v;
            rY[v] = 9798 * v;
            bCb[v] = 16384 * v + 4210687;  // also R to Cr
            gCb[v] = -10855 * v;
            rCb[v] = -5529 * v;
            gCr[v] = -13720 * v;
            bCr[v] = -2664 * v;
        }
    }
};

const ColourTables& Tables() {
    static const ColourTables tables;
    return tables;
}

// One converted row of a colour picture: Y per pixel and the chroma sums
// (pairs of pixels when halved), completed to the padded lengths.
struct RowSamples {
    std::vector<std::uint8_t> y;
    std::vector<std::int32_t> cb, cr;  // Q15 sums of the pixels of each chroma sample
    std::vector<std::int32_t> weight;  // pixels in each chroma sample (1 or 2)
};

void ConvertRow(const std::uint8_t* src, std::int32_t pixels, std::int32_t paddedY, bool halve, RowSamples* out) {
    const std::int32_t chroma = halve ? (pixels + 1) / 2 : pixels;
    const std::int32_t paddedC = halve ? paddedY / 2 : paddedY;
    out->y.resize(static_cast<std::size_t>(paddedY));
    out->cb.assign(static_cast<std::size_t>(paddedC), 0);
    out->cr.assign(static_cast<std::size_t>(paddedC), 0);
    out->weight.assign(static_cast<std::size_t>(paddedC), 0);
    for (std::int32_t x = 0; x < pixels; ++x) {
        const YccSums s = PixelSums(src + 3 * x);
        const auto c = static_cast<std::size_t>(halve ? x / 2 : x);
        out->y[static_cast<std::size_t>(x)] = YOf(s);
        out->cb[c] += s.cb;
        out->cr[c] += s.cr;
        ++out->weight[c];
    }
    for (std::int32_t x = pixels; x < paddedY; ++x) out->y[static_cast<std::size_t>(x)] = out->y[static_cast<std::size_t>(pixels - 1)];
    for (std::int32_t c = chroma; c < paddedC; ++c) {
        const auto last = static_cast<std::size_t>(chroma - 1);
        out->cb[static_cast<std::size_t>(c)] = out->cb[last];
        out->cr[static_cast<std::size_t>(c)] = out->cr[last];
        out->weight[static_cast<std::size_t>(c)] = out->weight[last];
    }
}

// Chroma sample of `pixels` pixels (1, 2 or 4) summed in Q15.
std::uint8_t Chroma(std::int32_t sum, std::int32_t pixels) {
    const int shift = pixels == 1 ? 15 : (pixels == 2 ? 16 : 17);
    return static_cast<std::uint8_t>(sum >> shift);
}

std::int32_t Padded(std::int32_t pixels, std::int32_t unit) { return (pixels + unit - 1) / unit * unit; }

class GreyConverter final : public InputConverter {
public:
    void Convert(std::int32_t rows, std::int32_t pixels, std::uint8_t* dest, const std::uint8_t* const* src) override {
        const std::int32_t whole = pixels / 8;
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t b = 0; b < whole; ++b) std::memcpy(dest + b * 64 + 8 * r, src[r] + 8 * b, 8);
            if (whole * 8 == pixels) continue;
            for (std::int32_t x = 0; x < 8; ++x)
                dest[whole * 64 + 8 * r + x] = src[r][std::min(whole * 8 + x, pixels - 1)];
        }
    }
};

class Ycc444Converter final : public InputConverter {
public:
    void Convert(std::int32_t rows, std::int32_t pixels, std::uint8_t* dest, const std::uint8_t* const* src) override {
        const std::int32_t padded = Padded(pixels, 8);
        for (std::int32_t r = 0; r < rows; ++r) {
            ConvertRow(src[r], pixels, padded, false, &row_);
            for (std::int32_t x = 0; x < padded; ++x) {
                const auto i = static_cast<std::size_t>(x);
                std::uint8_t* line = dest + (x / 8) * 192 + 24 * r + x % 8;
                line[0] = row_.y[i];
                line[8] = Chroma(row_.cb[i], 1);
                line[16] = Chroma(row_.cr[i], 1);
            }
        }
    }

private:
    RowSamples row_;
};

class Ycc422Converter final : public InputConverter {
public:
    void Convert(std::int32_t rows, std::int32_t pixels, std::uint8_t* dest, const std::uint8_t* const* src) override {
        const std::int32_t padded = Padded(pixels, 16);
        for (std::int32_t r = 0; r < rows; ++r) {
            ConvertRow(src[r], pixels, padded, true, &row_);
            for (std::int32_t x = 0; x < padded; ++x)
                dest[(x / 16) * 256 + 32 * r + x % 16] = row_.y[static_cast<std::size_t>(x)];
            for (std::int32_t c = 0; c < padded / 2; ++c) {
                const auto i = static_cast<std::size_t>(c);
                std::uint8_t* line = dest + (c / 8) * 256 + 32 * r + c % 8;
                line[16] = Chroma(row_.cb[i], row_.weight[i]);
                line[24] = Chroma(row_.cr[i], row_.weight[i]);
            }
        }
    }

private:
    RowSamples row_;
};

class Ycc420Converter final : public InputConverter {
public:
    void Convert(std::int32_t rows, std::int32_t pixels, std::uint8_t* dest, const std::uint8_t* const* src) override {
        const std::int32_t padded = Padded(pixels, 16);
        for (std::int32_t j = 0; 2 * j < rows; ++j) {
            const std::int32_t second = std::min(2 * j + 1, rows - 1);
            ConvertRow(src[2 * j], pixels, padded, true, &top_);
            ConvertRow(src[second], pixels, padded, true, &bottom_);
            for (std::int32_t x = 0; x < padded; ++x) {
                std::uint8_t* mcu = dest + (x / 16) * 384 + x % 16;
                mcu[24 * (2 * j)] = top_.y[static_cast<std::size_t>(x)];
                mcu[24 * (2 * j + 1)] = bottom_.y[static_cast<std::size_t>(x)];
            }
            for (std::int32_t c = 0; c < padded / 2; ++c) {
                const auto i = static_cast<std::size_t>(c);
                std::uint8_t* mcu = dest + (c / 8) * 384 + 16 + c % 8;
                const std::int32_t n = top_.weight[i] * 2;
                mcu[24 * (2 * j)] = Chroma(top_.cb[i] + bottom_.cb[i], n);
                mcu[24 * (2 * j + 1)] = Chroma(top_.cr[i] + bottom_.cr[i], n);
            }
        }
    }

private:
    RowSamples top_, bottom_;
};

// The SIMD kind of a YCbCr sampling: its kernel converts the whole MCUs it
// can read without passing the row's end; the portable converter takes the
// rest and completes the last MCU.
class MmxConverter final : public InputConverter {
public:
    MmxConverter(std::int32_t samplingClass, std::unique_ptr<InputConverter> portable)
        : class_(samplingClass), portable_(std::move(portable)) {}
    void Convert(std::int32_t rows, std::int32_t pixels, std::uint8_t* dest, const std::uint8_t* const* src) override {
        const std::int32_t width = class_ == kSample444 ? 8 : 16;
        const std::int32_t mcuBytes = class_ == kSample444 ? 192 : (class_ == kSample422 ? 256 : 384);
        // The kernels read 4 bytes beyond an MCU's pixels.
        const std::int32_t mcus = pixels > 1 ? (3 * pixels - 4) / (3 * width) : 0;
        if (class_ == kSample420) {
            for (std::int32_t j = 0; 2 * j < rows; ++j)
                ConvertMcus420Mmx(src[2 * j], src[std::min(2 * j + 1, rows - 1)], mcus, dest + 48 * j);
        } else {
            for (std::int32_t r = 0; r < rows; ++r) {
                if (class_ == kSample444)
                    ConvertMcus444Mmx(src[r], mcus, dest + 24 * r);
                else
                    ConvertMcus422Mmx(src[r], mcus, dest + 32 * r);
            }
        }
        const std::int32_t done = mcus * width;
        if (done == pixels) return;
        rest_.resize(static_cast<std::size_t>(rows));
        for (std::int32_t r = 0; r < rows; ++r) rest_[static_cast<std::size_t>(r)] = src[r] + 3 * done;
        portable_->Convert(rows, pixels - done, dest + mcus * mcuBytes, rest_.data());
    }

private:
    std::int32_t class_;
    std::unique_ptr<InputConverter> portable_;
    std::vector<const std::uint8_t*> rest_;
};

std::unique_ptr<InputConverter> CreatePortable(std::int32_t samplingClass) {
    switch (samplingClass) {
    case kSampleGrey: return std::make_unique<GreyConverter>();
    case kSample444: return std::make_unique<Ycc444Converter>();
    case kSample422: return std::make_unique<Ycc422Converter>();
    case kSample420: return std::make_unique<Ycc420Converter>();
    default: JpgRaise(JpgCode::NoInputConverter);
    }
}

}  // namespace

YccSums PixelSums(const std::uint8_t* bgr) {
    const ColourTables& t = Tables();
    const std::uint8_t b = bgr[0], g = bgr[1], r = bgr[2];
    return {t.bY[b] + t.gY[g] + t.rY[r], t.bCb[b] + t.gCb[g] + t.rCb[r], t.bCb[r] + t.gCr[g] + t.bCr[b]};
}

std::unique_ptr<InputConverter> CreateConverter(std::int32_t useMmx, std::int32_t samplingClass) {
    std::unique_ptr<InputConverter> portable = CreatePortable(samplingClass);
    if (useMmx != 1 || samplingClass == kSampleGrey) return portable;
    return std::make_unique<MmxConverter>(samplingClass, std::move(portable));
}

void ConvertRowInterleaved(const std::uint8_t* src, std::int32_t pixels, std::uint8_t* dest) {
    for (std::int32_t x = 0; x < pixels; ++x) {
        const YccSums s = PixelSums(src + 3 * x);
        dest[3 * x] = YOf(s);
        dest[3 * x + 1] = Chroma(s.cb, 1);
        dest[3 * x + 2] = Chroma(s.cr, 1);
    }
}

namespace {

// The sampler of one pair of steps; the fixed kinds know theirs at compile
// time, the generic kind (0, 0) takes them as given.
template <std::int32_t H, std::int32_t V>
void SampleKind(std::int32_t h, std::int32_t v, const std::uint8_t* const* srcRows, std::size_t base,
                std::uint8_t* const* destRows, std::int32_t rows, std::int32_t samples, std::int32_t pixelStride,
                std::int32_t blockStride) {
    if (H != 0) h = H;
    if (V != 0) v = V;
    const auto step = static_cast<std::size_t>(h) * static_cast<std::size_t>(pixelStride);
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::uint8_t* src = srcRows[i * v] + base;
        std::uint8_t* dest = destRows[i];
        std::int32_t k = 0;
        for (; k + 8 <= samples; k += 8, dest += blockStride)
            for (std::int32_t j = 0; j < 8; ++j, src += step) dest[j] = *src;
        for (std::int32_t j = 0; k < samples; ++k, ++j, src += step) dest[j] = *src;
    }
}

}  // namespace

void SampleBlocks(std::int32_t h, std::int32_t v, const std::uint8_t* const* srcRows, std::size_t base,
                  std::uint8_t* const* destRows, std::int32_t rows, std::int32_t samples,
                  std::int32_t pixelStride, std::int32_t blockStride) {
    auto kind = &SampleKind<0, 0>;
    if (h == 1 && v == 1) kind = &SampleKind<1, 1>;
    if (h == 2 && v == 1) kind = &SampleKind<2, 1>;
    if (h == 1 && v == 2) kind = &SampleKind<1, 2>;
    if (h == 2 && v == 2) kind = &SampleKind<2, 2>;
    kind(h, v, srcRows, base, destRows, rows, samples, pixelStride, blockStride);
}

}  // namespace jpgenc
