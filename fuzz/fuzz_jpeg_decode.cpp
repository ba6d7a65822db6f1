// Feeds arbitrary bytes to JpgDecodeStream from a memory stream, at full size
// or towards a target box. Pictures above a few megapixels are skipped so
// that one input cannot stall the run with a legal but huge decode.

#include <cstddef>
#include <cstdint>

#include "codec/jpg_dec.h"
#include "codec/jpg_glue_decode.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"

namespace {

constexpr std::int64_t kMaxPixels = 4 << 20;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t cursor;
};

std::int32_t ReadInput(void* context, std::uint8_t* buffer, std::int32_t length) {
    auto* in = static_cast<Input*>(context);
    std::size_t n = in->size - in->cursor;
    if (length < 0) return 0;
    if (n > static_cast<std::size_t>(length)) n = static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = in->data[in->cursor + i];
    in->cursor += n;
    return static_cast<std::int32_t>(n);
}

bool SmallEnough(const std::uint8_t* data, std::size_t size) {
    Input in{data, size, 0};
    JpegDecoder* d = nullptr;
    if (JpgDecCreate(&d, &in, ReadInput) != JpgCode::Ok) return false;
    JpgImageInfo info;
    const bool ok = JpgDecGetInfo(d, &info) != JpgCode::Ok ||
                    std::int64_t{info.width} * info.height <= kMaxPixels;
    JpgDecDestroy(d);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1u << 20) || !SmallEnough(data + 1, size - 1)) return 0;
    FileStream* stream = FileNewMemStream();
    if (!stream) return 0;
    StreamWrite(stream, data + 1, static_cast<std::int32_t>(size - 1));
    StreamSeek(stream, 0, 0);
    // The first byte picks full size or a box.
    const std::int32_t box = (data[0] & 1) ? 1 + data[0] : -1;
    BitDestroy(JpgDecodeStream(stream, box, box));
    StreamClose(stream);
    return 0;
}
