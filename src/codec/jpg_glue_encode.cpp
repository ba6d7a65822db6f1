#include "codec/jpg_glue_encode.h"

#include <algorithm>
#include <vector>

#include "codec/jpg_enc.h"
#include "codec/jpg_result.h"
#include "display/low/cpu_caps.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"

namespace {

struct JpgEncodeContext {
    FileStream* stream = nullptr;
    JpgEncHandle encoder = nullptr;
    std::vector<std::uint8_t> band;
    std::vector<const std::uint8_t*> rows;
    std::int32_t bytesPerRow = 0;
    std::int32_t rowsPerCall = 0;
    std::int32_t rowsDone = 0;
    bool eightBit = false;
    std::uint8_t grey[256] = {};
};

std::int32_t JpgWriteCallback(void* context, const std::uint8_t* buffer, std::int32_t length) {
    return StreamWrite(static_cast<FileStream*>(context), buffer, length);
}

bool Configure(JpgEncodeContext& ctx, std::int32_t quality, std::int32_t components) {
    JpgEncSettings settings;
    if (JpgEncGetDefaults(ctx.encoder, &settings) != JpgCode::Ok) return false;
    settings.optimalTables = 1;
    settings.progressive = 0;
    settings.quality = std::min(quality, 99);
    settings.transformMode = 0;
    // The SIMD transform and quantiser write the same file, only faster.
    CpuCaps caps;
    CpuGetCaps(&caps);
    settings.useMmx = static_cast<std::int32_t>(caps.Word(3));
    for (std::int32_t i = 0; i < components; ++i) settings.hSampling[i] = settings.vSampling[i] = 1;
    if (JpgEncSetSettings(ctx.encoder, &settings) != JpgCode::Ok) return false;
    std::int32_t info[2] = {};
    if (JpgEncGetInfo(ctx.encoder, info) != JpgCode::Ok) return false;
    ctx.rowsPerCall = info[0];
    ctx.bytesPerRow = info[1];
    return true;
}

bool GreyRamp(const std::uint8_t grey[256]) {
    for (int n = 0; n < 256; ++n)
        if (grey[n] != n) return false;
    return true;
}

bool EncodeRows(JpgEncodeContext& ctx, const Bitmap& bmp) {
    const auto width = static_cast<std::size_t>(bmp.width);
    // Rows the encoder can read as they stand (24-bit ones, and 8-bit ones
    // over the grey ramp) are handed over in place; the others are mapped
    // through the grey table into the band.
    const bool inPlace = !ctx.eightBit || GreyRamp(ctx.grey);
    ctx.rows.assign(static_cast<std::size_t>(ctx.rowsPerCall), nullptr);
    if (!inPlace) {
        ctx.band.assign(static_cast<std::size_t>(ctx.bytesPerRow) * static_cast<std::size_t>(ctx.rowsPerCall), 0);
        for (std::int32_t i = 0; i < ctx.rowsPerCall; ++i)
            ctx.rows[static_cast<std::size_t>(i)] = ctx.band.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(ctx.bytesPerRow);
    }
    while (ctx.rowsDone < bmp.height) {
        for (std::int32_t i = 0; i < ctx.rowsPerCall && ctx.rowsDone + i < bmp.height; ++i) {
            const BYTE* src = bmp.rows[ctx.rowsDone + i];
            if (inPlace) {
                ctx.rows[static_cast<std::size_t>(i)] = src;
                continue;
            }
            std::uint8_t* dest = ctx.band.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(ctx.bytesPerRow);
            for (std::size_t x = 0; x < width; ++x) dest[x] = ctx.grey[src[x]];
        }
        if (JpgEncWriteRows(ctx.encoder, ctx.rows.data()) != JpgCode::Ok) return false;
        ctx.rowsDone = std::min(ctx.rowsDone + ctx.rowsPerCall, bmp.height);
    }
    return true;
}

}  // namespace

std::uint8_t JpgGreyLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

std::int32_t JpgEncodeBitmap(FileStream* stream, const Bitmap* bitmap, std::int32_t quality) {
    if (!stream || !bitmap || bitmap->width <= 0 || bitmap->height <= 0) return -1;
    if (bitmap->bits != 8 && bitmap->bits != 24) return -1;
    JpgEncodeContext ctx;
    ctx.stream = stream;
    ctx.eightBit = bitmap->bits == 8;
    JpgPictureDesc desc;
    desc.width = bitmap->width;
    desc.height = bitmap->height;
    desc.colourModel = ctx.eightBit ? JpgEncGrey : JpgEncYcbcr;
    if (ctx.eightBit)
        for (int n = 0; n < 256; ++n) {
            const BitPaletteEntry& e = bitmap->palette[n];
            ctx.grey[n] = JpgGreyLevel(e.red, e.green, e.blue);
        }
    if (JpgEncCreate(&ctx.encoder, stream, JpgWriteCallback, &desc) != JpgCode::Ok) return -1;
    bool ok = false;
    try {
        ok = Configure(ctx, quality, ctx.eightBit ? 1 : 3) && EncodeRows(ctx, *bitmap);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The last buffer, EOI included, reaches the stream only here.
    if (JpgEncDestroy(ctx.encoder) != JpgCode::Ok) ok = false;
    if (!ok) return -1;
    StreamClose(stream);
    return 0;
}
