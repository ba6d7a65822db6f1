#include "audio/graph/sound.h"

#include <cstring>

#include "audio/graph/wave_tap.h"

void AudioFreeSound(Sound* sound) {
    AudioEndWaveTap(sound);
    AudioFreeStore(sound);
    if (sound->destroy) sound->destroy(SndMsgDestroy, sound);
    delete sound;
}

std::int32_t AudioSeek(Sound* sound, const SeekRequest* request) {
    if (!sound || !sound->seekHandler) return -1;
    return sound->seekHandler(sound, request);
}

void SndCopyAttributes(const Sound* from, Sound* to) { to->kindTag = from->kindTag; }

SampleAccessor SndGetAccessor() { return &AudioAccessSamples; }

void SndCopySamples(Sound* to, std::int64_t toPos, Sound* from, std::int64_t fromPos, std::int32_t n) {
    for (std::int32_t ch = 0; ch < to->channels; ++ch) {
        const void* in = AudioAccessSamples(from, ch, fromPos, n, 0, SndAccess32);
        void* out = AudioAccessSamples(to, ch, toPos, n, 1, SndAccess32);
        if (!out) continue;
        if (in) {
            std::memcpy(out, in, sizeof(std::int32_t) * std::size_t(n));
        } else {
            std::memset(out, 0, sizeof(std::int32_t) * std::size_t(n));
        }
    }
}

Sound* SndCreate(std::int16_t, const SoundFormat* format) { return AudioNewSound(format); }

void SndGetFormat(const Sound* sound, SoundFormat* format) {
    if (sound) AudioGetFormat(sound, format);
}

std::int32_t SndFree(Sound* sound) {
    if (sound) AudioFreeSound(sound);
    return 0;
}
