// The headless sound output: the play position of each stream moves with the
// host clock, and what passes it is captured.
#include <mutex>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/headless/headless.h"
#include "host/headless/recording.h"
#include "host/kernel/clock.h"

namespace host::headless {

namespace {

constexpr ClockNs kSecondNs = 1000000000;

struct StreamClock {
    ClockNs last;
    ClockNs remainder;  // frame time below one frame, in ns x frequency
};

std::mutex& CaptureMutex() {
    // Allocated once and not deleted, so it can still be used while other statics are destroyed at
    // exit.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::vector<BYTE>& Capture() {
    static std::vector<BYTE>* capture = new std::vector<BYTE>;
    return *capture;
}

bool Available() { return true; }

bool Open(AudioStream* stream) {
    std::lock_guard lock(stream->mutex);
    // The clock starts at opening, so earlier time does not count as played.
    stream->backEndData = new StreamClock{ClockNowNs(), 0};
    return true;
}

void Close(AudioStream* stream) {
    std::lock_guard lock(stream->mutex);
    delete static_cast<StreamClock*>(stream->backEndData);
    stream->backEndData = nullptr;
}

void Sync(AudioStream* stream) {
    auto* clock = static_cast<StreamClock*>(stream->backEndData);
    if (!clock) return;
    const ClockNs now = ClockNowNs();
    const ClockNs from = clock->last;
    const ClockNs elapsed = now - from;
    // Moved on even while the stream is not playing; otherwise the whole pause would be played at
    // once on resuming.
    clock->last = now;
    if (!stream->Playing() || elapsed <= 0) {
        clock->remainder = 0;
        return;
    }
    // The product needs 128 bits: at 44100 Hz, 64 signed bits overflow after about 58 hours
    // between calls. For 1 ms it gives 44 whole frames, and the remainder carries the other 0.1,
    // so frequent calls do not lose time.
    const __int128 due = __int128(elapsed) * stream->Frequency() + clock->remainder;
    const auto frames = std::uint64_t(due / kSecondNs);
    clock->remainder = ClockNs(due % kSecondNs);
    std::vector<BYTE> passed(std::size_t(frames) * stream->format.BlockAlign());
    // Pull may deliver less than was due; only the bytes it reports are recorded and captured.
    DWORD played = passed.empty() ? 0 : stream->Pull(passed.data(), DWORD(passed.size()));
    RecordSound(from, stream->format, stream->leftGain, stream->rightGain, passed.data(), played);
    std::lock_guard lock(CaptureMutex());
    Capture().insert(Capture().end(), passed.begin(), passed.begin() + played);
}

const AudioBackEnd kAudio = {"headless", &Available, &Open, &Close, &Sync};

}  // namespace

const AudioBackEnd& AudioOps() { return kAudio; }

std::vector<BYTE> CapturedAudio() {
    std::lock_guard lock(CaptureMutex());
    // Copied under the lock, so later playback does not alter the caller's bytes.
    return Capture();
}

void ClearCapturedAudio() {
    std::lock_guard lock(CaptureMutex());
    Capture().clear();
}

}  // namespace host::headless
