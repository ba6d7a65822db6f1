// DirectSoundDevice: one looping secondary buffer of one second, written as a
// ring, on the one SharedDirectSound object that all devices share.
#pragma once

#include <cstdint>

#include "audio/output/output.h"
#include "host/audio/dsound.h"

// The process's DirectSound object, reference counted: loaded by name at the
// first open device, given the window's cooperative level (priority, else
// normal), a primary buffer when priority was granted, and the speaker
// configuration quad while sound is in use (restored at the last release).
struct SharedDirectSound {
    HMODULE library = 0;
    HRESULT (*create)(const void*, IDirectSound**, void*) = nullptr;
    IDirectSound* directSound = nullptr;
    bool priority = false;
    IDirectSoundBuffer* primary = nullptr;
    DWORD savedSpeakers = 0;
    std::int32_t primaryChannels = 2;
    std::int32_t directXVersion = 0;

    bool ApplyPrimaryFormat(std::int32_t channels, std::int32_t rate, std::int32_t bits);
    IDirectSoundBuffer* CreateSecondary(std::int32_t channels, std::int32_t rate, std::int32_t bits,
                                        std::int32_t frames, std::uint32_t* size);
};

SharedDirectSound* OutAcquireDirectSound(HWND window);
void OutReleaseDirectSound();
// References held on the shared object (0: there is none).
std::int32_t OutDirectSoundReferences();

class DirectSoundDevice;

// Volume 0..65535 maps linearly onto -5000..0 hundredths of a decibel.
class DirectSoundVolume : public VolumeControl {
public:
    explicit DirectSoundVolume(DirectSoundDevice* device) : device_(device) {}
    void Set(std::int32_t left, std::int32_t right) override;
    void Get(std::int32_t* left, std::int32_t* right) override;

private:
    DirectSoundDevice* device_;
};

class DirectSoundDevice : public OutputDevice {
public:
    explicit DirectSoundDevice(HWND window) : window_(window) {}
    ~DirectSoundDevice() override { Close(); }
    bool Open(std::int32_t channels, std::int32_t rate, std::int32_t bits, bool setPrimary) override;
    void Close() override;
    VolumeControl* GetVolumeControl() override { return open_ ? &volume_ : nullptr; }
    void ApplyPrimaryFormat() override;
    void SetSpeedPercent(std::int32_t percent) override;
    void Reset() override;
    void AdjustSpeedPercent(std::int32_t percent) override;
    void Play() override;
    void Pause() override { Stop(); }
    void Resume() override { Play(); }
    void Stop() override;
    std::uint32_t GetPlayedBytes() override;
    std::uint32_t GetWrittenBytes() override { return written_; }
    void SetPlayPosition(std::uint32_t bytes) override;
    bool IsFinished() override;
    void FillSilence() override;
    std::int32_t GetBufferSize() override { return open_ ? std::int32_t(size_) : 0; }
    std::int32_t GetWritableBytes() override;
    void Write(const void* buffer, std::int32_t bytes) override;
    void MarkEnd() override;
    std::int32_t GetSpeakerChannels() override { return primaryChannels_; }

    IDirectSoundBuffer* Buffer() const { return buffer_; }

private:
    SharedDirectSound* shared_ = nullptr;
    bool open_ = false;
    HWND window_;
    IDirectSoundBuffer* buffer_ = nullptr;
    DirectSoundVolume volume_{this};
    std::uint32_t size_ = 0;
    std::uint32_t written_ = 0;
    std::uint32_t wrapBase_ = 0;
    std::uint32_t lastCursor_ = 0;
    std::int32_t primaryChannels_ = 2;
    std::int32_t rate_ = 0;
    std::int32_t frequency_ = 0;
    std::int32_t bits_ = 0;
    bool endMarked_ = false;
    std::uint32_t endPosition_ = 0;
};
