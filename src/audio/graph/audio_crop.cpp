#include "audio/graph/audio_crop.h"

#include <algorithm>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"
#include "host/kernel/handles.h"
#include "host/kernel/sync.h"

namespace {

enum CropState { Created, Seeking, Skipping, Playing, Done };

struct CropNode {
    Sound* source = nullptr;
    std::int64_t start = 0, end = 0;
    SampleAccessor accessor = nullptr;
    HANDLE mutex = 0;
    bool owned = false;
    std::int64_t readPos = 0;
    CropState state = Created;
};

void DestroyCrop(Sound* sound) {
    auto* c = static_cast<CropNode*>(sound->priv);
    if (c->owned) SndFree(c->source);
    CloseHandle(c->mutex);
    delete c;
}

// One call of the pump; true when the crop has ended.
bool PumpCrop(Sound* sound, CropNode& c) {
    Sound* src = c.source;
    const PumpBudget budget = AudioStartBudget(10);
    if (c.state == Created) {
        SeekRequest seek;
        seek.position = c.start + sound->seekTarget;
        seek.usePosition = 1;
        AudioSeek(src, &seek);
        c.state = Seeking;
    }
    while (c.state == Seeking) {
        if (src->ended || !src->pump || src->producedEnd > src->firstKept) {
            c.readPos = src->firstKept;
            c.state = Skipping;
            break;
        }
        if (!budget.TimeLeft()) return false;
        src->pump(SndMsgProduce, src);
    }
    const std::int64_t begin = sound->producedEnd;
    while (budget.Left(sound, begin)) {
        std::int64_t n = 0;
        if (c.state == Skipping) {
            std::int64_t k = c.start + sound->seekTarget - c.readPos;
            if (k > 0) {
                n = std::min<std::int64_t>(k, 2048);
            } else {
                c.state = Playing;
                sound->firstKept = sound->producedEnd = sound->seekTarget;
            }
        }
        if (c.state == Playing) {
            n = std::min<std::int64_t>(c.end - c.readPos, 2048);
            if (n <= 0) {
                c.state = Done;
                return true;
            }
        }
        if (!SndPumpUntil(src, c.readPos + n, 4, budget)) return false;
        n = std::clamp<std::int64_t>(src->producedEnd - c.readPos, 0, n);
        if (n > 0) {
            if (c.state == Playing) {
                SndCopySamples(sound, sound->producedEnd, src, c.readPos, std::int32_t(n));
                sound->producedEnd += n;
            }
            c.readPos += n;
            c.accessor(src, -1, c.readPos, 0, 0, SndAccess32);
        }
        if ((src->ended || !src->pump) && n == 0) return true;
    }
    return (src->ended || !src->pump) && c.state == Playing && c.readPos >= src->producedEnd;
}

std::int32_t ProduceCropped(Sound* sound) {
    auto* c = static_cast<CropNode*>(sound->priv);
    WaitForSingleObject(c->mutex, INFINITE);
    bool ended = PumpCrop(sound, *c);
    ReleaseMutex(c->mutex);
    if (ended) {
        sound->ended = 1;
        AudioEndNode(sound);
    }
    return 0;
}

std::int32_t CropQuery(std::int16_t message, Sound* sound) {
    if (message != SndMsgIsPlaying) return -1;
    auto* c = static_cast<CropNode*>(sound->priv);
    return c && c->state == Playing ? 1 : 0;
}

std::int32_t CropSeek(Sound* sound, const SeekRequest* request) {
    sound->seekTarget = request->usePosition ? request->position : std::int64_t(request->seconds * sound->rate);
    return 0;
}

const SoundNodeOps kCropOps{ProduceCropped, DestroyCrop, CropSeek, CropQuery};

}  // namespace

Sound* AudioNewCrop(const AudioCropParams* params) {
    Sound* src = params->source;
    if (!src) return nullptr;
    auto* c = AudioNew<CropNode>();
    if (!c) return nullptr;
    SoundFormat format;
    AudioGetFormat(src, &format);
    Sound* out = SndCreate(SndTypeBuffer, &format);
    if (!out) {
        delete c;
        return nullptr;
    }
    c->source = src;
    c->owned = (params->flags & 1) != 0;
    if (params->usePositions) {
        c->start = params->start;
        c->end = params->end;
    } else {
        c->start = std::int64_t(params->startSeconds * src->rate);
        c->end = std::int64_t(params->endSeconds * src->rate);
    }
    SndCopyAttributes(src, out);
    AudioAttachNode(out, &kCropOps, c);
    c->accessor = SndGetAccessor();
    c->mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return out;
}
