#include "audio/output/wave_out_device.h"

#include <algorithm>
#include <cstring>

void WaveOutVolume::Set(std::int32_t left, std::int32_t right) {
    waveOutSetVolume(device_, DWORD(left & 0xFFFF) + DWORD(right & 0xFFFF) * 65536);
}

void WaveOutVolume::Get(std::int32_t* left, std::int32_t* right) {
    DWORD v = 0;
    waveOutGetVolume(device_, &v);
    *left = std::int32_t(v & 0xFFFF);
    *right = std::int32_t(v >> 16);
}

bool WaveOutDevice::Open(std::int32_t channels, std::int32_t rate, std::int32_t bits, bool) {
    Close();
    WAVEFORMATEX f;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(rate);
    f.wBitsPerSample = WORD(bits);
    f.nBlockAlign = WORD(channels * (bits / 8));
    f.nAvgBytesPerSec = DWORD(f.nBlockAlign) * DWORD(rate);
    if (waveOutOpen(&device_, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    blockAlign_ = f.nBlockAlign;
    bufferSize_ = DWORD(blockAlign_) * DWORD(rate) * 8;
    buffers_.assign(std::size_t(bufferCount_), std::vector<char>(bufferSize_, bits == 8 ? char(0x80) : 0));
    for (std::int32_t i = 0; i < bufferCount_; ++i) {
        auto* h = new WAVEHDR;
        h->lpData = buffers_[std::size_t(i)].data();
        h->dwBufferLength = bufferSize_;
        h->dwLoops = 1000000;
        if (i == 0) h->dwFlags |= WHDR_BEGINLOOP;
        if (i == bufferCount_ - 1) h->dwFlags |= WHDR_ENDLOOP;
        headers_.Append(h);
        if (waveOutPrepareHeader(device_, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            state_ = Stopped;
            Close();
            return false;
        }
    }
    written_ = endPosition_ = 0;
    index_ = 0;
    offset_ = 0;
    volume_ = new WaveOutVolume(device_);
    state_ = Stopped;
    return true;
}

void WaveOutDevice::Close() {
    Stop();
    if (state_ == Closed) return;
    for (std::int32_t i = 0; i < headers_.NrOfItems(); ++i) {
        waveOutUnprepareHeader(device_, headers_[i], sizeof(WAVEHDR));
        delete headers_[i];
    }
    headers_.Remove(0, headers_.NrOfItems());
    buffers_.clear();
    delete volume_;
    volume_ = nullptr;
    waveOutClose(device_);
    device_ = 0;
    state_ = Closed;
}

void WaveOutDevice::Reset() {
    Stop();
    if (device_) waveOutReset(device_);
    endMarked_ = false;
    written_ = endPosition_ = 0;
    index_ = 0;
    offset_ = 0;
}

void WaveOutDevice::Play() {
    if (state_ != Stopped) return;
    for (std::int32_t i = 0; i < headers_.NrOfItems(); ++i) waveOutWrite(device_, headers_[i], sizeof(WAVEHDR));
    state_ = Playing;
}

void WaveOutDevice::Pause() {
    if (state_ != Playing) return;
    waveOutPause(device_);
    state_ = Paused;
}

void WaveOutDevice::Resume() {
    if (state_ != Paused) return;
    waveOutRestart(device_);
    state_ = Playing;
}

void WaveOutDevice::Stop() {
    if (state_ != Playing && state_ != Paused) return;
    waveOutReset(device_);
    state_ = Stopped;
}

std::uint32_t WaveOutDevice::GetPlayedBytes() {
    if (state_ == Closed) return 0;
    MMTIME t;
    t.wType = TIME_SAMPLES;
    waveOutGetPosition(device_, &t, sizeof t);
    return t.u.sample * std::uint32_t(blockAlign_);
}

bool WaveOutDevice::IsFinished() {
    if (state_ != Playing && state_ != Paused) return true;
    return GetPlayedBytes() >= written_;
}

std::int32_t WaveOutDevice::GetBufferSize() {
    return state_ != Closed ? std::int32_t(bufferSize_) * bufferCount_ : 0;
}

std::int32_t WaveOutDevice::GetWritableBytes() {
    if (state_ == Closed || endMarked_) return 0;
    return std::int32_t(GetPlayedBytes() + bufferSize_ * std::uint32_t(bufferCount_) - written_);
}

void WaveOutDevice::Write(const void* buffer, std::int32_t bytes) {
    if (state_ == Closed || endMarked_ || bytes <= 0) return;
    written_ += std::uint32_t(bytes);
    const auto* from = static_cast<const char*>(buffer);
    while (bytes > 0) {
        std::uint32_t part = std::min(std::uint32_t(bytes), bufferSize_ - offset_);
        std::memcpy(buffers_[std::size_t(index_)].data() + offset_, from, part);
        from += part;
        bytes -= std::int32_t(part);
        offset_ += part;
        if (offset_ == bufferSize_) {
            offset_ = 0;
            index_ = (index_ + 1) % bufferCount_;
        }
    }
}

void WaveOutDevice::MarkEnd() {
    if (state_ == Closed || endMarked_) return;
    endMarked_ = true;
    endPosition_ = written_;
}

// Silence behind the end, so the loop plays no old sound while the last
// bytes finish.
void WaveOutDevice::FillSilence() {
    if (state_ == Closed || !endMarked_) return;
    static const char kZeros[512] = {};
    while (GetPlayedBytes() + bufferSize_ * std::uint32_t(bufferCount_) - endPosition_ >= 512) {
        std::uint32_t at = endPosition_ % (bufferSize_ * std::uint32_t(bufferCount_));
        std::uint32_t part = std::min<std::uint32_t>(512, bufferSize_ - at % bufferSize_);
        std::memcpy(buffers_[at / bufferSize_].data() + at % bufferSize_, kZeros, part);
        endPosition_ += part;
    }
}

void* WaveOutDevice::GetWritePointer(std::int32_t bytes) {
    if (state_ == Closed || endMarked_ || bytes < 0 || offset_ + std::uint32_t(bytes) > bufferSize_) return nullptr;
    return buffers_[std::size_t(index_)].data() + offset_;
}

void WaveOutDevice::CommitWrite(std::int32_t bytes) {
    if (state_ == Closed || bytes < 0 || offset_ + std::uint32_t(bytes) > bufferSize_) return;
    written_ += std::uint32_t(bytes);
    offset_ += std::uint32_t(bytes);
    if (offset_ == bufferSize_) {
        offset_ = 0;
        index_ = (index_ + 1) % bufferCount_;
    }
}
