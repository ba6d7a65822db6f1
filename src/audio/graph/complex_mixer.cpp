#include "audio/graph/complex_mixer.h"

#include <algorithm>
#include <vector>

#include "audio/graph/audio_crop.h"
#include "audio/decode/audio_error.h"
#include "audio/graph/channel_changer.h"
#include "audio/graph/mixer.h"
#include "audio/graph/resample.h"
#include "audio/graph/silence.h"
#include "audio/graph/sound_node.h"
#include "host/kernel/handles.h"
#include "host/kernel/sync.h"

namespace {

constexpr std::size_t kMaxActive = 128;

struct MixQueueItem {
    std::int64_t start = 0;
    MixSoundFactory factory = nullptr;
    void* user = nullptr;
    std::int32_t level = 256;
    std::int32_t id = 0;
    std::int32_t reserved = 1;
    bool gap = false;
};

struct ActiveSound {
    Sound* sound;
    std::int64_t start;
    std::int32_t level;
    std::int64_t cropOffset;
};

struct ComplexState {
    SampleAccessor accessor = nullptr;
    std::int32_t rate = 0, channels = 0;
    bool endless = false, pad = false;
    std::int64_t length = 0;
    bool padQueued = false, exhausted = false;
    MixSupplier supplier = nullptr;
    void* supplierUser = nullptr;
    std::vector<MixQueueItem> queue;
    std::size_t readIndex = 0;
    std::vector<ActiveSound> active;
    Sound* inner = nullptr;
    bool innerOwned = false;
    std::int64_t innerOffset = 0;
    std::vector<MixerInput> scratch;
    bool seekPending = false;
    HANDLE mutex = 0;
    bool firstBuild = true;
};

MixQueueItem QueueItem(const MixItem& item, std::int32_t rate, bool gap) {
    MixQueueItem q;
    q.start = std::int64_t(item.start * rate);
    q.factory = item.factory;
    q.user = item.factoryUser;
    q.level = item.level;
    q.id = item.id;
    q.reserved = item.reserved;
    q.gap = gap;
    return q;
}

bool QueueEmpty(const ComplexState& m) { return m.readIndex >= m.queue.size(); }

void Activate(Sound* out, ComplexState& m, const MixQueueItem& item) {
    if (m.active.size() >= kMaxActive || !item.factory) return;
    Sound* sound = nullptr;
    if (!item.factory(item.user, &sound) || !sound) return;
    sound = SndAdaptFormat(sound, m.channels, m.rate);
    if (!sound) return;
    std::int64_t cropOffset = 0;
    if (m.seekPending && out->producedEnd < out->seekTarget) {
        AudioCropParams p;
        p.source = sound;
        p.flags = 1;
        p.start = out->seekTarget - out->producedEnd;
        p.end = CropToEnd;
        p.usePositions = 1;
        Sound* crop = AudioNewCrop(&p);
        if (!crop) {
            SndFree(sound);
            return;
        }
        cropOffset = p.start;
        while (crop->producedEnd <= crop->firstKept && !crop->ended && crop->pump) crop->pump(SndMsgProduce, crop);
        if (crop->producedEnd <= crop->firstKept) {
            SndFree(crop);
            return;
        }
        sound = crop;
    }
    m.active.push_back({sound, out->producedEnd, item.level, cropOffset});
}

void PullItems(Sound* out, ComplexState& m) {
    for (;;) {
        if (QueueEmpty(m)) {
            if (!m.supplier || m.exhausted) return;
            MixItem item;
            std::int32_t result = 0;
            bool padTurn = m.pad && m.padQueued;
            if (!padTurn) result = m.supplier(m.supplierUser, &item);
            m.queue.clear();
            m.readIndex = 0;
            if (padTurn || result == 0 || (result != 1 && result != 2)) {
                if (!m.pad || m.padQueued) {
                    m.exhausted = true;
                    return;
                }
                if (out->producedEnd >= m.length) {
                    m.padQueued = m.exhausted = true;
                    return;
                }
                MixQueueItem gap;
                gap.start = m.length;
                gap.gap = true;
                m.queue.push_back(gap);
                m.padQueued = true;
            } else {
                m.queue.push_back(QueueItem(item, m.rate, result == 2));
            }
        }
        const MixQueueItem& item = m.queue[m.readIndex];
        if (item.start > out->producedEnd) return;
        if (!item.gap) Activate(out, m, item);
        ++m.readIndex;
        if (m.supplier) {
            m.queue.clear();
            m.readIndex = 0;
        }
    }
}

void FreeInner(ComplexState& m) {
    if (m.inner && m.innerOwned) SndFree(m.inner);
    m.inner = nullptr;
}

void RebuildMix(Sound* out, ComplexState& m) {
    std::int64_t gap = QueueEmpty(m) ? -1 : m.queue[m.readIndex].start - out->producedEnd;
    if (m.seekPending && out->producedEnd < out->seekTarget) {
        if (gap > 0 && out->producedEnd + gap <= out->seekTarget) {
            out->producedEnd += gap;
            out->firstKept += gap;
            return;
        }
        out->producedEnd = out->firstKept = out->seekTarget;
    }
    m.innerOffset = out->producedEnd;
    if (!m.active.empty()) {
        m.scratch.clear();
        for (const ActiveSound& a : m.active) {
            MixerInput in;
            in.sound = a.sound;
            in.owned = 0;
            in.offset = out->producedEnd - a.start - a.cropOffset;
            in.level = a.level;
            m.scratch.push_back(in);
        }
        MixerParams p;
        p.count = std::int32_t(m.scratch.size());
        p.inputs = m.scratch.data();
        p.end = gap < 0 ? -1 : gap - out->seekTarget;
        p.channels = -1;
        m.inner = AudioNewMixer(&p);
    } else if (QueueEmpty(m)) {
        if (m.endless) {
            SilenceParams p;
            p.length = -1;
            p.rate = m.rate;
            p.channels = m.channels;
            m.inner = AudioNewSilence(&p);
        }
    } else {
        SilenceParams p;
        p.length = m.firstBuild ? gap - out->seekTarget : gap;
        p.rate = m.rate;
        p.channels = m.channels;
        m.inner = AudioNewSilence(&p);
    }
    m.innerOwned = true;
    m.firstBuild = false;
}

void RefreshMix(Sound* out, ComplexState& m) {
    if (m.inner && (!m.inner->ended || m.inner->producedEnd + m.innerOffset > out->producedEnd)) return;
    for (std::size_t i = 0; i < m.active.size();) {
        const ActiveSound& a = m.active[i];
        // An ended sound whose end the output has reached (or passed, which
        // the inner Mixer's end at its shortest input rules out) goes.
        if (a.sound->ended && a.sound->producedEnd + a.cropOffset + a.start <= out->producedEnd) {
            SndFree(a.sound);
            m.active.erase(m.active.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    FreeInner(m);
    PullItems(out, m);
    RebuildMix(out, m);
}

void PumpComplex(Sound* out, ComplexState& m, const PumpBudget& budget) {
    const std::int64_t begin = out->producedEnd;
    while (budget.Left(out, begin)) {
        RefreshMix(out, m);
        if (!m.inner) return;
        Sound* inner = m.inner;
        const std::int64_t at = out->producedEnd - m.innerOffset;
        if (!SndPumpUntil(inner, at + 2048, 4, budget)) return;
        std::int64_t n = std::clamp<std::int64_t>(inner->producedEnd - at, 0, 2048);
        if (n > 0) {
            SndCopySamples(out, out->producedEnd, inner, at, std::int32_t(n));
            out->producedEnd += n;
            m.accessor(inner, -1, at + n, 0, 0, SndAccess32);
        }
    }
}

void DestroyComplex(Sound* sound) {
    auto* m = static_cast<ComplexState*>(sound->priv);
    for (ActiveSound& a : m->active) SndFree(a.sound);
    FreeInner(*m);
    CloseHandle(m->mutex);
    delete m;
}

std::int32_t ProduceComplexMix(Sound* sound) {
    auto* m = static_cast<ComplexState*>(sound->priv);
    const PumpBudget budget = AudioStartBudget(10);
    WaitForSingleObject(m->mutex, INFINITE);
    PumpComplex(sound, *m, budget);
    if (!m->inner && QueueEmpty(*m) && (m->exhausted || !m->supplier)) {
        sound->ended = 1;
        sound->pump = nullptr;
    }
    ReleaseMutex(m->mutex);
    return 0;
}

std::int32_t AudioSeekComplexMixer(Sound* sound, const SeekRequest* request) {
    auto* m = static_cast<ComplexState*>(sound->priv);
    sound->seekTarget = request->usePosition ? request->position : std::int64_t(request->seconds * sound->rate);
    if (m) m->seekPending = true;
    return 0;
}

const SoundNodeOps kComplexMixerOps{ProduceComplexMix, DestroyComplex, AudioSeekComplexMixer};

}  // namespace

std::intptr_t AudioComplexMixerCommand(std::int32_t command, Sound* mixer, std::intptr_t b) {
    if (!AudioIsNode(mixer, &kComplexMixerOps) || !mixer->priv) return -1;
    auto* m = static_cast<ComplexState*>(mixer->priv);
    switch (command) {
        case SndCmdMixUpdateItem: {
            if (!m->supplier) return 1;
            const auto* r = reinterpret_cast<const MixUpdateRequest*>(b);
            WaitForSingleObject(m->mutex, INFINITE);
            std::intptr_t result;
            if (QueueEmpty(*m) || m->queue[m->readIndex].id != r->id) {
                result = 2;
            } else {
                MixQueueItem next = QueueItem(*r->item, m->rate, false);
                if (next.start < m->queue[m->readIndex].start) {
                    result = 1;
                } else {
                    m->queue[m->readIndex] = next;
                    result = 0;
                }
            }
            ReleaseMutex(m->mutex);
            return result;
        }
        case SndCmdMixLock:
            WaitForSingleObject(m->mutex, INFINITE);
            return 1;
        case SndCmdMixUnlock:
            ReleaseMutex(m->mutex);
            return 1;
        default:
            return -1;
    }
}

Sound* AudioNewComplexMixer(const ComplexMixerParams* params) {
    auto* m = AudioNew<ComplexState>();
    if (!m) return nullptr;
    m->rate = params->rate;
    m->channels = params->channels;
    m->pad = params->padToLength != 0;
    m->endless = params->endless != 0 && !m->pad;
    m->length = std::int64_t(params->length * params->rate);
    m->supplier = params->supplier;
    m->supplierUser = params->supplierUser;
    try {
        if (m->supplier) {
            m->queue.reserve(1);
        } else {
            for (std::int32_t i = 0; i < params->staticCount; ++i) {
                m->queue.push_back(QueueItem(params->staticItems[i], m->rate, false));
            }
        }
        m->active.reserve(kMaxActive);
        m->scratch.reserve(kMaxActive);
    } catch (const std::bad_alloc&) {
        delete m;
        return nullptr;
    }
    SoundFormat format;
    format.channels = std::int16_t(std::clamp(params->channels, 0, 0x7FFF));
    format.rate = params->rate;
    format.bits = 16;
    Sound* out = SndCreate(SndTypeBuffer, &format);
    if (!out) {
        delete m;
        return nullptr;
    }
    AudioAttachNode(out, &kComplexMixerOps, m);
    m->accessor = SndGetAccessor();
    m->mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return out;
}

Sound* SndAdaptFormat(Sound* sound, std::int32_t channels, std::int32_t rate) {
    if (sound->channels != channels) {
        ChannelChangerParams p;
        p.source = sound;
        p.flags = 1;
        p.channels = channels;
        Sound* changed = AudioNewChannelChanger(&p);
        if (!changed) {
            SndFree(sound);
            return nullptr;
        }
        sound = changed;
    }
    if (sound->rate != rate) {
        ResampleParams p;
        p.source = sound;
        p.flags = 1;
        p.rate = rate;
        p.quality = 1;
        Sound* resampled = AudioNewResample(&p);
        if (!resampled) {
            SndFree(sound);
            return nullptr;
        }
        sound = resampled;
    }
    return sound;
}
