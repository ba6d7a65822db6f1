#include "audio/show/show_sound.h"

#include <algorithm>
#include <mutex>

#include "audio/graph/audio_crop.h"
#include "audio/graph/volume_fader.h"
#include "host/kernel/time.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"

namespace {

// The soundtrack faders whose envelopes a schedule keeps. The ducking must
// never command a fader that may be freed, so its envelope is dropped as
// soon as that can happen: when the fader ends, or when its source ends
// (the mixer frees ended faders; a fader whose source is gone goes within a
// block), both seen through the fader's pump (WatchedFaderPump); or when
// the fader is freed before, which frees its source (WatchedSourceDestroy).
struct FaderWatch {
    Sound* fader;
    SoundPump pump;
    Sound* source;
    SoundPump sourceDestroy;
    SndShowSchedule* schedule;
};
std::mutex gWatchLock;
std::vector<FaderWatch> gWatches;

std::int32_t WatchedFaderPump(std::int16_t message, Sound* fader);
std::int32_t WatchedSourceDestroy(std::int16_t message, Sound* source);

// The watch whose fader or source is `sound`; with `take`, out of the list.
bool FindWatch(Sound* FaderWatch::*member, const Sound* sound, FaderWatch& out, bool take) {
    std::lock_guard<std::mutex> lock(gWatchLock);
    auto it = std::find_if(gWatches.begin(), gWatches.end(), [&](const FaderWatch& w) { return w.*member == sound; });
    if (it == gWatches.end()) return false;
    out = *it;
    if (take) gWatches.erase(it);
    return true;
}

// Puts back the pump and destroy of sounds that stay alive.
void Unwatch(const FaderWatch& w, bool fader, bool source) {
    if (fader && w.fader->pump == WatchedFaderPump) w.fader->pump = w.pump;
    if (source && w.source->destroy == WatchedSourceDestroy) w.source->destroy = w.sourceDestroy;
}

std::int32_t WatchedFaderPump(std::int16_t message, Sound* fader) {
    FaderWatch w{};
    if (!FindWatch(&FaderWatch::fader, fader, w, false)) return -1;
    const std::int32_t result = w.pump(message, fader);
    if (fader->ended || !fader->pump) {
        // Its source went with its private state.
        if (FindWatch(&FaderWatch::fader, fader, w, true)) SndDropEnvelope(*w.schedule, fader);
    } else if (w.source->destroy != WatchedSourceDestroy) {
        // The source ended by itself: the fader may now be freed unseen.
        if (FindWatch(&FaderWatch::fader, fader, w, true)) {
            Unwatch(w, true, false);
            SndDropEnvelope(*w.schedule, fader);
        }
    }
    return result;
}

std::int32_t WatchedSourceDestroy(std::int16_t message, Sound* source) {
    FaderWatch w{};
    if (!FindWatch(&FaderWatch::source, source, w, true)) return -1;
    const std::int32_t result = w.sourceDestroy(message, source);
    SndDropEnvelope(*w.schedule, w.fader);
    return result;
}

void Watch(Sound* fader, Sound* source, SndShowSchedule& schedule) {
    std::lock_guard<std::mutex> lock(gWatchLock);
    gWatches.push_back({fader, fader->pump, source, source->destroy, &schedule});
    fader->pump = WatchedFaderPump;
    source->destroy = WatchedSourceDestroy;
}

void ApplyChanges(Sound* fader, const std::vector<FaderPointChange>& changes) {
    for (const FaderPointChange& c : changes) {
        double volume = c.volume;
        if (c.remove) {
            AudioFaderRemovePoint(fader, c.seconds);
        } else {
            FaderPointRequest request{c.seconds, &volume};
            AudioFaderSetPoint(fader, &request);
        }
    }
}

// The cue's file decoded on demand, or null.
Sound* OpenCueFile(const SndShowCue& cue) {
    FileStream* stream = CacheOpen(cue.fileName.c_str());
    if (!stream) return nullptr;
    const std::int16_t type = SndProbe(stream);
    Sound* sound = type < 0 ? nullptr : SndOpen(type, stream);
    if (!sound) StreamClose(stream);
    return sound;
}

}  // namespace

int SndScheduleShow(SndShowSchedule& schedule, SndShowView& show) {
    SndBuildSchedule(schedule, show);
    return 0;
}

void SndUnscheduleShow(SndShowSchedule& schedule) {
    {
        std::lock_guard<std::mutex> lock(gWatchLock);
        for (const FaderWatch& w : gWatches) {
            if (w.schedule == &schedule) Unwatch(w, true, true);
        }
        std::erase_if(gWatches, [&schedule](const FaderWatch& w) { return w.schedule == &schedule; });
    }
    schedule.envelopes.clear();
    if (!schedule.show) return;
    auto release = [](SndShowCue& cue) {
        SndFree(cue.sound);
        cue.sound = nullptr;
    };
    for (SndShowCue& cue : schedule.show->cues) release(cue);
    for (SndShowSlide& slide : schedule.show->slides) release(slide.sound);
}

std::int32_t SndTakeItemSound(void* user, Sound** sound) {
    auto* cue = static_cast<SndShowCue*>(user);
    *sound = cue->sound;
    cue->sound = nullptr;
    return 1;
}

std::int32_t SndSupplyShowItem(void* user, MixItem* item) {
    auto& schedule = *static_cast<SndShowSchedule*>(user);
    const std::int64_t elapsed = std::int32_t(GetTickCount() - schedule.show->showClock.load());
    // A cue whose Sound cannot be made is passed over; after a whole round
    // of failures the mixer is asked to come back later rather than spin.
    const std::size_t rounds = schedule.slideCues.size() + schedule.track.size() + 1;
    for (std::size_t tries = 0; tries < rounds; ++tries) {
        const SndShowChoice choice = SndTakeShowChoice(schedule, elapsed);
        if (choice.kind == SndChoiceKind::None) return 0;
        if (choice.kind == SndChoiceKind::Gap) {
            *item = MixItem();
            item->start = choice.startSeconds;
            return 2;
        }
        Sound* sound = SndMakeShowSound(schedule, *choice.cue, choice.kind == SndChoiceKind::Slide);
        if (!sound) continue;
        choice.cue->sound = sound;
        *item = MixItem{choice.id, 1, choice.startSeconds, SndTakeItemSound, choice.cue, choice.level};
        return 1;
    }
    *item = MixItem();
    item->start = double(elapsed + 4000) / 1000;
    return 2;
}

Sound* SndMakeShowSound(SndShowSchedule& schedule, SndShowCue& cue, bool slideCue) {
    Sound* sound = OpenCueFile(cue);
    if (!sound) return nullptr;
    const SndShowView& show = *schedule.show;
    const SndCuePlan plan = SndPlanCue(schedule, cue, slideCue, schedule.pending.start);
    if (plan.crop) {
        AudioCropParams crop;
        crop.source = sound;
        crop.flags = 1;
        crop.startSeconds = double(plan.cropStart) / 1000;
        crop.endSeconds = double(plan.cropEnd) / 1000;
        crop.usePositions = 0;
        if (Sound* cropped = AudioNewCrop(&crop)) sound = cropped;
    }
    Sound* source = sound;
    VolumeFaderParams faderParams;
    faderParams.source = sound;
    faderParams.flags = 1;
    Sound* fader = AudioNewVolumeFader(&faderParams);
    if (fader) {
        ApplyChanges(fader, plan.faderPoints);
        sound = fader;
    }
    if (!slideCue) {
        TrackEnvelope envelope = schedule.pending;
        SndSetEnvelopeFades(schedule, cue, envelope, plan.fadeIn, plan.fadeOut, plan.d);
        // Without a fader to duck, or one that cannot be watched, no envelope.
        if (fader && fader->pump && source->destroy) {
            envelope.fader = fader;
            Watch(fader, source, schedule);
            SndStoreEnvelope(schedule, std::move(envelope));
        }
        return sound;
    }
    const bool showDuck = cue.useShowDuck != 0;
    const std::int64_t down = std::max<std::int64_t>(showDuck ? show.duckFadeDown : cue.duckFadeDown, 0);
    const std::int64_t up = std::max<std::int64_t>(showDuck ? show.duckFadeUp : cue.duckFadeUp, 0);
    const std::int64_t percent = showDuck ? show.duckPercent : cue.duckPercent;
    const std::int32_t duck = std::int32_t(std::clamp<std::int64_t>(std::int64_t(show.trackVolume) * percent / 100, INT32_MIN, INT32_MAX));
    const std::int64_t t = schedule.slideStart;
    SndDuckTracks(schedule, t - down, t + plan.d + up, duck, down, up);
    return sound;
}

void SndDuckTracks(SndShowSchedule& schedule, std::int64_t a, std::int64_t b, std::int32_t duck, std::int64_t down,
                   std::int64_t up) {
    LevelPoint points[4];
    if (!SndDuckCurve(a, b, schedule.show->trackVolume, duck, down, up, points)) return;
    for (TrackEnvelope& envelope : schedule.envelopes) {
        ApplyChanges(envelope.fader, SndMergeDuckPoints(envelope, a, b, points, 4));
    }
}
