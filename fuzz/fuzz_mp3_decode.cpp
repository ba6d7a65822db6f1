// Feeds arbitrary bytes to the MP3 decoder through its holder. The first
// byte chooses how often a frame is skipped instead of decoded, so the seek
// path runs too; the rest is the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/decoder.h"
#include "audio/mp3_decoder.h"

namespace {

struct Input {
    const std::uint8_t* data;
    std::int32_t size;
    std::int32_t position;
};

std::int32_t Seek(void* user, std::int32_t distance, std::int32_t whence) {
    auto* in = static_cast<Input*>(user);
    const std::int64_t base = whence == 0 ? 0 : whence == 1 ? in->position : in->size;
    const std::int64_t target = base + distance;
    if (target < 0) return -1;
    in->position = static_cast<std::int32_t>(std::min<std::int64_t>(target, in->size));
    return in->position;
}

std::int32_t Read(void* user, void* buffer, std::int32_t length) {
    auto* in = static_cast<Input*>(user);
    const std::int32_t n = std::max(0, std::min(length, in->size - in->position));
    if (n > 0) std::memcpy(buffer, in->data + in->position, static_cast<std::size_t>(n));
    in->position += n;
    return n;
}

std::int32_t Write(void*, const void*, std::int32_t) { return -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int skipEvery = data[0] & 7;   // 0: never skip
    Input in{data + 1, static_cast<std::int32_t>(size - 1), 0};
    const StreamCallbacks callbacks{Seek, Read, Write};
    DecoderHolder* holder = DecNewHolder();
    if (!holder) return 0;
    SndOpenMp3Decoder(holder, &callbacks, &in);
    DecoderFormat format;
    DecGetFormat(holder, &format);
    std::int64_t length;
    if (data[0] & 8) DecGetLength(holder, &length);
    static std::int16_t block[Mp3Decoder::kMaxBlockBytes / 2];
    for (int n = 1; n < 5000 && !DecIsAtEnd(holder); ++n) {
        std::int32_t timestamp;
        if (skipEvery != 0 && n % (skipEvery + 1) == 0)
            DecSkip(holder, 0);
        else
            DecDecode(holder, block, &timestamp);
    }
    DecFreeHolder(holder);
    return 0;
}
