#include "audio/audio_crop.h"

#include <algorithm>

#include "audio/audio_error.h"
#include "host/kernel/handles.h"
#include "host/kernel/sync.h"
#include "host/kernel/time.h"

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
    if (c) {
        if (c->owned) SndFree(c->source);
        CloseHandle(c->mutex);
        delete c;
    }
    sound->priv = nullptr;
    sound->pump = sound->destroy = nullptr;
}

// One call of the pump; true when the crop has ended.
bool PumpCrop(Sound* sound, CropNode& c) {
    Sound* src = c.source;
    const std::uint32_t start = GetTickCount();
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
        if (GetTickCount() - start > 10) return false;
        src->pump(0, src);
    }
    const std::int64_t begin = sound->producedEnd;
    while (GetTickCount() - start <= 10 && sound->producedEnd - begin <= SndChunkSamples) {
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
        if (!SndPumpUntil(src, c.readPos + n, 4, start, 10)) return false;
        n = std::clamp<std::int64_t>(src->producedEnd - c.readPos, 0, n);
        if (n > 0) {
            if (c.state == Playing) {
                SndCopySamples(sound, sound->producedEnd, src, c.readPos, std::int32_t(n));
                sound->producedEnd += n;
            }
            c.readPos += n;
            c.accessor(src, -1, c.readPos, 0, 0, 2);
        }
        if ((src->ended || !src->pump) && n == 0) return true;
    }
    return (src->ended || !src->pump) && c.state == Playing && c.readPos >= src->producedEnd;
}

std::int32_t CropPump(std::int16_t message, Sound* sound) {
    auto* c = static_cast<CropNode*>(sound->priv);
    if (message == -1) {
        DestroyCrop(sound);
        return 0;
    }
    if (message == -5) return c && c->state == Playing ? 1 : 0;
    if (message != 0 || !c) return -1;
    WaitForSingleObject(c->mutex, INFINITE);
    bool ended = PumpCrop(sound, *c);
    ReleaseMutex(c->mutex);
    if (ended) {
        sound->ended = 1;
        DestroyCrop(sound);
    }
    return 0;
}

std::int32_t CropSeek(Sound* sound, const SeekRequest* request) {
    sound->seekTarget = request->usePosition ? request->position : std::int64_t(request->seconds * sound->rate);
    return 0;
}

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
    out->priv = c;
    out->pump = out->destroy = CropPump;
    out->seekHandler = CropSeek;
    c->accessor = SndGetAccessor();
    c->mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return out;
}
