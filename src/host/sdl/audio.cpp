// The SDL sound output: one SDL audio device per stream in the stream's own
// format (SDL converts to what the card takes); SDL's callback pulls the
// bytes from the stream as they play and applies its volume and pan. The
// stream's frequency changes are not followed: it plays at its format's rate.
// Without a sound device the program says so once and plays silently.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/audio/audio_stream.h"
#include "host/sdl/sdl.h"

namespace host::sdl {

namespace {

void Callback(void* user, Uint8* out, int length) {
    auto* stream = static_cast<AudioStream*>(user);
    std::lock_guard lock(stream->mutex);
    stream->Pull(out, DWORD(length));
    if (stream->format.bits != 16 || (stream->leftGain == 1.0 && stream->rightGain == 1.0)) return;
    auto* samples = reinterpret_cast<Sint16*>(out);
    const int count = length / 2;
    const int channels = stream->format.channels;
    for (int i = 0; i < count; ++i) {
        double gain = channels == 2 && i % 2 ? stream->rightGain : stream->leftGain;
        samples[i] = Sint16(std::clamp(samples[i] * gain, -32768.0, 32767.0));
    }
}

void Silent(const char*, int, const char*, int, const char*, ...) {}

// ALSA, which SDL tries while it looks for a device, writes every failure
// of its own to the standard error stream; those lines stay off it unless
// KALIDOR_SOUND_MESSAGES=1 asks for them. The library is SDL's, loaded by
// name, so the program runs also where it is missing.
void QuietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* asked = std::getenv("KALIDOR_SOUND_MESSAGES");
        if (asked && std::strcmp(asked, "1") == 0) return;
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!alsa) return;
        using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto set = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&Silent);
    });
}

void SayNoDevice() {
    static std::once_flag once;
    std::call_once(once, [] { std::fprintf(stderr, "kalidor: no sound device; playing without sound\n"); });
}

bool Available() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    QuietSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    SayNoDevice();
    return false;
}

bool Open(AudioStream* stream) {
    if (!Available()) return false;
    SDL_AudioSpec want{};
    want.freq = int(stream->format.rate);
    want.format = stream->format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = Uint8(stream->format.channels);
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = stream;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SayNoDevice();
        return false;
    }
    stream->backEndData = reinterpret_cast<void*>(std::uintptr_t(device));
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void Close(AudioStream* stream) {
    auto device = SDL_AudioDeviceID(reinterpret_cast<std::uintptr_t>(stream->backEndData));
    if (device) SDL_CloseAudioDevice(device);
    stream->backEndData = nullptr;
}

void Sync(AudioStream*) {}

const AudioBackEnd kAudio = {"sdl", &Available, &Open, &Close, &Sync};

}  // namespace

const AudioBackEnd& AudioOps() { return kAudio; }

}  // namespace host::sdl
