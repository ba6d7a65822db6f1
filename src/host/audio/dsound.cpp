#include "host/audio/dsound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/desktop/user.h"
#include "host/kernel/modules.h"

namespace {

std::atomic<bool> gRefusePriority{false};
std::atomic<bool> gFailCreateBuffer{false};
std::atomic<int> gObjects{0};
std::atomic<int> gBuffers{0};

class SecondaryBuffer;
std::mutex gLiveMutex;
std::vector<SecondaryBuffer*> gLive;

bool ValidFormat(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels >= 1 && f->nChannels <= 8 &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 100 &&
           f->nSamplesPerSec <= 200000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// The device plays ahead of the play cursor by this much: the write cursor.
DWORD LeadBytes(const host::AudioFormat& f) { return f.rate / 100 * f.BlockAlign(); }

class SecondaryBuffer final : public IDirectSoundBuffer, public host::AudioStream {
public:
    SecondaryBuffer(const WAVEFORMATEX& f, DWORD bytes) : ring_(bytes, f.wBitsPerSample == 8 ? 0x80 : 0) {
        format.channels = f.nChannels;
        format.rate = f.nSamplesPerSec;
        format.bits = f.wBitsPerSample;
        frequency_ = f.nSamplesPerSec;
        ++gBuffers;
        std::lock_guard lock(gLiveMutex);
        gLive.push_back(this);
    }
    ~SecondaryBuffer() override {
        --gBuffers;
        std::lock_guard lock(gLiveMutex);
        gLive.erase(std::find(gLive.begin(), gLive.end(), this));
    }

    bool Start() { return host::HostAudio().open(this); }

    DWORD Pull(BYTE* out, DWORD bytes) override {
        const BYTE silence = format.bits == 8 ? 0x80 : 0;
        const DWORD size = DWORD(ring_.size());
        DWORD played = 0;
        while (bytes > 0) {
            if (!playing_ || lost_) {
                std::memset(out, silence, bytes);
                return played;
            }
            DWORD part = std::min(bytes, size - play_);
            std::memcpy(out, ring_.data() + play_, part);
            out += part;
            bytes -= part;
            played += part;
            play_ += part;
            if (play_ == size) {
                play_ = 0;
                if (!looping_) playing_ = false;  // a buffer played once stops at its end
            }
        }
        return played;
    }
    bool Playing() const override { return playing_ && !lost_; }
    DWORD Frequency() const override { return frequency_; }

    ULONG Release() override {
        host::HostAudio().close(this);
        delete this;
        return 0;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        std::lock_guard lock(mutex);
        Sync();
        if (play) *play = play_;
        if (write) *write = playing_ ? (play_ + LeadBytes(format)) % DWORD(ring_.size()) : play_;
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                 DWORD flags) override {
        std::lock_guard lock(mutex);
        Sync();
        if (lost_) return DSERR_BUFFERLOST;
        const DWORD size = DWORD(ring_.size());
        if (flags & DSBLOCK_FROMWRITECURSOR) offset = playing_ ? (play_ + LeadBytes(format)) % size : play_;
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (!ptr1 || !bytes1 || offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        DWORD first = std::min(bytes, size - offset);
        *ptr1 = ring_.data() + offset;
        *bytes1 = first;
        if (ptr2) *ptr2 = first < bytes ? ring_.data() : nullptr;
        if (bytes2) *bytes2 = bytes - first;
        return DS_OK;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        std::lock_guard lock(mutex);
        Sync();
        if (lost_) return DSERR_BUFFERLOST;
        playing_ = true;
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }
    HRESULT Stop() override {
        std::lock_guard lock(mutex);
        Sync();
        playing_ = false;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD play) override {
        std::lock_guard lock(mutex);
        Sync();
        if (play >= ring_.size()) return DSERR_INVALIDPARAM;
        play_ = play - play % format.BlockAlign();
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard lock(mutex);
        volume_ = volume;
        UpdateGains();
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override {
        if (!volume) return DSERR_INVALIDPARAM;
        *volume = volume_;
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override {
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        std::lock_guard lock(mutex);
        pan_ = pan;
        UpdateGains();
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override {
        if (!pan) return DSERR_INVALIDPARAM;
        *pan = pan_;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override {
        if (frequency != 0 && (frequency < 100 || frequency > 200000)) return DSERR_INVALIDPARAM;
        std::lock_guard lock(mutex);
        Sync();
        frequency_ = frequency ? frequency : format.rate;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* frequency) override {
        if (!frequency) return DSERR_INVALIDPARAM;
        *frequency = frequency_;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard lock(mutex);
        Sync();
        *status = lost_ ? DSBSTATUS_BUFFERLOST : (playing_ ? DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0) : 0);
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDPARAM; }
    HRESULT GetFormat(WAVEFORMATEX* f) override {
        if (!f) return DSERR_INVALIDPARAM;
        f->nChannels = format.channels;
        f->nSamplesPerSec = format.rate;
        f->wBitsPerSample = format.bits;
        f->nBlockAlign = format.BlockAlign();
        f->nAvgBytesPerSec = format.rate * format.BlockAlign();
        return DS_OK;
    }
    HRESULT Restore() override {
        std::lock_guard lock(mutex);
        Sync();
        lost_ = false;
        return DS_OK;
    }

    // A lost buffer stops and keeps nothing of what it held.
    void Lose() {
        std::lock_guard lock(mutex);
        Sync();
        lost_ = true;
        playing_ = false;
        std::fill(ring_.begin(), ring_.end(), BYTE(format.bits == 8 ? 0x80 : 0));
    }

private:
    void Sync() { host::HostAudio().sync(this); }
    void UpdateGains() {
        double gain = std::pow(10.0, volume_ / 2000.0);
        leftGain = gain * (pan_ > 0 ? std::pow(10.0, -pan_ / 2000.0) : 1.0);
        rightGain = gain * (pan_ < 0 ? std::pow(10.0, pan_ / 2000.0) : 1.0);
    }

    std::vector<BYTE> ring_;
    DWORD play_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    bool lost_ = false;
    LONG volume_ = 0;
    LONG pan_ = 0;
    DWORD frequency_;
};

// The primary buffer holds the output format the program asked for.
class PrimaryBuffer final : public IDirectSoundBuffer {
public:
    explicit PrimaryBuffer(const bool* priority) : priority_(priority) { ++gBuffers; }
    ~PrimaryBuffer() override { --gBuffers; }
    ULONG Release() override {
        delete this;
        return 0;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (play) *play = 0;
        if (write) *write = 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDPARAM; }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDPARAM; }
    HRESULT SetVolume(LONG) override { return DSERR_UNSUPPORTED; }
    HRESULT GetVolume(LONG* v) override { return v ? (*v = 0, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT SetPan(LONG) override { return DSERR_UNSUPPORTED; }
    HRESULT GetPan(LONG* p) override { return p ? (*p = 0, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT SetFrequency(DWORD) override { return DSERR_UNSUPPORTED; }
    HRESULT GetFrequency(DWORD* f) override { return f ? (*f = format_.nSamplesPerSec, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT GetStatus(DWORD* s) override { return s ? (*s = 0, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT SetFormat(const WAVEFORMATEX* f) override {
        if (!*priority_) return DSERR_PRIOLEVELNEEDED;
        if (!ValidFormat(f) || f->nAvgBytesPerSec != f->nSamplesPerSec * f->nBlockAlign) return DSERR_INVALIDPARAM;
        format_ = *f;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* f) override { return f ? (*f = format_, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT Restore() override { return DS_OK; }

private:
    const bool* priority_;
    WAVEFORMATEX format_;
};

class DirectSound final : public IDirectSound {
public:
    DirectSound() { ++gObjects; }
    ~DirectSound() override { --gObjects; }
    ULONG Release() override {
        delete this;
        return 0;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!IsWindow(window) || (level != DSSCL_NORMAL && level != DSSCL_PRIORITY)) return DSERR_INVALIDPARAM;
        if (level == DSSCL_PRIORITY && gRefusePriority) return DSERR_GENERIC;
        priority_ = level == DSSCL_PRIORITY;
        leveled_ = true;
        return DS_OK;
    }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void*) override {
        if (!buffer) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!desc || (desc->dwSize != 20 && desc->dwSize != 36)) return DSERR_INVALIDPARAM;
        if (!leveled_) return DSERR_PRIOLEVELNEEDED;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            *buffer = new PrimaryBuffer(&priority_);
            return DS_OK;
        }
        const WAVEFORMATEX* f = desc->lpwfxFormat;
        if (!ValidFormat(f) || desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF ||
            desc->dwBufferBytes % f->nBlockAlign != 0) {
            return DSERR_INVALIDPARAM;
        }
        if (gFailCreateBuffer) return DSERR_OUTOFMEMORY;
        auto* b = new SecondaryBuffer(*f, desc->dwBufferBytes);
        if (!b->Start()) {
            delete b;
            return DSERR_NODRIVER;
        }
        *buffer = b;
        return DS_OK;
    }
    HRESULT GetSpeakerConfig(DWORD* config) override {
        if (!config) return DSERR_INVALIDPARAM;
        *config = speakers_;
        return DS_OK;
    }
    // Kept by the object alone: the machine's configuration stays as it is.
    HRESULT SetSpeakerConfig(DWORD config) override {
        speakers_ = config;
        return DS_OK;
    }

private:
    bool priority_ = false;
    bool leveled_ = false;
    DWORD speakers_ = DSSPEAKER_STEREO;
};

}  // namespace

HRESULT DirectSoundCreate(const void* guid, IDirectSound** directSound, void* outer) {
    if (!directSound || guid || outer) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (!host::HostAudio().available()) return DSERR_NODRIVER;
    *directSound = new DirectSound;
    return DS_OK;
}

namespace host {

void DirectSoundRegister() {
    ModuleRegisterEntry("DSOUND.DLL", "DirectSoundCreate", reinterpret_cast<FARPROC>(&DirectSoundCreate));
}

void DirectSoundRefusePriority(bool refuse) { gRefusePriority = refuse; }
void DirectSoundFailCreateBuffer(bool fail) { gFailCreateBuffer = fail; }

void DirectSoundLoseBuffers() {
    std::lock_guard lock(gLiveMutex);
    for (SecondaryBuffer* b : gLive) b->Lose();
}

void DirectSoundResetSwitches() {
    gRefusePriority = false;
    gFailCreateBuffer = false;
}

int DirectSoundObjectCount() { return gObjects; }
int DirectSoundBufferCount() { return gBuffers; }

}  // namespace host
