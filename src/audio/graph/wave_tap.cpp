#include "audio/graph/wave_tap.h"

#include <algorithm>
#include <vector>

#include "audio/decode/audio_error.h"
#include "host/kernel/time.h"
#include "platform/file_stream.h"

struct WaveTap {
    std::int32_t dataStart = 0;
    std::int32_t riffSizeAt = 0;
    std::int32_t dataSizeAt = 0;
    FileStream* file = nullptr;
    SoundFormat format;
    std::int32_t bits = 16;  // bits written per sample
    bool started = false;
    std::int64_t position = 0;
    SoundPump kept = nullptr;
    std::uint32_t dataBytes = 0;
};

namespace {

void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
void PutId(std::vector<std::uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(id[i]));
}

bool WriteAll(FileStream* file, const void* data, std::int32_t bytes) {
    return StreamWrite(file, data, bytes) == bytes;
}

bool WriteSizeAt(FileStream* file, std::int32_t at, std::uint32_t value) {
    std::vector<std::uint8_t> v;
    Put32(v, value);
    return StreamSeek(file, at, 0) == at && WriteAll(file, v.data(), 4);
}

void Detach(Sound* sound, WaveTap* tap) {
    StreamClose(tap->file);
    sound->tap = nullptr;
    delete tap;
}

void Finish(Sound* sound, WaveTap* tap) {
    WriteSizeAt(tap->file, tap->riffSizeAt, tap->dataBytes + 36);
    WriteSizeAt(tap->file, tap->dataSizeAt, tap->dataBytes);
    StreamSeek(tap->file, 0, 2);
    Detach(sound, tap);
}

// Writes what the sound has produced behind the tap's position; false when
// a write failed.
bool WriteProduced(Sound* sound, WaveTap* tap) {
    const std::int32_t frameBytes = sound->channels * tap->bits / 8;
    std::vector<std::uint8_t> block(std::size_t(8192) * std::size_t(frameBytes));
    while (tap->position < sound->producedEnd) {
        auto frames = std::int32_t(std::min<std::int64_t>(sound->producedEnd - tap->position, 8192));
        ExportRequest r{sound, block.data(), frames, tap->position, tap->bits};
        if (AudioExportPcm(&r) != frames) return true;  // released already: nothing to write
        std::int32_t bytes = frames * frameBytes;
        if (!WriteAll(tap->file, block.data(), bytes)) return false;
        tap->dataBytes += std::uint32_t(bytes);
        tap->position += frames;
    }
    return true;
}

std::int32_t TapPump(std::int16_t message, Sound* sound) {
    WaveTap* tap = sound->tap;
    SoundPump kept = tap->kept;
    if (message != SndMsgProduce) return kept ? kept(message, sound) : -1;
    std::int32_t result = kept(SndMsgProduce, sound);
    const bool ended = sound->pump != TapPump;  // the sound's own pump ended it
    if (!ended) sound->pump = TapPump;
    if (!tap->started && (sound->producedEnd > sound->firstKept || ended)) {
        tap->started = true;
        tap->position = sound->firstKept;
    }
    if (tap->started && !WriteProduced(sound, tap)) {
        if (!ended) sound->pump = kept;
        Detach(sound, tap);
        return result;
    }
    if (ended) Finish(sound, tap);
    return result;
}

}  // namespace

std::int32_t AudioAttachWaveTap(Sound* sound, FileStream* file) {
    if (!sound || sound->type != SndTypeBuffer || sound->tap || !sound->pump) return -1;
    auto* tap = AudioNew<WaveTap>();
    if (!tap) return -1;
    AudioGetFormat(sound, &tap->format);
    tap->bits = sound->bits == 32 ? 32 : 16;
    const std::uint32_t blockAlign = std::uint32_t(sound->channels) * std::uint32_t(tap->bits / 8);
    std::vector<std::uint8_t> h;
    PutId(h, "RIFF");
    tap->riffSizeAt = std::int32_t(h.size());
    Put32(h, 0);
    PutId(h, "WAVE");
    PutId(h, "fmt ");
    Put32(h, 16);
    Put16(h, 1);
    Put16(h, std::uint32_t(sound->channels));
    Put32(h, std::uint32_t(sound->rate));
    Put32(h, blockAlign * std::uint32_t(sound->rate));
    Put16(h, blockAlign);
    Put16(h, std::uint32_t(tap->bits));
    PutId(h, "data");
    tap->dataSizeAt = std::int32_t(h.size());
    Put32(h, 0);
    tap->dataStart = std::int32_t(h.size());
    if (!WriteAll(file, h.data(), std::int32_t(h.size()))) {
        delete tap;
        return -1;
    }
    tap->file = file;
    tap->kept = sound->pump;
    sound->pump = TapPump;
    sound->tap = tap;
    return 0;
}

void AudioEndWaveTap(Sound* sound) {
    if (sound->tap) Finish(sound, sound->tap);
}
