/*
 * Implements the waveOut calls as pull-driven playback: callers queue headers, and Pull copies
 * their bytes out, walks the loops and flags finished headers done. Handles lead to streams
 * through gDevices, which has its own mutex, while each stream's queue and position are guarded by
 * the stream's mutex. Calls that touch playback state find the stream, lock it and run the back
 * end's sync before they look at or change anything. A header goes through prepare, write, then
 * play or reset, and finally unprepare; a device closes only once its queue is empty.
 */
#include "host/audio/wave_out.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "host/audio/audio_stream.h"

namespace {

class WaveOutStream final : public host::AudioStream {
public:
    DWORD Pull(BYTE* out, DWORD bytes) override {
        // Counts bytes taken from headers only, so the silence added at the end shows up neither
        // in the result nor in position_.
        DWORD played = 0;
        while (bytes > 0 && !paused_ && current_ < queue_.size()) {
            if (offset_ == 0) StartHeader();
            WAVEHDR* h = queue_[current_];
            // One pass copies up to the end of the current header at most. With 100 bytes wanted
            // and 60 left in the header, it copies 60, moves on, and takes 40 from the next.
            DWORD part = std::min(bytes, h->dwBufferLength - offset_);
            std::memcpy(out, h->lpData + offset_, part);
            out += part;
            bytes -= part;
            played += part;
            offset_ += part;
            position_ += part;
            if (offset_ == h->dwBufferLength) NextHeader();
        }
        // By now bytes is only the unfilled rest. Silence is 0x80 for unsigned 8-bit samples and 0
        // for signed 16-bit ones.
        std::memset(out, format.bits == 8 ? 0x80 : 0, bytes);
        return played;
    }
    bool Playing() const override { return !paused_ && !queue_.empty(); }
    DWORD Frequency() const override { return format.rate; }

    // Queues the pointer itself, so the header and its data must stay in place until WHDR_DONE is
    // set.
    void Write(WAVEHDR* h) {
        h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        queue_.push_back(h);
    }
    // Hands back every header, including those held by an unfinished loop, and also lifts a pause.
    // The volume stays as it was.
    void Reset() {
        for (WAVEHDR* h : queue_) h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        queue_.clear();
        current_ = loopStart_ = 0;
        offset_ = 0;
        inLoop_ = false;
        position_ = 0;
        paused_ = false;
    }
    bool Busy() const { return !queue_.empty(); }
    bool paused_ = false;
    // Bytes played, with each pass of a loop counted again.
    std::uint64_t position_ = 0;
    DWORD volume_ = 0xFFFFFFFFu;

private:
    // A header that begins a loop marks where it returns to.
    void StartHeader() {
        WAVEHDR* h = queue_[current_];
        // Coming back to the first header of a running loop must not reload the counter, or the
        // loop would never end. A dwLoops of 0 plays once, like 1.
        if ((h->dwFlags & WHDR_BEGINLOOP) && !inLoop_) {
            inLoop_ = true;
            loopStart_ = current_;
            loopsLeft_ = std::max<DWORD>(h->dwLoops, 1);
        }
    }
    void NextHeader() {
        WAVEHDR* h = queue_[current_];
        offset_ = 0;
        // The pass just finished is still counted in loopsLeft_. With dwLoops 3 the counter goes
        // 3, 2, 1 with two jumps back, and the third arrival falls through. A single header
        // carrying both flags repeats itself the same way.
        if ((h->dwFlags & WHDR_ENDLOOP) && inLoop_ && loopsLeft_ > 1) {
            --loopsLeft_;
            current_ = loopStart_;
            return;
        }
        if (h->dwFlags & WHDR_ENDLOOP) inLoop_ = false;
        ++current_;
        // Headers of a running loop may be needed again, so they stay queued and unfinished until
        // the last pass.
        if (inLoop_) return;
        // Outside a loop, what has played is done.
        for (; current_ > 0; --current_) {
            queue_.front()->dwFlags = (queue_.front()->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            queue_.pop_front();
        }
    }

    std::deque<WAVEHDR*> queue_;
    // Index of the header being played; above 0 only while a loop holds played headers in the
    // queue.
    std::size_t current_ = 0;
    std::size_t loopStart_ = 0;
    DWORD offset_ = 0;
    DWORD loopsLeft_ = 0;
    bool inLoop_ = false;
};

constexpr HWAVEOUT kFirstHandle = 0x7E000010;

std::mutex gDevicesMutex;
std::map<HWAVEOUT, std::unique_ptr<WaveOutStream>> gDevices;
HWAVEOUT gNext = kFirstHandle;

// The lock covers the lookup only. The map owns the stream, so the pointer lasts until
// waveOutClose erases the entry; opening other devices does not move it.
WaveOutStream* Find(HWAVEOUT h) {
    std::lock_guard lock(gDevicesMutex);
    auto it = gDevices.find(h);
    return it == gDevices.end() ? nullptr : it->second.get();
}

}  // namespace

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* f, DWORD_PTR callback, DWORD_PTR,
                     DWORD flags) {
    if (!device || !f) return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (callback || flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    // The block size must agree with the other fields: 2 channels of 16 bits need nBlockAlign 4.
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 8 ||
        (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < 100 || f->nSamplesPerSec > 200000 ||
        f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) {
        return WAVERR_BADFORMAT;
    }
    if (!host::HostAudio().available()) return MMSYSERR_NODRIVER;
    auto stream = std::make_unique<WaveOutStream>();
    stream->format.channels = f->nChannels;
    stream->format.rate = f->nSamplesPerSec;
    stream->format.bits = f->wBitsPerSample;
    // Opened before it gets a handle, so a failure just destroys the stream and leaves *device
    // untouched.
    if (!host::HostAudio().open(stream.get())) return MMSYSERR_NODRIVER;
    std::lock_guard lock(gDevicesMutex);
    *device = gNext;
    gNext += 4;
    gDevices[*device] = std::move(stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    WaveOutStream* s = Find(device);
    if (!s) return MMSYSERR_INVALHANDLE;
    {
        // This lock has to end before the erase below, which destroys the mutex along with the
        // stream. Headers held by a pause count as busy too; waveOutReset empties the queue.
        std::lock_guard lock(s->mutex);
        host::HostAudio().sync(s);
        if (s->Busy()) return WAVERR_STILLPLAYING;
    }
    // The back end was given the raw pointer, so it is told to close before the stream is
    // destroyed.
    host::HostAudio().close(s);
    std::lock_guard lock(gDevicesMutex);
    gDevices.erase(device);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* h, UINT size) {
    if (!Find(device)) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* h, UINT size) {
    WaveOutStream* s = Find(device);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(s->mutex);
    host::HostAudio().sync(s);
    // A queued header is still referenced by the stream and cannot be released yet. One that was
    // never prepared passes without error.
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* h, UINT size) {
    WaveOutStream* s = Find(device);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    std::lock_guard lock(s->mutex);
    host::HostAudio().sync(s);
    s->Write(h);
    return MMSYSERR_NOERROR;
}

namespace {

// Common frame of the simple calls: change runs with the stream locked and synced, and its outcome
// cannot alter the result code.
template <class Change>
MMRESULT WithStream(HWAVEOUT device, Change change) {
    WaveOutStream* s = Find(device);
    if (!s) return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(s->mutex);
    host::HostAudio().sync(s);
    change(*s);
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT waveOutPause(HWAVEOUT device) {
    return WithStream(device, [](WaveOutStream& s) { s.paused_ = true; });
}

MMRESULT waveOutRestart(HWAVEOUT device) {
    return WithStream(device, [](WaveOutStream& s) { s.paused_ = false; });
}

MMRESULT waveOutReset(HWAVEOUT device) {
    return WithStream(device, [](WaveOutStream& s) { s.Reset(); });
}

MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size) {
    // A bad handle is reported ahead of a bad argument.
    if (!time || size < sizeof(MMTIME)) return Find(device) ? MMSYSERR_INVALPARAM : MMSYSERR_INVALHANDLE;
    return WithStream(device, [time](WaveOutStream& s) {
        // 8820 bytes at a block size of 4 give 2205 samples. For other types wType is rewritten,
        // so the caller knows which field was filled.
        if (time->wType == TIME_SAMPLES) {
            time->u.sample = DWORD(s.position_ / s.format.BlockAlign());
        } else {
            time->wType = TIME_BYTES;
            time->u.cb = DWORD(s.position_);
        }
    });
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    return WithStream(device, [volume](WaveOutStream& s) {
        s.volume_ = volume;
        // Each 16-bit half is scaled to 0..1: 0x8000FFFF gives 1.0 left and about 0.5 right. The
        // raw value is kept so that waveOutGetVolume returns it exactly.
        s.leftGain = double(volume & 0xFFFF) / 0xFFFF;
        s.rightGain = double(volume >> 16) / 0xFFFF;
    });
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    return WithStream(device, [volume](WaveOutStream& s) { *volume = s.volume_; });
}

namespace host {

int WaveOutOpenCount() {
    std::lock_guard lock(gDevicesMutex);
    return int(gDevices.size());
}

}  // namespace host
