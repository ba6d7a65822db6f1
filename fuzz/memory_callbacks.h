// Stream callbacks over the fuzz input, for the decoder targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/decode/input_stream.h"

namespace fuzzing {

struct MemoryInput {
    const std::uint8_t* data;
    std::int32_t size;
    std::int32_t position;
};

inline std::int32_t MemorySeek(void* user, std::int32_t distance, std::int32_t whence) {
    auto* in = static_cast<MemoryInput*>(user);
    const std::int64_t base = whence == 0 ? 0 : whence == 1 ? in->position : in->size;
    const std::int64_t target = base + distance;
    if (target < 0) return -1;
    in->position = static_cast<std::int32_t>(std::min<std::int64_t>(target, in->size));
    return in->position;
}

inline std::int32_t MemoryRead(void* user, void* buffer, std::int32_t length) {
    auto* in = static_cast<MemoryInput*>(user);
    const std::int32_t n = std::max(0, std::min(length, in->size - in->position));
    if (n > 0) std::memcpy(buffer, in->data + in->position, static_cast<std::size_t>(n));
    in->position += n;
    return n;
}

inline std::int32_t MemoryWrite(void*, const void*, std::int32_t) { return -1; }

inline const StreamCallbacks* MemoryCallbacks() {
    static const StreamCallbacks callbacks{MemorySeek, MemoryRead, MemoryWrite};
    return &callbacks;
}

}  // namespace fuzzing
