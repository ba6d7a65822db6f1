#include "audio/graph/sample_store.h"

#include <algorithm>
#include <cstring>

#include "audio/decode/audio_error.h"
#include "platform/alloc.h"

namespace {

SampleChunk* NewChunk() {
    auto* chunk = AudioNew<SampleChunk>();
    if (!chunk) return nullptr;
    chunk->samples = static_cast<std::int32_t*>(PlatAlloc(sizeof(std::int32_t) * SndChunkSamples));
    if (!chunk->samples) {
        delete chunk;
        return nullptr;
    }
    return chunk;
}

void FreeChunk(SampleChunk* chunk) {
    PlatFree(chunk->samples);
    delete chunk;
}

// Appends one chunk to the channel; false when memory runs out.
bool AppendChunk(Sound* sound, SoundChannel& c) {
    SampleChunk* chunk = NewChunk();
    if (!chunk) return false;
    if (!c.chunks) {
        c.chunks = chunk;
        c.first = sound->firstKept;
        c.allocEnd = sound->firstKept + SndChunkSamples;
        return true;
    }
    SampleChunk* last = c.chunks;
    while (last->next) last = last->next;
    last->next = chunk;
    c.allocEnd += SndChunkSamples;
    return true;
}

void AudioReserve(Sound* sound, std::int64_t p, std::int64_t n) {
    if (sound->firstKept < p && p + n < sound->producedEnd) return;
    if (sound->chans[0].allocEnd > p + n) return;
    if (p < sound->firstKept) return;
    for (std::int32_t i = 0; i < sound->channels; ++i) {
        SoundChannel& c = sound->chans[i];
        if (!AppendChunk(sound, c)) return;
        while (c.allocEnd < p + n) {
            if (!AppendChunk(sound, c)) return;
        }
    }
}

// The stored sample at the position and how many follow it in its chunk.
std::int32_t* AudioFindChunk(Sound* sound, std::int32_t channel, std::int64_t position,
                             std::int32_t* left) {
    SoundChannel& c = sound->chans[channel];
    if (position < c.first || position >= c.allocEnd) return nullptr;
    std::int64_t start = c.first;
    for (SampleChunk* chunk = c.chunks; chunk; chunk = chunk->next, start += SndChunkSamples) {
        if (position < start + SndChunkSamples) {
            std::int32_t offset = std::int32_t(position - start);
            *left = SndChunkSamples - offset;
            return chunk->samples + offset;
        }
    }
    return nullptr;
}

void AudioCommitAccess(Sound* sound, std::int32_t channel) {
    SoundChannel& c = sound->chans[channel];
    std::int64_t position = c.accessPos;
    std::int32_t done = 0;
    while (done < c.accessCount) {
        std::int32_t left = 0;
        std::int32_t* at = AudioFindChunk(sound, channel, position, &left);
        if (!at) return;
        std::int32_t n = std::min(left, c.accessCount - done);
        if (c.accessType == SndAccess16) {
            const auto* from = static_cast<const std::int16_t*>(c.accessBuf) + done;
            for (std::int32_t i = 0; i < n; ++i) at[i] = std::int32_t(std::uint32_t(std::int32_t(from[i])) << 16);
        } else {
            std::memcpy(at, static_cast<const std::int32_t*>(c.accessBuf) + done, sizeof(std::int32_t) * std::size_t(n));
        }
        done += n;
        position += n;
    }
    c.writePending = 0;
}

bool SizeAccessBuffer(SoundChannel& c, std::int32_t bytes) {
    if (c.accessCap >= bytes) return true;
    PlatFree(c.accessBuf);
    c.accessBuf = PlatAlloc(std::size_t(bytes));
    c.accessCap = c.accessBuf ? bytes : 0;
    return c.accessBuf != nullptr;
}

std::int32_t StoreSample(const std::uint8_t* at, std::int32_t bits, bool unsigned8) {
    if (bits == 16) {
        auto s = std::int16_t(at[0] | at[1] << 8);
        return std::int32_t(std::uint32_t(std::int32_t(s)) << 16);
    }
    std::int32_t s = unsigned8 ? std::int32_t(at[0]) - 128 : std::int32_t(std::int8_t(at[0]));
    return std::int32_t(std::uint32_t(s) << 24);
}

}  // namespace

Sound* AudioNewSound(const SoundFormat* format) {
    if (format->rate < 0 || format->rate > 96000) return nullptr;
    if (format->channels < 1 || format->channels > 32) return nullptr;
    if (format->bits < 8 || format->bits > 32) return nullptr;
    auto* sound = AudioNew<Sound>();
    if (!sound) return nullptr;
    sound->rate = format->rate;
    sound->bits = format->bits;
    sound->channels = format->channels;
    sound->extra = format->extra;
    sound->chans = static_cast<SoundChannel*>(PlatAlloc(sizeof(SoundChannel) * std::size_t(format->channels)));
    if (!sound->chans) {
        delete sound;
        return nullptr;
    }
    for (std::int32_t i = 0; i < format->channels; ++i) new (&sound->chans[i]) SoundChannel();
    return sound;
}

void AudioFreeStore(Sound* sound) {
    for (std::int32_t i = 0; i < sound->channels; ++i) {
        SoundChannel& c = sound->chans[i];
        for (SampleChunk* chunk = c.chunks; chunk;) {
            SampleChunk* next = chunk->next;
            FreeChunk(chunk);
            chunk = next;
        }
        PlatFree(c.accessBuf);
    }
    PlatFree(sound->chans);
    sound->chans = nullptr;
}

void AudioGetFormat(const Sound* sound, SoundFormat* format) {
    format->channels = std::int16_t(sound->channels);
    format->rate = sound->rate;
    format->bits = std::int16_t(sound->bits);
    format->extra = sound->extra;
}

void AudioReleaseBefore(Sound* sound, std::int64_t p) {
    for (std::int32_t i = 0; i < sound->channels; ++i) {
        SoundChannel& c = sound->chans[i];
        while (c.chunks && c.first + SndChunkSamples < p) {
            SampleChunk* next = c.chunks->next;
            FreeChunk(c.chunks);
            c.chunks = next;
            c.first += SndChunkSamples;
        }
    }
    if (sound->channels > 0) sound->firstKept = std::max(sound->firstKept, sound->chans[0].first);
}

void* AudioAccessSamples(Sound* sound, std::int32_t channel, std::int64_t p, std::int32_t n,
                         std::int32_t write, std::int32_t type) {
    if (channel < 0) {
        AudioReleaseBefore(sound, p);
        return nullptr;
    }
    if (channel >= sound->channels || (type != SndAccess16 && type != SndAccess32) || n < 0) return nullptr;
    if (p < sound->firstKept || p + n > sound->producedEnd) AudioReserve(sound, p, n);
    SoundChannel& c = sound->chans[channel];
    if (c.writePending) AudioCommitAccess(sound, channel);
    std::int32_t width = type == SndAccess16 ? 2 : 4;
    if (!SizeAccessBuffer(c, std::max(n, 1) * width)) return nullptr;
    c.accessCount = n;
    c.accessType = type;
    c.accessPos = p;
    c.writePending = write;
    if (write) return c.accessBuf;
    std::int32_t done = 0;
    std::int64_t position = p;
    while (done < n) {
        std::int32_t left = 0;
        const std::int32_t* at = AudioFindChunk(sound, channel, position, &left);
        if (!at) return nullptr;
        std::int32_t part = std::min(left, n - done);
        if (type == SndAccess32) {
            std::memcpy(static_cast<std::int32_t*>(c.accessBuf) + done, at, sizeof(std::int32_t) * std::size_t(part));
        } else {
            auto* out = static_cast<std::int16_t*>(c.accessBuf) + done;
            for (std::int32_t i = 0; i < part; ++i) out[i] = std::int16_t(at[i] >> 16);
        }
        done += part;
        position += part;
    }
    return c.accessBuf;
}

void AudioImportPcm(const ImportRequest* r) {
    Sound* sound = r->sound;
    if (r->bits != 8 && r->bits != 16) return;
    AudioReserve(sound, r->firstFrame, r->frames);
    const std::int32_t bytes = r->bits / 8;
    const auto* source = static_cast<const std::uint8_t*>(r->source);
    for (std::int32_t ch = 0; ch < r->stride && ch < sound->channels; ++ch) {
        std::int32_t done = 0;
        std::int64_t position = r->firstFrame;
        while (done < r->frames) {
            std::int32_t left = 0;
            std::int32_t* at = AudioFindChunk(sound, ch, position, &left);
            if (!at) break;
            std::int32_t part = std::min(left, r->frames - done);
            for (std::int32_t i = 0; i < part; ++i) {
                std::size_t index = (std::size_t(done + i) * std::size_t(r->stride) + std::size_t(ch)) * std::size_t(bytes);
                at[i] = StoreSample(source + index, r->bits, r->unsigned8 != 0);
            }
            done += part;
            position += part;
        }
    }
}

std::int32_t AudioExportPcm(const ExportRequest* r) {
    Sound* sound = r->sound;
    if (r->bits != 16 && r->bits != 32) return 0;
    if (r->frames <= 0) return 0;
    for (std::int32_t ch = 0; ch < sound->channels; ++ch) {
        if (sound->chans[ch].writePending) AudioCommitAccess(sound, ch);
        std::int32_t done = 0;
        std::int64_t position = r->firstFrame;
        while (done < r->frames) {
            std::int32_t left = 0;
            const std::int32_t* at = AudioFindChunk(sound, ch, position, &left);
            if (!at) {
                if (done == 0) return 0;
                break;
            }
            std::int32_t part = std::min(left, r->frames - done);
            for (std::int32_t i = 0; i < part; ++i) {
                std::size_t index = std::size_t(done + i) * std::size_t(sound->channels) + std::size_t(ch);
                if (r->bits == 32) {
                    static_cast<std::int32_t*>(r->destination)[index] = at[i];
                } else {
                    static_cast<std::int16_t*>(r->destination)[index] = std::int16_t(at[i] >> 16);
                }
            }
            done += part;
            position += part;
        }
    }
    return r->frames;
}

