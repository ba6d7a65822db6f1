// WaveOutDevice: the OutputDevice over waveOut. One buffer of eight seconds
// behind one header that loops 1,000,000 times serves as the ring.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/decode/exparr.h"
#include "audio/output/output.h"
#include "host/audio/wave_out.h"

class WaveOutVolume : public VolumeControl {
public:
    explicit WaveOutVolume(HWAVEOUT device) : device_(device) {}
    void Set(std::int32_t left, std::int32_t right) override;
    void Get(std::int32_t* left, std::int32_t* right) override;

private:
    HWAVEOUT device_;
};

class WaveOutDevice : public OutputDevice {
public:
    ~WaveOutDevice() override { Close(); }
    bool Open(std::int32_t channels, std::int32_t rate, std::int32_t bits, bool setPrimary) override;
    void Close() override;
    VolumeControl* GetVolumeControl() override { return state_ != Closed ? volume_ : nullptr; }
    void Reset() override;
    void Play() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    std::uint32_t GetPlayedBytes() override;
    std::uint32_t GetWrittenBytes() override { return written_; }
    void SetPlayPosition(std::uint32_t) override {}
    bool IsFinished() override;
    void FillSilence() override;
    std::int32_t GetBufferSize() override;
    std::int32_t GetWritableBytes() override;
    void Write(const void* buffer, std::int32_t bytes) override;
    void MarkEnd() override;
    void* GetWritePointer(std::int32_t bytes) override;
    void CommitWrite(std::int32_t bytes) override;

private:
    enum State { Closed, Stopped, Playing, Paused };

    HWAVEOUT device_ = 0;
    State state_ = Closed;
    bool endMarked_ = false;
    std::int32_t blockAlign_ = 0;
    WaveOutVolume* volume_ = nullptr;
    std::uint32_t bufferSize_ = 0;
    std::int32_t bufferCount_ = 1;
    ExpArr<WAVEHDR*> headers_{25};
    std::vector<std::vector<char>> buffers_;
    std::uint32_t written_ = 0;
    std::uint32_t endPosition_ = 0;
    std::int32_t index_ = 0;
    std::uint32_t offset_ = 0;
};
