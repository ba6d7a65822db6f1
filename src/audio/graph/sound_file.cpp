#include "audio/graph/sound_file.h"

#include <algorithm>
#include <cstring>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"
#include "host/kernel/handles.h"
#include "host/kernel/sync.h"
#include "host/kernel/time.h"
#include "platform/alloc.h"
#include "platform/file_stream.h"

namespace {

struct FileSound {
    DecoderHolder* holder = nullptr;
    void* buffer = nullptr;
    std::int32_t bufferSize = 0;
    SampleAccessor accessor = nullptr;
    DecoderFormat format;
    FileStream* stream = nullptr;  // owned
    const SoundFileType* type = nullptr;
};

// One mutex per type, made at its first use.
HANDLE TypeMutex(const SoundFileType& type) {
    static const HANDLE mutexes[3] = {CreateMutexA(nullptr, FALSE, nullptr), CreateMutexA(nullptr, FALSE, nullptr),
                                      CreateMutexA(nullptr, FALSE, nullptr)};
    return mutexes[&type - kSoundFileTypes];
}

bool CanProbe(FileStream* stream) { return stream->driver.streamSeek && stream->driver.streamRead; }

bool ReadExactly(FileStream* stream, std::uint8_t* buffer, std::int32_t n) {
    return StreamRead(stream, buffer, n) == n;
}

std::int32_t CallSeek(void* user, std::int32_t distance, std::int32_t whence) {
    return StreamSeek(static_cast<FileStream*>(user), distance, std::int16_t(whence));
}
std::int32_t CallRead(void* user, void* buffer, std::int32_t length) {
    return StreamRead(static_cast<FileStream*>(user), buffer, length);
}
std::int32_t CallWrite(void* user, const void* buffer, std::int32_t length) {
    return StreamWrite(static_cast<FileStream*>(user), buffer, length);
}

void DestroyFileSound(Sound* sound) {
    auto* file = static_cast<FileSound*>(sound->priv);
    DecFreeHolder(file->holder);
    StreamClose(file->stream);
    PlatFree(file->buffer);
    delete file;
}

void SeekFile(Sound* sound, FileSound* file, std::uint32_t start) {
    const std::int64_t frameBytes = std::int64_t(file->format.bits) * file->format.channels / 8;
    if (frameBytes <= 0) return;
    if (file->type->seek == FileSeek::Bytes) {
        while (sound->seekTarget > sound->firstKept) {
            std::int64_t want = (sound->seekTarget - sound->firstKept) * frameBytes;
            std::int32_t passed = DecSkip(file->holder, std::int32_t(std::min<std::int64_t>(want, INT32_MAX / 2)));
            if (passed <= 0) break;
            sound->firstKept += passed / frameBytes;
            sound->producedEnd += passed / frameBytes;
            if (GetTickCount() - start > file->type->budgetMs) break;
        }
    } else if (file->type->seek == FileSeek::Frames) {
        // The last 3456 samples before the target are decoded normally.
        while (sound->producedEnd + 3456 < sound->seekTarget && GetTickCount() - start <= file->type->budgetMs) {
            std::int32_t passed = DecSkip(file->holder, 0);
            if (passed <= 0) break;
            sound->producedEnd += passed / frameBytes;
            sound->firstKept = sound->producedEnd;
        }
    }
}

std::int32_t PumpFileSound(Sound* sound) {
    auto* file = static_cast<FileSound*>(sound->priv);
    const SoundFileType& type = *file->type;
    HANDLE mutex = TypeMutex(type);
    WaitForSingleObject(mutex, INFINITE);
    const std::uint32_t start = GetTickCount();
    const std::int64_t begin = sound->producedEnd;
    SeekFile(sound, file, start);
    const std::int32_t frameBytes = file->format.channels * file->format.bits / 8;
    for (int blocks = 0; sound->producedEnd - begin <= SndChunkSamples; ++blocks) {
        if (type.oneBlockPerPump ? blocks >= 1 : GetTickCount() - start > type.budgetMs) break;
        if (DecIsAtEnd(file->holder)) {
            sound->ended = 1;
            AudioEndNode(sound);
            ReleaseMutex(mutex);
            return type.endResult;
        }
        std::int32_t stamp;
        std::int32_t bytes = DecDecode(file->holder, file->buffer, &stamp);
        bytes = std::clamp(bytes, 0, file->bufferSize);
        std::int32_t frames = frameBytes > 0 ? bytes / frameBytes : 0;
        if (frames > 0) {
            ImportRequest request;
            request.sound = sound;
            request.source = file->buffer;
            request.frames = frames;
            request.firstFrame = sound->producedEnd;
            request.stride = file->format.channels;
            request.bits = file->format.bits;
            request.unsigned8 = type.unsigned8 ? 1 : 0;
            AudioImportPcm(&request);
            sound->producedEnd += frames;
        }
    }
    ReleaseMutex(mutex);
    return 0;
}

std::int32_t FileQuery(std::int16_t message, Sound* sound) {
    auto* file = static_cast<FileSound*>(sound->priv);
    if (message == SndMsgCanSeek && file && file->type->seek != FileSeek::None) return 0;
    return -1;
}

std::int32_t FileSeekHandler(Sound* sound, const SeekRequest* request) {
    auto* file = static_cast<FileSound*>(sound->priv);
    std::int32_t rate = file ? file->format.rate : sound->rate;
    sound->seekTarget = request->usePosition ? request->position : std::int64_t(request->seconds * rate);
    return 0;
}

const SoundNodeOps kFileOps{PumpFileSound, DestroyFileSound, FileSeekHandler, FileQuery};

}  // namespace

const SoundFileType* SndFindFileType(std::int16_t code) {
    for (const SoundFileType& type : kSoundFileTypes) {
        if (type.code == code) return &type;
    }
    return nullptr;
}

const StreamCallbacks* SndFileCallbacks() {
    static const StreamCallbacks callbacks{CallSeek, CallRead, CallWrite};
    return &callbacks;
}

std::int32_t SndProbeLayer12(FileStream* stream) {
    if (!CanProbe(stream)) return 0;
    StreamSeek(stream, 0, 0);
    std::uint8_t b[4];
    if (!ReadExactly(stream, b, 4)) return 0;
    std::int32_t layer = 4 - ((b[1] >> 1) & 3);
    bool sync = b[0] == 0xFF && b[1] > 0xF7;
    return sync && (layer == 1 || layer == 2) && ((b[2] >> 2) & 3) != 3 && b[2] < 240 ? 100 : 0;
}

std::int32_t SndProbeLayer3(FileStream* stream) {
    if (!CanProbe(stream)) return 0;
    StreamSeek(stream, 0, 0);
    std::uint8_t b[1000];
    if (!ReadExactly(stream, b, 4)) return 0;
    if (b[0] == 'I' && b[1] == 'D' && b[2] == '3') return 100;
    StreamSeek(stream, 0, 0);
    std::int32_t n = std::max(StreamRead(stream, b, 1000), 0);
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        if (b[i] != 0xFF || (b[i + 1] & 0xF2) != 0xF2) continue;
        if (i + 2 >= n) return 0;
        bool layer3 = (b[i + 1] & 6) == 2;
        bool rate = ((b[i + 2] >> 2) & 3) != 3;
        bool bitrate = (b[i + 2] >> 4) != 15;
        if (layer3 && rate && bitrate) return i == 0 ? 100 : 10;
        return 0;
    }
    return 0;
}

std::int32_t SndProbeRiffWave(FileStream* stream) {
    if (!CanProbe(stream)) return 0;
    std::uint8_t b[24];
    if (!ReadExactly(stream, b, 12)) return 0;
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return 0;
    if (!ReadExactly(stream, b, 24)) return 0;
    std::int32_t tag = b[8] | b[9] << 8;
    if (tag == 0x55) return 0;
    std::uint8_t more[8];
    StreamRead(stream, more, 8);
    return 100;
}

std::int16_t SndProbe(FileStream* stream) {
    std::int16_t best = -1;
    std::int32_t score = 0;
    for (const SoundFileType& type : kSoundFileTypes) {
        std::int32_t s = type.probe(stream);
        StreamSeek(stream, 0, 0);
        if (s > score) {
            score = s;
            best = type.code;
        }
    }
    return best;
}

Sound* SndOpenFile(const SoundFileType& type, FileStream* stream) {
    if (!stream) return nullptr;
    auto* file = AudioNew<FileSound>();
    if (!file) return nullptr;
    file->stream = stream;
    file->type = &type;
    file->holder = DecNewHolder();
    if (!file->holder) {
        delete file;
        return nullptr;
    }
    type.factory(file->holder, SndFileCallbacks(), stream);
    DecGetFormat(file->holder, &file->format);
    SoundFormat format;
    format.channels = std::int16_t(std::clamp(file->format.channels, 0, 0x7FFF));
    format.rate = file->format.rate;
    format.bits = std::int16_t(std::clamp(file->format.bits, 0, 0x7FFF));
    Sound* sound = nullptr;
    if (file->format.valid) {
        file->bufferSize = DecGetMaxBlock(file->holder);
        file->buffer = PlatAlloc(std::size_t(std::max(file->bufferSize, 1)));
        if (file->buffer) sound = SndCreate(SndTypeBuffer, &format);
    }
    if (!sound) {
        // Whatever was made goes; the stream stays the caller's.
        DecFreeHolder(file->holder);
        PlatFree(file->buffer);
        delete file;
        return nullptr;
    }
    sound->kindTag = type.code;
    AudioAttachNode(sound, &kFileOps, file);
    if (type.seek == FileSeek::None) sound->seekHandler = nullptr;
    file->accessor = SndGetAccessor();
    return sound;
}

std::intptr_t SndFileControl(std::int32_t command, std::intptr_t a, std::intptr_t b) {
    switch (command) {
        case SndCmdGetBaseType:
            *reinterpret_cast<std::int16_t*>(b) = SndTypeBuffer;
            return 0;
        case 54:
            return 0;
        case SndCmdGetLength: {
            auto* sound = reinterpret_cast<Sound*>(a);
            auto* length = reinterpret_cast<std::int64_t*>(b);
            auto* file = sound ? static_cast<FileSound*>(sound->priv) : nullptr;
            *length = 0;
            if (file) DecGetLength(file->holder, length);
            return 0;
        }
        default:
            return -1;
    }
}

Sound* SndOpen(std::int16_t type, FileStream* stream) {
    const SoundFileType* fileType = SndFindFileType(type);
    return fileType ? SndOpenFile(*fileType, stream) : nullptr;
}
