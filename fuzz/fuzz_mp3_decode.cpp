// Feeds arbitrary bytes to the MP3 decoder through its holder. The first
// byte chooses how often a frame is skipped instead of decoded, so the seek
// path runs too; the rest is the stream.

#include <cstddef>
#include <cstdint>

#include "audio/decode/decoder.h"
#include "audio/decode/mp3_decoder.h"
#include "memory_callbacks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int skipEvery = data[0] & 7;   // 0: never skip
    fuzzing::MemoryInput in{data + 1, static_cast<std::int32_t>(size - 1), 0};
    DecoderHolder* holder = DecNewHolder();
    if (!holder) return 0;
    SndOpenMp3Decoder(holder, fuzzing::MemoryCallbacks(), &in);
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
