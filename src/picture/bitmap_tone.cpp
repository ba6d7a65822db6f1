#include "picture/bitmap_tone.h"

#include <cmath>
#include <cstring>

namespace {

// Runs every byte of every row through the table.
void MapBytes(Bitmap* bmp, const BYTE table[256]) {
    for (std::int32_t y = 0; y < bmp->height; ++y) {
        BYTE* p = bmp->rows[y];
        for (std::int32_t x = 0; x < bmp->stride; ++x) p[x] = table[p[x]];
    }
}

// One channel of the gradient at luminance sum l (0 .. 1785).
BYTE Gradient(int dark, int mid, int light, int l) {
    if (l < 892) return BYTE((dark * (892 - l) + mid * l) / 892);
    return BYTE((mid * (1785 - l) + light * (l - 892)) / 893);
}

// The value as a 32-bit integer after the platform's wrap-around.
std::int32_t Wrap32(std::int64_t v) { return static_cast<std::int32_t>(v); }

// Adds 0.5 and truncates toward zero into a signed 16-bit number. A value that
// is not finite or does not fit gives the integer-indefinite value -32768, as
// the processor's conversion does.
std::int32_t Round16(double x) {
    const double t = std::trunc(x + 0.5);
    if (!(t >= -32768.0 && t <= 32767.0)) return -32768;
    return static_cast<std::int32_t>(t);
}

constexpr double kLevelScale = 0.003921414846476609;  // a little under 1/255
constexpr double kUnit = 0.00392156862745098;         // 1/255
constexpr double kEpsilon = 1e-8;

// The curve term round((pow(x * u, f) - x * u) * 255) of a level table.
std::int32_t Curve(std::int32_t x, double f) {
    const double xu = x * kUnit;
    return Round16((std::pow(xu, f) - xu) * 255.0);
}

}  // namespace

void BitColorize(Bitmap* bmp, COLORREF dark, COLORREF mid, COLORREF light) {
    if (bmp == nullptr) return;
    BitPaletteEntry table[256];
    for (int i = 0; i < 256; ++i) {
        const BitPaletteEntry src = bmp->bits == 24 ? BitPaletteEntry{BYTE(i), BYTE(i), BYTE(i), 0} : bmp->palette[i];
        const int l = 2 * src.red + 4 * src.green + src.blue;
        table[i].red = Gradient(GetRValue(dark), GetRValue(mid), GetRValue(light), l);
        table[i].green = Gradient(GetGValue(dark), GetGValue(mid), GetGValue(light), l);
        table[i].blue = Gradient(GetBValue(dark), GetBValue(mid), GetBValue(light), l);
    }
    for (std::int32_t y = 0; y < bmp->height; ++y) {
        BYTE* p = bmp->rows[y];
        if (bmp->bits == 24) {
            for (std::int32_t x = 0; x < bmp->width; ++x, p += 3) {
                const BitPaletteEntry& c = table[(2 * p[2] + 4 * p[1] + p[0]) / 7];
                p[0] = c.blue;
                p[1] = c.green;
                p[2] = c.red;
            }
        } else {
            for (std::int32_t x = 0; x < bmp->width; ++x) p[x] = table[p[x]].red;
        }
    }
}

int BitLevels(Bitmap* bmp, std::int32_t brightness, std::int32_t contrast, std::int32_t black,
              std::int32_t white) {
    if (bmp == nullptr || (brightness == 0 && contrast == 0 && black == 0 && white == 0)) return 0;

    std::int32_t whiteLevel = Wrap32(std::int64_t(white) + 255);
    std::int32_t blackLevel = black;
    double fc = 0.0;
    if (contrast < 0) {
        const std::int32_t g0 = Wrap32(Wrap32((std::int64_t(blackLevel) - whiteLevel)) * std::int64_t(contrast)) / 511;
        blackLevel = Wrap32(std::int64_t(blackLevel) + g0);
        whiteLevel = Wrap32(std::int64_t(whiteLevel) - g0);
    } else {
        fc = 1.0 / (Wrap32(std::int64_t(contrast) + 255) * kLevelScale + kEpsilon);
    }
    const double fb = 1.0 / (Wrap32(std::int64_t(brightness) + 255) * kLevelScale + kEpsilon);
    const std::int32_t range = Wrap32(std::int64_t(whiteLevel) - blackLevel);

    BYTE table[256];
    for (std::int32_t i = 0; i < 256; ++i) {
        std::int32_t g = i;
        if (brightness != 0) g = i + Curve(i, fb);
        if (contrast > 0) {
            if (g >= 128) {
                const std::int32_t s = 2 * g - 256;
                g = (Curve(s, fc) + s) / 2 + 128;
            } else {
                const std::int32_t s = 2 * (127 - g);
                g = 127 - (Curve(s, fc) + s) / 2;
            }
        }
        const std::int32_t h = Wrap32(std::int64_t(blackLevel) + Wrap32(std::int64_t(range) * g) / 256);
        table[i] = BYTE(h < 0 ? 0 : h > 255 ? 255 : h);
    }
    MapBytes(bmp, table);
    return 0;
}
