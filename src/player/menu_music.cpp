#include "player/menu_music.h"

#include <mutex>

#include "audio/complex_mixer.h"
#include "audio/output.h"
#include "audio/sound.h"
#include "host/kernel/mm_timer.h"
#include "platform/file_stream.h"
#include "player/launch_state.h"
#include "player/show_file.h"
#include "player/show_playback.h"
#include "player/sound_block.h"

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kChannels = 2;

struct MenuMusic {
    ShowHeader* show = nullptr;  // whose music, while any part of it exists
    Sound* music = nullptr;
    OutputHandle* output = nullptr;
    std::int64_t framesWritten = 0;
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

bool AllWritten(const MenuMusic& m) { return SoundAllWritten(m.music, m.framesWritten); }
bool WriteBlock(MenuMusic& m) { return SoundWriteBlock(m.music, m.output, m.framesWritten); }

void FreeParts(MenuMusic& m) {
    if (m.output) {
        OutStop(m.output);
        OutClose(m.output);
        OutFreeHandle(m.output);
        m.output = nullptr;
    }
    if (m.music) {
        SndFree(m.music);
        m.music = nullptr;
    }
}

// The show's music opened and a fresh output primed with it; false without
// a music.
bool OpenParts(MenuMusic& m, ShowHeader* show) {
    m.music = OpenMusic(show->menuMusic);
    if (!m.music) return false;
    m.output = OutNewHandle();
    if (m.output) {
        OutOpenDirectSound(m.output, Launch.splashWindow, kChannels, kRate, 16);
        m.framesWritten = 0;
        while (OutGetWritable(m.output) / 4 > SoundBlockFrames - 1) {
            if (AllWritten(m) || !WriteBlock(m)) break;
        }
    }
    return true;
}

void Resume(MenuMusic& m) {
    if (ShowSoundOutputAllowed() && m.output && m.music) OutPlay(m.output);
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
    if (!ShowSoundAllowed() || !show || m.show != show || m.stopping || !m.music || !m.output) return;
    while (!OutIsFinished(m.output)) {
        if (OutGetWritable(m.output) / 4 < SoundBlockFrames) return;
        // Once everything is written the music ends even when the last
        // block went out while priming.
        if (!AllWritten(m) && !WriteBlock(m)) return;
        SndGetAccessor()(m.music, -1, m.framesWritten, 0, 0, 1);
        if (AllWritten(m)) {
            // Again from the beginning on a fresh output; the timer stays.
            OutMarkEnd(m.output);
            FreeParts(m);
            if (OpenParts(m, show)) Resume(m);
            return;
        }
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
    return gMusic.output != nullptr;
}
