// The sound output's back end. A device of the host (a DirectSound buffer, a
// waveOut stream) is an AudioStream: a source of PCM bytes with a play
// position. The back end of the desktop (host/desktop/back_end.h) carries the
// AudioBackEnd that plays it:
// - headless: the play position moves with the host clock (virtual in
//   tests), and every byte that passes it is captured for the tests to read
//   (host/headless/headless.h);
// - SDL: SDL's audio callback pulls the bytes as the sound card plays them.
#pragma once

#include <mutex>

#include "host/base.h"

namespace host {

struct AudioFormat {
    WORD channels = 2;
    DWORD rate = 44100;
    WORD bits = 16;
    WORD BlockAlign() const { return WORD(channels * (bits / 8)); }
};

class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Hands the next `bytes` bytes that pass the play position to `out` and
    // moves the position on; returns how many of them played (the rest is
    // silence: the stream stopped or does not play). Called with `mutex` held.
    virtual DWORD Pull(BYTE* out, DWORD bytes) = 0;
    // True while the position moves.
    virtual bool Playing() const = 0;
    // Frames per second the position moves at.
    virtual DWORD Frequency() const = 0;

    AudioFormat format;
    // Guards the stream's state against the back end's pulls.
    std::mutex mutex;
    // What the device applies on the way out (volume and pan).
    double leftGain = 1.0;
    double rightGain = 1.0;
    // Back-end data.
    void* backEndData = nullptr;
};

struct AudioBackEnd {
    const char* name;
    // True when the back end has a device to play on.
    bool (*available)();
    // Starts playing the stream (silence until it plays); false when there
    // is no device.
    bool (*open)(AudioStream* stream);
    // Stops pulling from the stream; returns when no pull of it runs.
    void (*close)(AudioStream* stream);
    // Brings the play position up to now; called with the stream's mutex
    // held before every change or reading of its state, so each byte passes
    // the position as it stood when it was due. The SDL back end moves the
    // position from its callback instead and does nothing here.
    void (*sync)(AudioStream* stream);
};

// The audio back end of the active desktop back end (headless until
// RunProgram starts another).
const AudioBackEnd& HostAudio();

}  // namespace host
