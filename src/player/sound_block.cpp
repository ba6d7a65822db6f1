#include "player/sound_block.h"

#include "audio/output.h"
#include "audio/sound.h"

bool SoundWriteBlock(Sound* sound, OutputHandle* output, std::int64_t& framesWritten) {
    std::int32_t n = std::int32_t(std::uint32_t(sound->producedEnd - framesWritten));
    if (!sound->ended && n < SoundBlockFrames) {
        const std::int64_t before = sound->producedEnd;
        if (sound->pump != nullptr) sound->pump(0, sound);
        return sound->producedEnd != before || sound->ended;
    }
    if (n > SoundBlockFrames) n = SoundBlockFrames;
    if (n <= 0) return false;
    std::int16_t buffer[SoundBlockFrames * 2];
    ExportRequest request;
    request.sound = sound;
    request.destination = buffer;
    request.frames = n;
    request.firstFrame = framesWritten;
    request.bits = 16;
    SndControl(SndTypeBuffer, SndCmdExport, reinterpret_cast<std::intptr_t>(&request), 0, 0);
    OutWrite(output, buffer, n * 4);
    framesWritten += n;
    return true;
}

bool SoundAllWritten(const Sound* sound, std::int64_t framesWritten) {
    return sound->ended && framesWritten == sound->producedEnd;
}
