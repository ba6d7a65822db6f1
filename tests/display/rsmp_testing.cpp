#include "rsmp_testing.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/pnm.h"
#include "support/support.h"

namespace rsmptest {

Image Flat(std::int32_t w, std::int32_t h, std::int32_t bytes, BYTE c0, BYTE c1, BYTE c2) {
    Image img(w, h, bytes);
    for (std::size_t i = 0; i < img.pixels.size(); i += std::size_t(bytes)) {
        const BYTE c[4] = {c0, c1, c2, 0};
        for (int k = 0; k < bytes; ++k) img.pixels[i + k] = c[k];
    }
    return img;
}

Image Smooth(std::int32_t w, std::int32_t h, std::uint32_t seed) {
    Image img(w, h, 3);
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            for (int k = 0; k < 3; ++k) {
                s = s * 1103515245u + 12345u;
                const double v = 128 + 60 * std::sin(x * (0.05 + 0.02 * k) + k) +
                                 50 * std::cos(y * (0.07 - 0.015 * k) + 2 * k) + double((s >> 16) % 9) - 4;
                img.At(x, y)[k] = BYTE(std::lround(std::fmin(255, std::fmax(0, v))));
            }
        }
    }
    return img;
}

Image Run(Resampler* rsmp, const Image& src, std::int32_t destWidth, std::int32_t destHeight,
          std::int32_t destBytes) {
    Image out(destWidth, destHeight, destBytes);
    for (std::int32_t y = 0; y < destHeight; ++y) {
        const std::int32_t* rows = nullptr;
        std::int32_t count = 0;
        RsmpNeedRows(rsmp, y, &rows, &count, nullptr, nullptr);
        for (std::int32_t k = 0; k < count; ++k) RsmpPutRow(rsmp, rows[k], src.Row(rows[k]));
        RsmpGetRow(rsmp, out.Row(y));
    }
    return out;
}

Image Scale(std::int32_t xKind, std::int32_t yKind, const Image& src, std::int32_t w, std::int32_t h) {
    Resampler* r = RsmpCreate(xKind, yKind);
    if (r == nullptr) throw std::runtime_error("RsmpCreate failed");
    if (RsmpSetup(r, src.width, src.height, w, h, src.bytes, 3, nullptr, nullptr, 0, nullptr) != 0) {
        RsmpFree(r);
        throw std::runtime_error("RsmpSetup failed");
    }
    Image out = Run(r, src, w, h, 3);
    RsmpClose(r);
    RsmpFree(r);
    return out;
}

void WritePpm(const std::filesystem::path& file, const Image& img) {
    support::Pnm out{img.width, img.height, 3, {}};
    for (std::int32_t y = 0; y < img.height; ++y) {
        for (std::int32_t x = 0; x < img.width; ++x) {
            const BYTE* p = img.At(x, y);
            out.pixels.insert(out.pixels.end(), {p[2], p[1], p[0]});
        }
    }
    support::WritePnm(file, out);
}

Image ReadPpm(const std::filesystem::path& file) {
    const support::Pnm in = support::ReadPnm(file);
    if (in.channels != 3) return {};
    Image img(in.width, in.height, 3);
    for (std::size_t i = 0; i < in.pixels.size(); i += 3) {
        img.pixels[i] = in.pixels[i + 2];
        img.pixels[i + 1] = in.pixels[i + 1];
        img.pixels[i + 2] = in.pixels[i];
    }
    return img;
}

}  // namespace rsmptest
