#include "rsmp_testing.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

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
    std::ostringstream head;
    head << "P6\n" << img.width << " " << img.height << "\n255\n";
    const std::string h = head.str();
    std::vector<std::uint8_t> bytes(h.begin(), h.end());
    for (std::int32_t y = 0; y < img.height; ++y) {
        for (std::int32_t x = 0; x < img.width; ++x) {
            const BYTE* p = img.At(x, y);
            bytes.insert(bytes.end(), {p[2], p[1], p[0]});
        }
    }
    support::WriteFileBytes(file, bytes);
}

Image ReadPpm(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = support::ReadFileBytes(file);
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos])) t += char(bytes[pos++]);
        return t;
    };
    if (token() != "P6") throw std::runtime_error("not a P6 file: " + file.string());
    const int w = std::stoi(token()), h = std::stoi(token()), max = std::stoi(token());
    ++pos;
    if (max != 255 || bytes.size() < pos + std::size_t(w) * h * 3) throw std::runtime_error("bad PPM");
    Image img(w, h, 3);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x, pos += 3) {
            BYTE* p = img.At(x, y);
            p[0] = bytes[pos + 2];
            p[1] = bytes[pos + 1];
            p[2] = bytes[pos];
        }
    }
    return img;
}

}  // namespace rsmptest
