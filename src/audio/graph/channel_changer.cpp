#include "audio/graph/channel_changer.h"

#include <algorithm>
#include <cstring>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"

namespace {

struct ChangerState {
    std::int64_t position = 0;
    SampleAccessor accessor = nullptr;
    Sound* source = nullptr;
    bool owned = false;
};

void DestroyChanger(Sound* sound) {
    auto* s = static_cast<ChangerState*>(sound->priv);
    if (s->owned) SndFree(s->source);
    delete s;
}

std::int32_t ProduceChanged(Sound* sound) {
    auto* s = static_cast<ChangerState*>(sound->priv);
    const PumpBudget budget = AudioStartBudget(10);
    const std::int64_t begin = sound->producedEnd;
    Sound* src = s->source;
    while (budget.Left(sound, begin)) {
        if (!SndPumpUntil(src, s->position + 4096, 5, budget)) return 0;
        std::int64_t n = std::clamp<std::int64_t>(src->producedEnd - s->position, 0, 4096);
        if (n > 0) {
            const void* in = s->accessor(src, 0, s->position, std::int32_t(n), 0, SndAccess32);
            for (std::int32_t c = 0; c < sound->channels; ++c) {
                void* out = s->accessor(sound, c, s->position, std::int32_t(n), 1, SndAccess32);
                if (!out) continue;
                if (in) {
                    std::memcpy(out, in, sizeof(std::int32_t) * std::size_t(n));
                } else {
                    std::memset(out, 0, sizeof(std::int32_t) * std::size_t(n));
                }
            }
            s->position += n;
            sound->producedEnd = s->position;
            s->accessor(src, -1, s->position, 0, 0, SndAccess32);
        }
        if (n < 4096) {
            sound->ended = 1;
            sound->pump = nullptr;
            break;
        }
    }
    return 0;
}

const SoundNodeOps kChangerOps{ProduceChanged, DestroyChanger};

}  // namespace

Sound* AudioNewChannelChanger(const ChannelChangerParams* params) {
    Sound* src = params->source;
    if (!src || src->channels != 1 || params->channels <= src->channels) return nullptr;
    auto* s = AudioNew<ChangerState>();
    if (!s) return nullptr;
    s->source = src;
    s->owned = (params->flags & 1) != 0;
    SoundFormat format;
    format.channels = std::int16_t(std::min(params->channels, 0x7FFF));
    format.rate = src->rate;
    format.bits = 16;
    Sound* out = SndCreate(SndTypeBuffer, &format);
    if (!out) {
        delete s;
        return nullptr;
    }
    SndCopyAttributes(src, out);
    AudioAttachNode(out, &kChangerOps, s);
    s->accessor = SndGetAccessor();
    return out;
}
