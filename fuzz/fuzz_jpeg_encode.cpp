// Encodes fuzzed pictures with fuzzed settings. The input's first bytes give
// the picture (8 or 24 bits, width and height up to 256 x 256) and a quality
// for the glue, JpgEncodeBitmap, which writes into a memory stream; the same
// rows then go through the encoder's plain interface once more with settings
// taken from the following bytes (progressive and separate scans, baseline,
// transform, restarts, sampling, custom tables, colour model). Pixels and
// the palette repeat the remaining bytes. What the encoder's interface
// finishes is decoded again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/jpg_enc.h"
#include "codec/jpg_glue_decode.h"
#include "codec/jpg_glue_encode.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::int32_t Word() { return Byte() | (Byte() << 8); }
};

// The bytes `from` on, repeated to fill `out` (zeros without any).
void Fill(std::uint8_t* out, std::size_t count, const std::uint8_t* from, std::size_t size) {
    for (std::size_t i = 0; i < count; ++i) out[i] = size ? from[i % size] : 0;
}

std::int32_t Collect(void* context, const std::uint8_t* buffer, std::int32_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    if (out->size() + std::size_t(length) > (std::size_t(16) << 20)) return 0;
    out->insert(out->end(), buffer, buffer + length);
    return length;
}

// The encoded bytes must decode again.
void DecodeBack(const std::uint8_t* bytes, std::int32_t size) {
    FileStream* stream = FileNewMemStream();
    if (!stream) return;
    if (StreamWrite(stream, bytes, size) == size) {
        StreamSeek(stream, 0, 0);
        if (Bitmap* back = JpgDecodeStream(stream, -1, -1)) BitDestroy(back);
    }
    StreamClose(stream);
}

void EncodeWithGlue(const Bitmap* picture, std::int32_t quality) {
    FileStream* stream = FileNewMemStream();
    if (!stream) return;
    if (JpgEncodeBitmap(stream, picture, quality) != 0) StreamClose(stream);
}

void EncodeWithSettings(Reader& in, const Bitmap* picture) {
    const std::uint8_t model = in.Byte() % 3;
    JpgPictureDesc desc;
    desc.width = picture->width;
    desc.height = picture->height;
    desc.colourModel = model == 0 ? JpgEncGrey : JpgEncYcbcr;
    if (in.Byte() & 1) {
        desc.outputWidth = 1 + in.Byte();
        desc.outputHeight = 1 + in.Byte();
    }
    std::vector<std::uint8_t> out;
    JpgEncHandle encoder = nullptr;
    if (JpgEncCreate(&encoder, &out, Collect, &desc) != 1035) return;
    JpgEncSettings settings;
    JpgEncGetDefaults(encoder, &settings);
    const std::uint8_t flags = in.Byte();
    settings.optimalTables = flags & 1;
    settings.progressive = (flags >> 1) & 1;
    settings.separateScans = (flags >> 2) & 1;
    settings.forceBaseline = (flags >> 3) & 1;
    settings.restartOn = (flags >> 4) & 1;
    settings.intervalInMcus = (flags >> 5) & 1;
    settings.customTables = (flags >> 6) & 1;
    settings.customJfif = flags >> 7;
    settings.quality = std::int8_t(in.Byte());
    settings.transformMode = in.Byte() % 5;
    settings.restartInterval = in.Word();
    settings.sinkBufferSize = in.Word();
    settings.scanBufferSize = in.Word();
    for (int c = 0; c < 4; ++c) {
        const std::uint8_t s = in.Byte();
        settings.hSampling[c] = s & 7;
        settings.vSampling[c] = s >> 4 & 7;
    }
    if (settings.customTables)
        for (auto& table : settings.customTable)
            for (std::int32_t& q : table) q = in.Byte() + (in.Byte() & 1 ? 256 : 0);
    settings.jfifMajor = in.Byte();
    settings.jfifMinor = in.Byte();
    settings.densityUnits = in.Byte();
    settings.xDensity = in.Word();
    settings.yDensity = in.Word();
    if (in.Byte() & 1) JpgEncResetSampling(encoder, &settings);
    std::int32_t info[2] = {};
    bool ok = JpgEncSetSettings(encoder, &settings) == 1035 && JpgEncGetInfo(encoder, info) == 1035 &&
              info[0] > 0 && info[0] <= 64 && info[1] > 0 && info[1] <= (1 << 16);
    if (ok) {
        const std::int32_t components = model == 0 ? 1 : 3;
        std::vector<std::uint8_t> band(std::size_t(info[0]) * std::size_t(info[1]));
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(info[0]));
        for (std::int32_t r = 0; r < info[0]; ++r) rows[std::size_t(r)] = band.data() + std::size_t(r) * info[1];
        for (std::int32_t y = 0; ok && y < picture->height; y += info[0]) {
            for (std::int32_t r = 0; r < info[0]; ++r) {
                const BYTE* source = picture->rows[std::min(y + r, picture->height - 1)];
                const std::size_t bytes = std::min<std::size_t>(std::size_t(info[1]),
                                                                std::size_t(picture->width) * components);
                for (std::size_t i = 0; i < bytes; ++i)
                    band[std::size_t(r) * info[1] + i] = source[i % std::size_t(picture->stride)];
            }
            ok = JpgEncWriteRows(encoder, rows.data()) == 1035;
        }
    }
    if (JpgEncDestroy(encoder) == 1035 && ok && !out.empty()) DecodeBack(out.data(), std::int32_t(out.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    Reader in{data, size};
    const std::int32_t bits = in.Byte() & 1 ? 8 : 24;
    const std::int32_t width = 1 + in.Byte();
    const std::int32_t height = 1 + in.Byte();
    const std::int32_t quality = std::int8_t(in.Byte()) + 20;  // -108 .. 147
    Reader settings{data + in.at, size - in.at};
    for (int i = 0; i < 48; ++i) in.Byte();
    Bitmap* picture = BitCreate("fuzz", width, height, bits);
    if (!picture) return 0;
    const std::uint8_t* rest = data + std::min(in.at, size);
    const std::size_t left = size - std::min(in.at, size);
    for (std::int32_t y = 0; y < height; ++y)
        Fill(picture->rows[y], std::size_t(picture->stride), rest + (left ? (std::size_t(y) * 7) % left : 0),
             left ? left - (std::size_t(y) * 7) % left : 0);
    if (bits == 8) {
        std::uint8_t colours[256 * 3];
        Fill(colours, sizeof colours, rest, left);
        for (int n = 0; n < 256; ++n) {
            picture->palette[n].red = colours[3 * n];
            picture->palette[n].green = colours[3 * n + 1];
            picture->palette[n].blue = colours[3 * n + 2];
        }
    }
    EncodeWithGlue(picture, quality);
    EncodeWithSettings(settings, picture);
    BitDestroy(picture);
    return 0;
}
