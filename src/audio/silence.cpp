#include "audio/silence.h"

#include <algorithm>
#include <cstring>

#include "audio/audio_error.h"
#include "host/kernel/time.h"

namespace {

struct SilenceState {
    std::int64_t length = -1;
    SampleAccessor accessor = nullptr;
};

std::int32_t SilencePump(std::int16_t message, Sound* sound) {
    auto* s = static_cast<SilenceState*>(sound->priv);
    if (message == -1) {
        delete s;
        sound->priv = nullptr;
        sound->pump = sound->destroy = nullptr;
        return 0;
    }
    if (message != 0 || !s) return -1;
    const std::uint32_t start = GetTickCount();
    const std::int64_t begin = sound->producedEnd;
    while (GetTickCount() - start <= 10 && sound->producedEnd - begin <= SndChunkSamples) {
        std::int64_t n = 4096;
        if (s->length >= 0) n = std::min(n, s->length - sound->producedEnd);
        if (n <= 0) break;
        for (std::int32_t c = 0; c < sound->channels; ++c) {
            void* out = s->accessor(sound, c, sound->producedEnd, std::int32_t(n), 1, 2);
            if (out) std::memset(out, 0, sizeof(std::int32_t) * std::size_t(n));
        }
        sound->producedEnd += n;
    }
    if (s->length >= 0 && sound->producedEnd >= s->length) {
        sound->ended = 1;
        sound->pump = nullptr;
    }
    return 0;
}

}  // namespace

Sound* AudioNewSilence(const SilenceParams* params) {
    auto* s = AudioNew<SilenceState>();
    if (!s) return nullptr;
    s->length = params->length < 0 ? -1 : params->length;
    SoundFormat format;
    format.channels = std::int16_t(params->channels);
    format.rate = params->rate;
    format.bits = 16;
    Sound* out = SndCreate(SndTypeBuffer, &format);
    if (!out) {
        delete s;
        return nullptr;
    }
    out->priv = s;
    out->pump = out->destroy = SilencePump;
    s->accessor = SndGetAccessor();
    return out;
}
