#include "audio/graph/volume_fader.h"

#include <algorithm>
#include <vector>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"
#include "host/kernel/handles.h"
#include "host/kernel/math.h"
#include "host/kernel/sync.h"

namespace {

struct FaderState {
    Sound* source = nullptr;
    bool owned = false;
    SampleAccessor accessor = nullptr;
    std::vector<VolumePoint> points;
    HANDLE mutex = 0;
    bool started = false;
};

void DestroyFader(Sound* sound) {
    auto* f = static_cast<FaderState*>(sound->priv);
    if (f->owned) SndFree(f->source);
    CloseHandle(f->mutex);
    delete f;
}

std::int32_t VolumeAt(const FaderState& f, std::size_t i, std::int64_t position) {
    const VolumePoint& a = f.points[i];
    if (i + 1 >= f.points.size() || a.volume == f.points[i + 1].volume) return a.volume;
    const VolumePoint& b = f.points[i + 1];
    return a.volume + MulDiv(INT(position - a.position), b.volume - a.volume, INT(b.position - a.position));
}

// The point at or before the position whose successor is after it.
std::size_t SegmentAt(const FaderState& f, std::int64_t position) {
    std::size_t i = 0;
    while (i + 1 < f.points.size() && f.points[i + 1].position <= position) ++i;
    return i;
}

void PumpFader(Sound* sound, FaderState& f) {
    Sound* src = f.source;
    const PumpBudget budget = AudioStartBudget(10);
    while (!f.started) {
        if (src->ended || !src->pump || src->producedEnd > src->firstKept) {
            sound->firstKept = sound->producedEnd = src->firstKept;
            f.started = true;
            break;
        }
        if (!budget.TimeLeft()) return;
        src->pump(SndMsgProduce, src);
    }
    const std::int64_t begin = sound->producedEnd;
    while (budget.Left(sound, begin)) {
        std::int64_t p = sound->producedEnd;
        std::size_t i = SegmentAt(f, p);
        std::int64_t g = 2048;
        if (i + 1 < f.points.size()) g = std::min<std::int64_t>(g, f.points[i + 1].position - p);
        if (!SndPumpUntil(src, p + g, 4, budget)) return;
        std::int64_t n = std::clamp<std::int64_t>(src->producedEnd - p, 0, g);
        if (n <= 0) break;
        for (std::int32_t c = 0; c < sound->channels; ++c) {
            const auto* in = static_cast<const std::int32_t*>(f.accessor(src, c, p, std::int32_t(n), 0, SndAccess32));
            auto* out = static_cast<std::int32_t*>(f.accessor(sound, c, p, std::int32_t(n), 1, SndAccess32));
            if (!out) continue;
            for (std::int64_t s = 0; s < n; ++s) {
                std::int32_t v = VolumeAt(f, i, p + s);
                std::int32_t x = in ? in[s] : 0;
                std::uint32_t product = std::uint32_t((x >> 10) * 4) * std::uint32_t(v);
                out[s] = std::int32_t(product & ~std::uint32_t(1023));
            }
        }
        sound->producedEnd += n;
        f.accessor(src, -1, sound->producedEnd, 0, 0, SndAccess32);
        while (f.points.size() >= 2 && f.points[1].position <= sound->producedEnd) f.points.erase(f.points.begin());
    }
}

std::int32_t ProduceFaded(Sound* sound) {
    auto* f = static_cast<FaderState*>(sound->priv);
    WaitForSingleObject(f->mutex, INFINITE);
    PumpFader(sound, *f);
    Sound* src = f->source;
    if ((src->ended || !src->pump) && sound->producedEnd >= src->producedEnd) {
        ReleaseMutex(f->mutex);
        sound->ended = 1;
        AudioEndNode(sound);
        return 0;
    }
    ReleaseMutex(f->mutex);
    return 0;
}

std::int32_t FaderSeek(Sound* sound, const SeekRequest* request) {
    auto* f = static_cast<FaderState*>(sound->priv);
    sound->seekTarget = request->usePosition ? request->position : std::int64_t(request->seconds * sound->rate);
    if (!f) return 0;
    return AudioSeek(f->source, request);
}

const SoundNodeOps kFaderOps{ProduceFaded, DestroyFader, FaderSeek};

std::int32_t SetPoint(const Sound* sound, FaderState& f, const FaderPointRequest& r) {
    std::int64_t position = std::int64_t(r.seconds * sound->rate);
    if (position < sound->producedEnd) return 1;
    std::int32_t volume = std::int32_t(*r.volume * 256);
    auto at = std::lower_bound(f.points.begin(), f.points.end(), position,
                               [](const VolumePoint& p, std::int64_t x) { return p.position < x; });
    if (at != f.points.end() && at->position == position) {
        at->volume = volume;
    } else {
        f.points.insert(at, VolumePoint{position, volume});
    }
    return 0;
}

std::int32_t RemovePoint(const Sound* sound, FaderState& f, double seconds) {
    std::int64_t position = std::int64_t(seconds * sound->rate);
    if (position <= sound->producedEnd) return 1;
    for (auto it = f.points.begin(); it != f.points.end(); ++it) {
        if (it->position == position) {
            f.points.erase(it);
            return 0;
        }
    }
    return 2;
}

// The fader's state while it plays; null once it has ended and has no
// points left to change.
FaderState* LiveFader(Sound* fader) {
    auto* f = fader ? static_cast<FaderState*>(fader->priv) : nullptr;
    return f && AudioIsNode(fader, &kFaderOps) ? f : nullptr;
}

std::intptr_t FaderCommand(std::int32_t command, Sound* sound, FaderState& f, std::intptr_t b, std::intptr_t c) {
    const double rate = sound->rate > 0 ? sound->rate : 1;
    switch (command) {
        case SndCmdFaderSetPoint:
            return SetPoint(sound, f, *reinterpret_cast<const FaderPointRequest*>(b));
        case SndCmdFaderRemovePoint:
            return RemovePoint(sound, f, *reinterpret_cast<const double*>(b));
        case SndCmdFaderValueAt: {
            auto* r = reinterpret_cast<FaderPointRequest*>(b);
            r->seconds = double(sound->producedEnd) / rate;
            if (r->volume) {
                std::size_t i = SegmentAt(f, sound->producedEnd);
                *r->volume = double(VolumeAt(f, i, sound->producedEnd)) / 256;
            }
            return 0;
        }
        case SndCmdFaderGetPoint: {
            auto* r = reinterpret_cast<FaderPointRequest*>(c);
            if (b < 0 || std::size_t(b) >= f.points.size()) return -1;
            r->seconds = double(f.points[std::size_t(b)].position) / rate;
            if (r->volume) *r->volume = double(f.points[std::size_t(b)].volume) / 256;
            return 0;
        }
        default:
            return -1;
    }
}

}  // namespace

std::int32_t AudioFaderSetPoint(Sound* fader, const FaderPointRequest* request) {
    FaderState* f = LiveFader(fader);
    if (!f) return -1;
    WaitForSingleObject(f->mutex, INFINITE);
    std::int32_t result = SetPoint(fader, *f, *request);
    ReleaseMutex(f->mutex);
    return result;
}

std::int32_t AudioFaderRemovePoint(Sound* fader, double seconds) {
    FaderState* f = LiveFader(fader);
    if (!f) return -1;
    WaitForSingleObject(f->mutex, INFINITE);
    std::int32_t result = RemovePoint(fader, *f, seconds);
    ReleaseMutex(f->mutex);
    return result;
}

std::intptr_t AudioFaderCommand(std::int32_t command, Sound* fader, std::intptr_t b, std::intptr_t c) {
    FaderState* f = LiveFader(fader);
    if (!f) return -1;
    WaitForSingleObject(f->mutex, INFINITE);
    if (command == SndCmdFaderLock) return 1;
    std::intptr_t result = command == SndCmdFaderUnlock ? 1 : FaderCommand(command, fader, *f, b, c);
    ReleaseMutex(f->mutex);
    if (command == SndCmdFaderUnlock) ReleaseMutex(f->mutex);
    return result;
}

Sound* AudioNewVolumeFader(const VolumeFaderParams* params) {
    Sound* src = params->source;
    if (!src || src->type != SndTypeBuffer) return nullptr;
    auto* f = AudioNew<FaderState>();
    if (!f) return nullptr;
    f->source = src;
    f->owned = (params->flags & 1) != 0;
    try {
        f->points.reserve(256);
        f->points.push_back(VolumePoint{0, 256});
    } catch (const std::bad_alloc&) {
        delete f;
        return nullptr;
    }
    SoundFormat format;
    AudioGetFormat(src, &format);
    Sound* out = SndCreate(SndTypeBuffer, &format);
    if (!out) {
        delete f;
        return nullptr;
    }
    SndCopyAttributes(src, out);
    AudioAttachNode(out, &kFaderOps, f);
    f->accessor = SndGetAccessor();
    f->mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return out;
}
