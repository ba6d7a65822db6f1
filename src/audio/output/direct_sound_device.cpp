#include "audio/output/direct_sound_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/kernel/modules.h"

namespace {

SharedDirectSound* gShared = nullptr;
std::int32_t gReferences = 0;

std::uint32_t DescriptionSize(const SharedDirectSound& s) { return s.directXVersion < 0x700 ? 20 : 36; }

WAVEFORMATEX PcmFormat(std::int32_t channels, std::int32_t rate, std::int32_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(rate);
    f.wBitsPerSample = WORD(bits);
    f.nBlockAlign = WORD(channels * (bits / 8));
    f.nAvgBytesPerSec = DWORD(f.nBlockAlign) * DWORD(rate);
    f.cbSize = 0;
    return f;
}

void CreateShared(SharedDirectSound& s, HWND window) {
    s.library = LoadLibraryA("DSOUND.DLL");
    if (!s.library) return;
    s.create = reinterpret_cast<HRESULT (*)(const void*, IDirectSound**, void*)>(GetProcAddress(s.library, "DirectSoundCreate"));
    if (!s.create || s.create(nullptr, &s.directSound, nullptr) != DS_OK) {
        s.directSound = nullptr;
        return;
    }
    if (s.directSound->SetCooperativeLevel(window, DSSCL_PRIORITY) == DS_OK) {
        s.priority = true;
    } else {
        s.directSound->SetCooperativeLevel(window, DSSCL_NORMAL);
    }
    std::int32_t flag = 0;
    s.directXVersion = OutGetDirectXVersion(&flag);
    if (s.priority) {
        DSBUFFERDESC desc;
        desc.dwSize = DescriptionSize(s);
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        if (s.directSound->CreateSoundBuffer(&desc, &s.primary, nullptr) != DS_OK) s.primary = nullptr;
    }
    s.directSound->GetSpeakerConfig(&s.savedSpeakers);
    s.directSound->SetSpeakerConfig(DSSPEAKER_QUAD);
    s.primaryChannels = 2;
}

}  // namespace

bool SharedDirectSound::ApplyPrimaryFormat(std::int32_t channels, std::int32_t rate, std::int32_t bits) {
    if (!directSound || !priority || !primary) return false;
    WAVEFORMATEX f = PcmFormat(channels, rate, bits);
    return primary->SetFormat(&f) == DS_OK;
}

IDirectSoundBuffer* SharedDirectSound::CreateSecondary(std::int32_t channels, std::int32_t rate, std::int32_t bits,
                                                       std::int32_t frames, std::uint32_t* size) {
    if (!directSound) return nullptr;
    WAVEFORMATEX f = PcmFormat(channels, rate, bits);
    DSBUFFERDESC desc;
    desc.dwSize = DescriptionSize(*this);
    desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                   DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = DWORD(f.nBlockAlign) * DWORD(frames);
    desc.lpwfxFormat = &f;
    *size = desc.dwBufferBytes;
    IDirectSoundBuffer* buffer = nullptr;
    if (directSound->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) return nullptr;
    return buffer;
}

SharedDirectSound* OutAcquireDirectSound(HWND window) {
    if (gReferences > 0) {
        ++gReferences;
        return gShared;
    }
    gShared = new SharedDirectSound;
    CreateShared(*gShared, window);
    gReferences = 1;
    return gShared;
}

void OutReleaseDirectSound() {
    if (gReferences == 0) return;
    if (--gReferences > 0) return;
    SharedDirectSound* s = gShared;
    if (s->directSound) s->directSound->SetSpeakerConfig(s->savedSpeakers);
    if (s->primary) s->primary->Release();
    if (s->directSound) s->directSound->Release();
    if (s->library) FreeLibrary(s->library);
    delete s;
    gShared = nullptr;
}

std::int32_t OutDirectSoundReferences() { return gReferences; }

bool DirectSoundDevice::Open(std::int32_t channels, std::int32_t rate, std::int32_t bits, bool setPrimary) {
    Close();
    shared_ = OutAcquireDirectSound(window_);
    if (setPrimary) shared_->ApplyPrimaryFormat(channels, rate, bits);
    buffer_ = shared_->CreateSecondary(channels, rate, bits, rate, &size_);
    written_ = wrapBase_ = lastCursor_ = 0;
    if (!buffer_) {
        OutReleaseDirectSound();
        shared_ = nullptr;
        return false;
    }
    primaryChannels_ = shared_->primaryChannels;
    rate_ = frequency_ = rate;
    bits_ = bits;
    endMarked_ = false;
    open_ = true;
    return true;
}

void DirectSoundDevice::Close() {
    if (!open_) return;
    buffer_->Release();
    buffer_ = nullptr;
    OutReleaseDirectSound();
    shared_ = nullptr;
    open_ = false;
}

void DirectSoundDevice::ApplyPrimaryFormat() {
    if (open_) shared_->ApplyPrimaryFormat(primaryChannels_, frequency_, bits_);
}

void DirectSoundDevice::Play() {
    if (open_) buffer_->Play(0, 0, DSBPLAY_LOOPING);
}

void DirectSoundDevice::Stop() {
    if (open_) buffer_->Stop();
}

void DirectSoundDevice::Reset() {
    Stop();
    written_ = wrapBase_ = lastCursor_ = 0;
    endMarked_ = false;
    if (open_) buffer_->SetCurrentPosition(0);
}

void DirectSoundDevice::SetSpeedPercent(std::int32_t percent) {
    Stop();
    frequency_ = rate_ * percent / 100;
    written_ = wrapBase_ = lastCursor_ = 0;
    endMarked_ = false;
    if (!open_) return;
    buffer_->SetFrequency(DWORD(frequency_));
    buffer_->SetCurrentPosition(0);
}

void DirectSoundDevice::AdjustSpeedPercent(std::int32_t percent) {
    frequency_ = rate_ * percent / 100;
    if (open_) buffer_->SetFrequency(DWORD(frequency_));
}

// Correct as long as it is read at least once per pass of the ring.
std::uint32_t DirectSoundDevice::GetPlayedBytes() {
    if (!open_) return 0;
    DWORD cursor = 0;
    if (buffer_->GetCurrentPosition(&cursor, nullptr) == DS_OK) {
        if (cursor < lastCursor_) wrapBase_ += size_;
        lastCursor_ = cursor;
    }
    return lastCursor_ + wrapBase_;
}

std::int32_t DirectSoundDevice::GetWritableBytes() {
    if (!open_) return 0;
    return std::int32_t(size_ - written_ + GetPlayedBytes() - 8192);
}

void DirectSoundDevice::Write(const void* buffer, std::int32_t bytes) {
    if (!open_ || bytes <= 0) return;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    if (buffer_->Lock(written_ % size_, DWORD(bytes), &p1, &b1, &p2, &b2, 0) != DS_OK) return;
    const auto* from = static_cast<const BYTE*>(buffer);
    std::memcpy(p1, from, b1);
    if (p2 && b2) std::memcpy(p2, from + b1, b2);
    buffer_->Unlock(p1, b1, p2, b2);
    written_ += std::uint32_t(bytes);
}

void DirectSoundDevice::MarkEnd() {
    if (!open_ || endMarked_) return;
    endMarked_ = true;
    endPosition_ = written_;
}

bool DirectSoundDevice::IsFinished() {
    if (!open_) return true;
    if (!endMarked_) return false;
    return GetPlayedBytes() >= endPosition_;
}

void DirectSoundDevice::SetPlayPosition(std::uint32_t p) {
    if (!open_ || p <= GetPlayedBytes()) return;
    written_ = std::max(written_, p);
    buffer_->SetCurrentPosition(p % size_);
}

void DirectSoundDevice::FillSilence() {
    if (!open_ || !endMarked_) return;
    std::int32_t writable = GetWritableBytes();
    if (writable < 4096) return;
    std::vector<BYTE> zeros(4096, bits_ == 8 ? 0x80 : 0);
    for (std::int32_t i = 0; i < writable / 4096; ++i) Write(zeros.data(), 4096);
}

void DirectSoundVolume::Set(std::int32_t left, std::int32_t) {
    if (IDirectSoundBuffer* b = device_->Buffer()) b->SetVolume(left * 5000 / 65535 - 5000);
}

void DirectSoundVolume::Get(std::int32_t* left, std::int32_t* right) {
    LONG v = 0;
    if (IDirectSoundBuffer* b = device_->Buffer()) b->GetVolume(&v);
    *left = *right = (v + 5000) * 65535 / 5000;
}
