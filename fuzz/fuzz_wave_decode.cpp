// Feeds arbitrary bytes to the sound-file probes and the WAVE decoder. The
// first byte chooses how often a block is skipped instead of decoded; the
// rest is the file. It is probed by every file type, decoded through the
// WAVE decoder's holder, and opened and pumped as a sound of the type the
// probes chose, its samples exported as the players take them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/decode/decoder.h"
#include "audio/graph/sound.h"
#include "audio/graph/sound_file.h"
#include "memory_callbacks.h"
#include "platform/file_stream.h"

namespace {

// A memory stream holding the bytes, at its start; null when memory runs out.
FileStream* StreamOf(const std::uint8_t* data, std::int32_t size) {
    FileStream* stream = FileNewMemStream();
    if (!stream) return nullptr;
    if (StreamWrite(stream, data, size) != size) {
        StreamClose(stream);
        return nullptr;
    }
    StreamSeek(stream, 0, 0);
    return stream;
}

void DecodeDirectly(const std::uint8_t* data, std::int32_t size, int skipEvery) {
    fuzzing::MemoryInput in{data, size, 0};
    DecoderHolder* holder = DecNewHolder();
    if (!holder) return;
    SndOpenWaveDecoder(holder, fuzzing::MemoryCallbacks(), &in);
    DecoderFormat format;
    DecGetFormat(holder, &format);
    std::int64_t length;
    DecGetLength(holder, &length);
    const std::int32_t maxBlock = DecGetMaxBlock(holder);
    if (maxBlock > 0 && maxBlock <= (1 << 22)) {
        std::vector<std::uint8_t> block(std::size_t(maxBlock) + 16);
        for (int n = 1; n < 2000 && !DecIsAtEnd(holder); ++n) {
            std::int32_t timestamp;
            if (skipEvery != 0 && n % (skipEvery + 1) == 0)
                DecSkip(holder, 0);
            else
                DecDecode(holder, block.data(), &timestamp);
        }
    }
    DecFreeHolder(holder);
}

// The sound the probes choose, pumped and exported 2048 frames at a time.
void PlayAsSound(const std::uint8_t* data, std::int32_t size) {
    FileStream* stream = StreamOf(data, size);
    if (!stream) return;
    for (const SoundFileType& type : kSoundFileTypes) {
        type.probe(stream);
        StreamSeek(stream, 0, 0);
    }
    const std::int16_t type = SndProbe(stream);
    StreamSeek(stream, 0, 0);
    Sound* sound = type < 0 ? nullptr : SndOpen(type, stream);
    if (!sound) {
        StreamClose(stream);
        return;
    }
    constexpr std::int32_t kFrames = 2048;
    std::vector<std::int16_t> buffer(std::size_t(kFrames) * 32);
    std::int64_t taken = 0;
    for (int n = 0; n < 400 && !(sound->ended && taken >= sound->producedEnd); ++n) {
        if (sound->producedEnd - taken < kFrames && !sound->ended) {
            if (sound->pump) sound->pump(0, sound);
            continue;
        }
        ExportRequest request;
        request.sound = sound;
        request.destination = buffer.data();
        request.frames = std::int32_t(std::min<std::int64_t>(kFrames, sound->producedEnd - taken));
        request.firstFrame = taken;
        request.bits = 16;
        if (request.frames <= 0) break;
        SndControl(SndTypeBuffer, SndCmdExport, reinterpret_cast<std::intptr_t>(&request), 0, 0);
        taken += request.frames;
        AudioReleaseBefore(sound, taken);
    }
    SndFree(sound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int skipEvery = data[0] & 7;  // 0: never skip
    const auto length = static_cast<std::int32_t>(size - 1);
    DecodeDirectly(data + 1, length, skipEvery);
    PlayAsSound(data + 1, length);
    return 0;
}
