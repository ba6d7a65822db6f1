#include "player/menu_music.h"

#include <mutex>

#include "audio/graph/complex_mixer.h"
#include "audio/output/output.h"
#include "audio/graph/sound.h"
#include "audio/output/sound_stream.h"
#include "host/kernel/mm_timer.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"
#include "player/launch_state.h"
#include "player/show_file.h"
#include "player/show_playback.h"

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kChannels = 2;

struct MenuMusic {
    ShowHeader* show = nullptr;  // whose music, while any part of it exists
    SoundStream stream;  // the music on its output
    UINT timerId = 0;
    bool timerOn = false;
    bool stopping = false;  // set by a stop before the timer is killed
};

// One lock covers the state: the refill (with its restart) holds it for its
// whole run, and start, resume and stop take it too, so none of them meets a
// half-made output.
std::mutex gLock;
MenuMusic gMusic;

// The file's sound at the output's format, or null.
Sound* OpenMusic(const char* name) {
    FileStream* stream = CacheOpen(name);
    if (!stream) return nullptr;
    const std::int16_t type = SndProbe(stream);
    Sound* sound = type == -1 ? nullptr : SndOpen(type, stream);
    if (!sound) {
        StreamClose(stream);
        return nullptr;
    }
    return SndAdaptFormat(sound, kChannels, kRate);
}

void FreeParts(MenuMusic& m) {
    SndStreamClose(m.stream);
    if (m.stream.sound) {
        SndFree(m.stream.sound);
        m.stream.sound = nullptr;
    }
}

// The show's music opened and a fresh output primed with it; false without
// a music.
bool OpenParts(MenuMusic& m, ShowHeader* show) {
    m.stream.sound = OpenMusic(show->menuMusic);
    if (!m.stream.sound) return false;
    SndStreamOpen(m.stream, Launch.splashWindow, kChannels, kRate);
    if (m.stream.output) SndStreamPrime(m.stream);
    return true;
}

void Resume(MenuMusic& m) {
    if (ShowSoundOutputAllowed() && m.stream.output && m.stream.sound) OutPlay(m.stream.output);
}

}  // namespace

void MenuStartMusic(ShowHeader* show) {
    if (!show || !ShowSoundAllowed() || !show->menuMusic[0]) return;
    MenuStopMusic();
    {
        std::lock_guard<std::mutex> lock(gLock);
        gMusic.show = show;
        if (!OpenParts(gMusic, show)) {
            gMusic = MenuMusic();
            return;
        }
    }
    const DWORD_PTR user = reinterpret_cast<DWORD_PTR>(show);
    UINT id = timeSetEvent(20, 5, MenuMusicTimerProc, user, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    if (id == 0) id = timeSetEvent(20, 5, MenuMusicTimerProc, user, TIME_PERIODIC);
    std::lock_guard<std::mutex> lock(gLock);
    gMusic.timerId = id;
    gMusic.timerOn = true;
}

void MenuResumeMusic(ShowHeader* show) {
    std::lock_guard<std::mutex> lock(gLock);
    if (show && gMusic.show == show) Resume(gMusic);
}

void MenuStopMusic() {
    UINT id = 0;
    bool timerOn = false;
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gMusic.show) return;
        gMusic.stopping = true;
        id = gMusic.timerId;
        timerOn = gMusic.timerOn;
    }
    // Outside the lock: a synchronous kill waits for a running refill,
    // which needs the lock to finish.
    if (timerOn) timeKillEvent(id);
    std::lock_guard<std::mutex> lock(gLock);
    FreeParts(gMusic);
    gMusic = MenuMusic();
}

void MenuStopMusic(ShowHeader* show) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!show || gMusic.show != show) return;
    }
    MenuStopMusic();
}

void MenuPumpMusic(ShowHeader* show) {
    std::lock_guard<std::mutex> lock(gLock);
    MenuMusic& m = gMusic;
    if (!ShowSoundAllowed() || !show || m.show != show || m.stopping || !m.stream.sound || !m.stream.output) return;
    if (SndStreamRefill(m.stream)) {
        // Again from the beginning on a fresh output; the timer stays.
        FreeParts(m);
        if (OpenParts(m, show)) Resume(m);
    }
}

void MenuMusicTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    MenuPumpMusic(reinterpret_cast<ShowHeader*>(user));
}

bool MenuMusicTimerOn() {
    std::lock_guard<std::mutex> lock(gLock);
    return gMusic.timerOn;
}

bool MenuMusicHasOutput() {
    std::lock_guard<std::mutex> lock(gLock);
    return gMusic.stream.output != nullptr;
}
