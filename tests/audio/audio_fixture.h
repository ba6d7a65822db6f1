// Helpers of the audio tests: byte sources behind stream callbacks, RIFF/WAVE
// builders, and reading raw sample files.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/decode/audio_error.h"
#include "audio/decode/input_stream.h"

namespace audiotest {

// The code a call throws as an AudioError; -1 when it throws nothing.
inline std::int32_t ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const AudioError& e) {
        return e.code;
    }
    return -1;
}

// A byte vector read through StreamCallbacks; readResult, when set, replaces
// every read's result (to hand out a negative count).
struct ByteSource {
    std::vector<std::uint8_t> bytes;
    std::int32_t position = 0;
    bool negativeReads = false;

    static std::int32_t Seek(void* user, std::int32_t distance, std::int32_t whence) {
        auto* s = static_cast<ByteSource*>(user);
        std::int64_t base = whence == 0 ? 0 : whence == 1 ? s->position : std::int64_t(s->bytes.size());
        std::int64_t target = base + distance;
        if (target < 0) return -1;
        s->position = std::int32_t(target);
        return s->position;
    }
    static std::int32_t Read(void* user, void* buffer, std::int32_t length) {
        auto* s = static_cast<ByteSource*>(user);
        if (s->negativeReads) return -1;
        std::int64_t left = std::int64_t(s->bytes.size()) - s->position;
        std::int32_t n = std::int32_t(std::max<std::int64_t>(0, std::min<std::int64_t>(left, length)));
        if (n > 0) std::memcpy(buffer, s->bytes.data() + s->position, std::size_t(n));
        s->position += n;
        return n;
    }
    static std::int32_t Write(void*, const void*, std::int32_t) { return -1; }
    static const StreamCallbacks* Callbacks() {
        static const StreamCallbacks callbacks{Seek, Read, Write};
        return &callbacks;
    }
};

inline void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
inline void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
inline void PutId(std::vector<std::uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(id[i]));
}

struct WaveSpec {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t blockAlign = 4;
    std::uint16_t bits = 16;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> chunksBeforeData;  // whole chunks, inserted after "fmt "
    std::uint32_t fmtExtra = 0;                  // bytes of format chunk beyond 16
    std::int64_t dataSize = -1;                  // the data chunk's claimed size; -1: the real one
};

inline std::vector<std::uint8_t> MakeWave(const WaveSpec& s) {
    std::vector<std::uint8_t> v;
    PutId(v, "RIFF");
    Put32(v, 0);
    PutId(v, "WAVE");
    PutId(v, "fmt ");
    Put32(v, 16 + s.fmtExtra);
    Put16(v, s.tag);
    Put16(v, s.channels);
    Put32(v, s.rate);
    Put32(v, s.rate * s.blockAlign);
    Put16(v, s.blockAlign);
    Put16(v, s.bits);
    v.insert(v.end(), s.fmtExtra, 0);
    v.insert(v.end(), s.chunksBeforeData.begin(), s.chunksBeforeData.end());
    PutId(v, "data");
    Put32(v, s.dataSize < 0 ? std::uint32_t(s.data.size()) : std::uint32_t(s.dataSize));
    v.insert(v.end(), s.data.begin(), s.data.end());
    std::uint32_t riff = std::uint32_t(v.size() - 8);
    std::memcpy(v.data() + 4, &riff, 4);
    return v;
}

// Little-endian 16-bit samples of a raw file.
inline std::vector<std::int16_t> Samples16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

}  // namespace audiotest
