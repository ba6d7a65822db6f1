// Output devices: the player hands finished PCM to an OutputDevice through
// the plain functions of an OutputHandle. DirectSoundDevice plays one looping
// DirectSound secondary buffer of one second as a ring; WaveOutDevice does
// the same over waveOut. The device does not pull: the caller asks how many
// bytes may be written, writes them, marks the end of its data and asks
// whether everything up to the end mark has been played.
#pragma once

#include <cstdint>

#include "host/base.h"

class VolumeControl {
public:
    virtual ~VolumeControl() = default;
    virtual void Set(std::int32_t left, std::int32_t right);
    virtual void Get(std::int32_t* left, std::int32_t* right);
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    virtual bool Open(std::int32_t channels, std::int32_t rate, std::int32_t bits, bool setPrimary) = 0;
    virtual void Close() = 0;
    virtual VolumeControl* GetVolumeControl() { return nullptr; }
    virtual void ApplyPrimaryFormat() {}
    virtual void SetSpeedPercent(std::int32_t) {}
    virtual void Reset() = 0;
    virtual void AdjustSpeedPercent(std::int32_t) {}
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual std::uint32_t GetPlayedBytes() = 0;
    virtual std::uint32_t GetWrittenBytes() = 0;
    virtual void SetPlayPosition(std::uint32_t bytes) = 0;
    virtual bool IsFinished() = 0;
    virtual void FillSilence() {}
    virtual std::int32_t GetBufferSize() = 0;
    // May be negative.
    virtual std::int32_t GetWritableBytes() = 0;
    // Writes at most GetWritableBytes; the device checks no space.
    virtual void Write(const void* buffer, std::int32_t bytes) = 0;
    virtual void MarkEnd() = 0;
    virtual void* GetWritePointer(std::int32_t) { return nullptr; }
    virtual void CommitWrite(std::int32_t) {}
    virtual std::int32_t GetSpeakerChannels() { return 2; }
};

struct OutputHandle {
    OutputDevice* device = nullptr;
};

OutputHandle* OutNewHandle();
bool OutOpenDirectSound(OutputHandle* handle, HWND window, std::int32_t channels, std::int32_t rate,
                        std::int32_t bits);
bool OutOpenWaveOut(OutputHandle* handle, HWND window, std::int32_t channels, std::int32_t rate,
                    std::int32_t bits);
void OutPlay(OutputHandle* handle);
void OutPause(OutputHandle* handle);
void OutStop(OutputHandle* handle);
std::int32_t OutGetWritable(OutputHandle* handle);
void OutWrite(OutputHandle* handle, const void* buffer, std::int32_t bytes);
bool OutIsFinished(OutputHandle* handle);
void OutMarkEnd(OutputHandle* handle);
void OutClose(OutputHandle* handle);
void OutFreeHandle(OutputHandle* handle);
void OutGetVolume(OutputHandle* handle, std::int32_t* left, std::int32_t* right);
void OutSetVolume(OutputHandle* handle, std::int32_t left, std::int32_t right);

// The DirectX version class (0, 0x100 ... 0x800) that decides the size of
// DirectSound's buffer descriptions; `flag` is set when DirectMusic was found.
std::int32_t OutGetDirectXVersion(std::int32_t* flag);
