#include "audio/output/sound_stream.h"

#include "audio/output/output.h"
#include "audio/graph/sound.h"

namespace {

// Writes the next block (at most SoundBlockFrames 16-bit stereo frames from
// framesWritten on) of the sound to the output; when the sound has not
// ended and has produced less than a block, pumps it once instead. False
// when a pump made no progress or nothing was left.
bool WriteBlock(SoundStream& s) {
    Sound* sound = s.sound;
    std::int32_t n = std::int32_t(std::uint32_t(sound->producedEnd - s.framesWritten));
    if (!sound->ended && n < SoundBlockFrames) {
        const std::int64_t before = sound->producedEnd;
        if (sound->pump != nullptr) sound->pump(SndMsgProduce, sound);
        return sound->producedEnd != before || sound->ended;
    }
    if (n > SoundBlockFrames) n = SoundBlockFrames;
    if (n <= 0) return false;
    std::int16_t buffer[SoundBlockFrames * 2];
    ExportRequest request;
    request.sound = sound;
    request.destination = buffer;
    request.frames = n;
    request.firstFrame = s.framesWritten;
    request.bits = 16;
    AudioExportPcm(&request);
    OutWrite(s.output, buffer, n * 4);
    s.framesWritten += n;
    return true;
}

bool AllWritten(const SoundStream& s) { return s.sound->ended && s.framesWritten == s.sound->producedEnd; }

bool BlockFits(const SoundStream& s) { return OutGetWritable(s.output) / 4 >= SoundBlockFrames; }

}  // namespace

void SndStreamOpen(SoundStream& s, HWND window, std::int32_t channels, std::int32_t rate) {
    s.output = OutNewHandle();
    s.framesWritten = 0;
    if (s.output) OutOpenDirectSound(s.output, window, channels, rate, 16);
}

void SndStreamPrime(SoundStream& s) {
    while (BlockFits(s)) {
        if (AllWritten(s) || !WriteBlock(s)) return;
    }
}

bool SndStreamRefill(SoundStream& s) {
    while (!OutIsFinished(s.output)) {
        if (!BlockFits(s)) return false;
        // Once everything is written the sound ends even when the last
        // block went out while priming.
        if (!AllWritten(s) && !WriteBlock(s)) return false;
        AudioReleaseBefore(s.sound, s.framesWritten);
        if (AllWritten(s)) {
            OutMarkEnd(s.output);
            return true;
        }
    }
    return false;
}

void SndStreamClose(SoundStream& s) {
    if (!s.output) return;
    OutStop(s.output);
    OutClose(s.output);
    OutFreeHandle(s.output);
    s.output = nullptr;
}
