#include "audio/graph/silence.h"

#include <algorithm>
#include <cstring>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"

namespace {

struct SilenceState {
    std::int64_t length = -1;
    SampleAccessor accessor = nullptr;
};

void DestroySilence(Sound* sound) { delete static_cast<SilenceState*>(sound->priv); }

std::int32_t ProduceSilence(Sound* sound) {
    auto* s = static_cast<SilenceState*>(sound->priv);
    const PumpBudget budget = AudioStartBudget(10);
    const std::int64_t begin = sound->producedEnd;
    while (budget.Left(sound, begin)) {
        std::int64_t n = 4096;
        if (s->length >= 0) n = std::min(n, s->length - sound->producedEnd);
        if (n <= 0) break;
        for (std::int32_t c = 0; c < sound->channels; ++c) {
            void* out = s->accessor(sound, c, sound->producedEnd, std::int32_t(n), 1, SndAccess32);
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

const SoundNodeOps kSilenceOps{ProduceSilence, DestroySilence};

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
    AudioAttachNode(out, &kSilenceOps, s);
    s->accessor = SndGetAccessor();
    return out;
}
