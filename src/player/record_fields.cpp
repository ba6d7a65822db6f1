#include "player/record_fields.h"

#include "platform/file_stream.h"

bool ReadExactly(FileStream* stream, void* buffer, std::int32_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        std::int32_t n = StreamRead(stream, out, count);
        if (n <= 0) return false;
        out += n;
        count -= n;
    }
    return true;
}

std::int64_t BytesLeft(FileStream* stream) {
    std::int32_t at = StreamSeek(stream, 0, 1);
    std::int32_t end = StreamSeek(stream, 0, 2);
    StreamSeek(stream, at, 0);
    if (at < 0 || end < at) return 0;
    return std::int64_t(end) - at;
}
