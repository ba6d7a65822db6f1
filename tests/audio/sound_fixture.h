// Sounds for the graph tests: a generated source that produces a function of
// channel and position in blocks, helpers that drain a sound, and a memory
// file for the file-sound tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/graph/sound.h"
#include "platform/file_stream.h"

namespace audiotest {

// A memory FileStream holding the bytes, at position 0.
inline FileStream* MemoryFile(const std::vector<std::uint8_t>& bytes) {
    FileStream* s = FileNewMemStream();
    if (!bytes.empty()) StreamWrite(s, bytes.data(), std::int32_t(bytes.size()));
    StreamSeek(s, 0, 0);
    return s;
}


using SampleFn = std::function<std::int32_t(std::int32_t channel, std::int64_t position)>;

struct Generated {
    std::int64_t length;  // -1: endless
    std::int32_t block;
    SampleFn fn;
    std::int32_t pumps = 0;
};

inline std::int32_t GeneratedPump(std::int16_t message, Sound* sound) {
    auto* g = static_cast<Generated*>(sound->priv);
    if (message == -1) {
        delete g;
        sound->priv = nullptr;
        return 0;
    }
    if (message != 0) return -1;
    ++g->pumps;
    std::int64_t n = g->block;
    if (g->length >= 0) n = std::min(n, g->length - sound->producedEnd);
    if (n > 0) {
        SampleAccessor access = SndGetAccessor();
        for (std::int32_t c = 0; c < sound->channels; ++c) {
            auto* out = static_cast<std::int32_t*>(access(sound, c, sound->producedEnd, std::int32_t(n), 1, 2));
            for (std::int64_t i = 0; i < n; ++i) out[i] = g->fn(c, sound->producedEnd + i);
        }
        sound->producedEnd += n;
    }
    if (g->length >= 0 && sound->producedEnd >= g->length) {
        sound->ended = 1;
        sound->pump = nullptr;
    }
    return 0;
}

inline Sound* MakeGenerated(std::int32_t channels, std::int32_t rate, std::int64_t length, SampleFn fn,
                            std::int32_t block = 3000) {
    SoundFormat format;
    format.channels = std::int16_t(channels);
    format.rate = rate;
    format.bits = 16;
    Sound* s = SndCreate(SndTypeBuffer, &format);
    s->priv = new Generated{length, block, std::move(fn)};
    s->pump = s->destroy = GeneratedPump;
    return s;
}

inline SampleFn Constant(std::int32_t v) {
    return [v](std::int32_t, std::int64_t) { return v; };
}

// Pumps the sound to its end (or `limit` frames) and returns its samples,
// interleaved, as 32-bit values; releases as it reads.
inline std::vector<std::int32_t> Drain(Sound* s, std::int64_t limit = 50000000, std::int64_t* first = nullptr) {
    std::vector<std::int32_t> out;
    std::int64_t position = -1;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (s->pump && !s->ended && s->producedEnd - (position < 0 ? s->firstKept : position) < 4096) s->pump(0, s);
        if (position < 0 && (s->producedEnd > s->firstKept || s->ended || !s->pump)) {
            position = s->firstKept;
            if (first) *first = position;
        }
        if (position >= 0 && s->producedEnd > position) {
            std::int32_t n = std::int32_t(std::min<std::int64_t>(s->producedEnd - position, 8192));
            std::vector<std::int32_t> block(std::size_t(n) * std::size_t(s->channels));
            ExportRequest r;
            r.sound = s;
            r.destination = block.data();
            r.frames = n;
            r.firstFrame = position;
            r.bits = 32;
            AudioExportPcm(&r);
            out.insert(out.end(), block.begin(), block.end());
            position += n;
            AudioAccessSamples(s, -1, position, 0, 0, 2);
            if (std::int64_t(out.size()) / s->channels >= limit) break;
        } else if (s->ended || !s->pump) {
            break;
        }
    }
    return out;
}

}  // namespace audiotest
