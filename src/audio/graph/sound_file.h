// The sound-file types: 'R' (Layer III), '!' (RIFF/WAVE) and 'X' (Layer I/II)
// turn a FileStream into a Sound that decodes on demand. Each has a probe
// that scores how well a stream matches it, a decoder factory, a pump budget
// and a mutex of its own that serialises all pumps of the type.
#pragma once

#include <cstdint>

#include "audio/decode/decoder.h"
#include "audio/graph/sound.h"

using DecoderFactory = void (*)(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user);

enum class FileSeek { None, Bytes, Frames };

struct SoundFileType {
    std::int16_t code;
    std::int32_t (*probe)(FileStream* stream);
    DecoderFactory factory;
    std::uint32_t budgetMs;      // decoding time per pump
    bool oneBlockPerPump;        // 'R' decodes one block per call
    bool unsigned8;              // 8-bit samples are unsigned ('!')
    std::int32_t endResult;      // the pump's result when the decoder ends
    FileSeek seek;
};

// The three types in probing order: Layer III, RIFF/WAVE, Layer I/II.
extern const SoundFileType kSoundFileTypes[3];

// The type of a code, or null.
const SoundFileType* SndFindFileType(std::int16_t code);

// Scores 0..100 (0 also when the stream cannot seek or read, or is short).
std::int32_t SndProbeLayer3(FileStream* stream);
std::int32_t SndProbeRiffWave(FileStream* stream);
std::int32_t SndProbeLayer12(FileStream* stream);

// The three callbacks through which a decoder reads a FileStream.
const StreamCallbacks* SndFileCallbacks();

Sound* SndOpenFile(const SoundFileType& type, FileStream* stream);
// Commands 25, 54 and 808 of a file type; -1 for others.
std::intptr_t SndFileControl(std::int32_t command, std::intptr_t a, std::intptr_t b);
