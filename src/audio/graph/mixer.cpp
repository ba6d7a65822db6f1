#include "audio/graph/mixer.h"

#include <algorithm>
#include <vector>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"

namespace {

struct MixerState {
    struct Input {
        Sound* sound;
        std::int32_t owned;
        std::int64_t readPos;
        std::int32_t level;
        std::int32_t channels;
        bool monoSpread;
    };
    std::int64_t position = 0;
    std::int64_t end = -1;
    Sound* output = nullptr;
    std::int32_t channels = 0;
    std::vector<Input> inputs;
    SampleAccessor accessor = nullptr;
    std::vector<std::int32_t*> outPtrs;
    std::vector<const std::int32_t*> inPtrs;  // inputs x channels
    std::int32_t rate = 0;
};

void MixBlock(MixerState& m, std::int32_t n) {
    const std::int32_t ch = m.channels;
    for (std::int32_t c = 0; c < ch; ++c) {
        m.outPtrs[c] = static_cast<std::int32_t*>(m.accessor(m.output, c, m.position, n, 1, SndAccess32));
    }
    for (std::size_t i = 0; i < m.inputs.size(); ++i) {
        const auto& in = m.inputs[i];
        for (std::int32_t c = 0; c < ch; ++c) {
            const std::int32_t* p = nullptr;
            if (c < in.channels) p = static_cast<const std::int32_t*>(m.accessor(in.sound, c, in.readPos, n, 0, SndAccess32));
            m.inPtrs[i * std::size_t(ch) + std::size_t(c)] = p;
        }
        if (in.monoSpread) {
            for (std::int32_t c = 1; c < ch; ++c) m.inPtrs[i * std::size_t(ch) + std::size_t(c)] = m.inPtrs[i * std::size_t(ch)];
        }
    }
    for (std::int32_t c = 0; c < ch; ++c) {
        std::int32_t* out = m.outPtrs[c];
        if (!out) continue;
        for (std::int32_t s = 0; s < n; ++s) {
            std::int64_t sum = 0;
            for (std::size_t i = 0; i < m.inputs.size(); ++i) {
                const std::int32_t* p = m.inPtrs[i * std::size_t(ch) + std::size_t(c)];
                if (p) sum += std::int64_t(p[s] >> 11) * m.inputs[i].level;
            }
            out[s] = MixHold(sum);
        }
    }
}

void DestroyMixer(Sound* sound) {
    auto* m = static_cast<MixerState*>(sound->priv);
    for (auto& in : m->inputs) {
        if (in.owned) SndFree(in.sound);
    }
    delete m;
}

std::int32_t ProduceMix(Sound* sound) {
    auto* m = static_cast<MixerState*>(sound->priv);
    const PumpBudget budget = AudioStartBudget(50);
    const std::int64_t begin = sound->producedEnd;
    bool done = false;
    while (budget.Left(sound, begin)) {
        if (m->end >= 0 && m->position >= m->end) {
            done = true;
            break;
        }
        std::int64_t n = 4096;
        if (m->end >= 0) n = std::min(n, m->end - m->position);
        for (auto& in : m->inputs) {
            in.readPos = std::max(in.readPos, in.sound->firstKept);
            if (!SndPumpUntil(in.sound, in.readPos + n, 5, budget)) return 0;
            if (in.sound->producedEnd < in.readPos + n) n = std::max<std::int64_t>(in.sound->producedEnd - in.readPos, 0);
        }
        if (n > 0) {
            MixBlock(*m, std::int32_t(n));
            for (auto& in : m->inputs) {
                in.readPos += n;
                m->accessor(in.sound, -1, in.readPos, 0, 0, SndAccess32);
            }
            m->position += n;
            sound->producedEnd = m->position;
        }
        if (n < 4096) {
            done = true;
            break;
        }
    }
    if (done) {
        sound->ended = 1;
        sound->pump = nullptr;
    }
    return 0;
}

const SoundNodeOps kMixerOps{ProduceMix, DestroyMixer};

}  // namespace

Sound* AudioNewMixer(const MixerParams* params) {
    if (params->count <= 0 || !params->inputs) return nullptr;
    std::int32_t rate = params->inputs[0].sound->rate;
    std::int32_t widest = 0;
    for (std::int32_t i = 0; i < params->count; ++i) {
        const Sound* in = params->inputs[i].sound;
        if (!in || in->rate != rate) return nullptr;
        widest = std::max(widest, in->channels);
    }
    std::int32_t channels = params->channels < 1 ? widest : params->channels;
    if (channels < widest) return nullptr;
    auto* m = AudioNew<MixerState>();
    if (!m) return nullptr;
    m->end = params->end <= 0 ? -1 : params->end;
    m->channels = channels;
    m->rate = rate;
    try {
        for (std::int32_t i = 0; i < params->count; ++i) {
            const MixerInput& in = params->inputs[i];
            m->inputs.push_back({in.sound, in.owned, in.offset, in.level, in.sound->channels,
                                 in.sound->channels == 1 && channels == 2});
        }
        m->outPtrs.resize(std::size_t(channels));
        m->inPtrs.resize(std::size_t(channels) * m->inputs.size());
    } catch (const std::bad_alloc&) {
        delete m;
        return nullptr;
    }
    SoundFormat format;
    format.channels = std::int16_t(channels);
    format.rate = rate;
    format.bits = 16;
    m->output = SndCreate(SndTypeBuffer, &format);
    if (!m->output) {
        delete m;
        return nullptr;
    }
    Sound* out = m->output;
    SndCopyAttributes(params->inputs[0].sound, out);
    AudioAttachNode(out, &kMixerOps, m);
    m->accessor = SndGetAccessor();
    return out;
}
