// Depth conversion and scaling of Bitmaps.
#include "picture/bitmap_depth.h"

#include <cstring>
#include <new>
#include <vector>

#include "display/palette/pal_dither.h"
#include "display/resample/resampler.h"

namespace {

Bitmap* Expand8To24(const Bitmap* bmp) {
    Bitmap* out = BitCreate(bmp->name, bmp->width, bmp->height, 24);
    if (out == nullptr) return nullptr;
    for (std::int32_t y = 0; y < bmp->height; ++y) {
        const BYTE* s = bmp->rows[y];
        BYTE* d = out->rows[y];
        for (std::int32_t x = 0; x < bmp->width; ++x, d += 3) {
            const BitPaletteEntry& p = bmp->palette[s[x]];
            d[0] = p.blue;
            d[1] = p.green;
            d[2] = p.red;
        }
    }
    return out;
}

Bitmap* Dither24To8(const Bitmap* bmp) {
    Bitmap* out = BitCreate(bmp->name, bmp->width, bmp->height, 8);
    if (out == nullptr) return nullptr;
    for (int i = 0; i < 256; ++i) {
        out->palette[i].red = PalColours[i][0];
        out->palette[i].green = PalColours[i][1];
        out->palette[i].blue = PalColours[i][2];
        out->palette[i].reserved = 0;
    }
    std::vector<PalError> errors;
    try {
        errors.assign(std::size_t(bmp->width) + 2, PalError{{0, 0, 0}});
    } catch (const std::bad_alloc&) {
        BitDestroy(out);
        return nullptr;
    }
    const BYTE* inverseMap = PalEnsureInverseMap();
    // Bottom row first: the error carried in the error row passes upward.
    for (std::int32_t y = bmp->height - 1; y >= 0; --y) {
        PalDitherRow(out->rows[y], bmp->rows[y], bmp->width, PalColours, inverseMap, errors.data());
    }
    return out;
}

bool IsGreyRamp(const Bitmap* bmp) {
    for (int i = 0; i < 256; ++i) {
        const BitPaletteEntry& p = bmp->palette[i];
        if (p.red != i || p.green != i || p.blue != i) return false;
    }
    return true;
}

std::int32_t AxisKind(std::int32_t from, std::int32_t to) {
    if (to < from) return RsmpHermite;
    return 2 * std::int64_t(to) < 5 * std::int64_t(from) ? RsmpLinear : RsmpCubic;
}

// Streams the source rows through the resampler into `out`.
bool Resample(const Bitmap* bmp, Bitmap* out) {
    Resampler* rsmp = RsmpCreate(AxisKind(bmp->width, out->width), AxisKind(bmp->height, out->height));
    if (rsmp == nullptr) return false;
    const std::int32_t bytes = bmp->bits == 8 ? 1 : 3;
    BYTE palette[256][4] = {};
    for (int i = 0; i < 256; ++i) {
        palette[i][0] = bmp->palette[i].blue;
        palette[i][1] = bmp->palette[i].green;
        palette[i][2] = bmp->palette[i].red;
    }
    const bool ok = RsmpSetup(rsmp, bmp->width, bmp->height, out->width, out->height, bytes, bytes,
                              nullptr, nullptr, bmp->bits == 8 ? 1 : 0, palette[0]) == 0;
    if (ok) {
        for (std::int32_t y = 0; y < out->height; ++y) {
            const std::int32_t* rows = nullptr;
            std::int32_t count = 0;
            RsmpNeedRows(rsmp, y, &rows, &count, nullptr, nullptr);
            for (std::int32_t k = 0; k < count; ++k) RsmpPutRow(rsmp, rows[k], bmp->rows[rows[k]]);
            RsmpGetRow(rsmp, out->rows[y]);
        }
    }
    RsmpClose(rsmp);
    RsmpFree(rsmp);
    return ok;
}

}  // namespace

Bitmap* BitConvert(const Bitmap* bmp, std::int32_t bits) {
    if (bmp == nullptr) return nullptr;
    if (bmp->bits == 8 && bits == 24) return Expand8To24(bmp);
    if (bmp->bits == 24 && bits == 8) return Dither24To8(bmp);
    return nullptr;
}

Bitmap* BitScale(const Bitmap* bmp, std::int32_t width, std::int32_t height) {
    if (bmp == nullptr || width < 1 || height < 1) return nullptr;
    if (bmp->width < 1 || bmp->height < 1) return nullptr;  // nothing to sample
    if (bmp->bits == 8 && !IsGreyRamp(bmp)) {
        Bitmap* wide = BitConvert(bmp, 24);
        if (wide == nullptr) return nullptr;
        Bitmap* scaled = BitScale(wide, width, height);
        BitDestroy(wide);
        return scaled;
    }
    Bitmap* out = BitCreate(bmp->name, width, height, bmp->bits);
    if (out == nullptr) return nullptr;
    std::memcpy(out->palette, bmp->palette, sizeof out->palette);
    if (width == bmp->width && height == bmp->height) {
        std::memcpy(out->rows[0], bmp->rows[0], std::size_t(bmp->stride) * std::size_t(bmp->height));
        return out;
    }
    if (!Resample(bmp, out)) {
        BitDestroy(out);
        return nullptr;
    }
    return out;
}
