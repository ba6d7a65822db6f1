// Feeds arbitrary bytes to the Layer I/II decoder through its holder. Bit 3
// of the first byte asks for the length first; the rest is the stream.

#include <cstddef>
#include <cstdint>

#include "audio/decode/decoder.h"
#include "audio/decode/l12_decoder.h"
#include "memory_callbacks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    fuzzing::MemoryInput in{data + 1, static_cast<std::int32_t>(size - 1), 0};
    DecoderHolder* holder = DecNewHolder();
    if (!holder) return 0;
    SndOpenMpegDecoder(holder, fuzzing::MemoryCallbacks(), &in);
    DecoderFormat format;
    DecGetFormat(holder, &format);
    std::int64_t length;
    if (data[0] & 8) DecGetLength(holder, &length);
    static std::int16_t block[MpegAudioDecoder::kMaxBlockBytes / 2];
    for (int n = 0; n < 20000 && !DecIsAtEnd(holder); ++n) {
        std::int32_t timestamp;
        DecDecode(holder, block, &timestamp);
    }
    DecFreeHolder(holder);
    return 0;
}
