// Sound: the one record behind every playable sound and every node of the
// audio graph. Samples are stored per channel as signed 32-bit full-scale
// values in chunks of 8192: 16-bit PCM enters shifted left by 16 and leaves
// by an arithmetic shift right by 16; 8-bit PCM enters shifted left by 24
// (after 128 is subtracted when it is unsigned). Positions are 64-bit frame
// counts on each sound's own timeline.
//
// Playback pulls: a consumer pumps a sound (message 0) until the samples it
// needs are produced, reads them through the SampleAccessor or exports them,
// then releases what it no longer needs (accessor, channel -1).
#pragma once

#include <cstdint>

// Type codes of SndControl, SndOpen and SndCreate.
enum SoundType : std::int16_t {
    SndTypeBuffer = 87,    // 'W': a Sound
    SndTypeLayer3 = 82,    // 'R'
    SndTypeRiffWave = 33,  // '!'
    SndTypeLayer12 = 88,   // 'X'
};
// Node kinds.
inline constexpr std::int32_t SndKindMixer = 0x9500;
inline constexpr std::int32_t SndKindResample = 0x9501;
inline constexpr std::int32_t SndKindConcat = 0x9502;
inline constexpr std::int32_t SndKindSilence = 0x9503;
inline constexpr std::int32_t SndKindComplexMixer = 0x9504;
inline constexpr std::int32_t SndKindVolumeFader = 0x9505;
inline constexpr std::int32_t SndKindAudioCrop = 0x9506;
inline constexpr std::int32_t SndKindChannelChanger = 0x9507;

// Control commands.
inline constexpr std::int32_t SndCmdGetBaseType = 25;
inline constexpr std::int32_t SndCmdCreateNode = 26;
inline constexpr std::int32_t SndCmdCopyAttributes = 175;
inline constexpr std::int32_t SndCmdGetAccessor = 800;
inline constexpr std::int32_t SndCmdImport = 801;
inline constexpr std::int32_t SndCmdExport = 806;
inline constexpr std::int32_t SndCmdGetLength = 808;
inline constexpr std::int32_t SndCmdFaderSetPoint = 820;
inline constexpr std::int32_t SndCmdFaderRemovePoint = 821;
inline constexpr std::int32_t SndCmdFaderValueAt = 822;
inline constexpr std::int32_t SndCmdFaderLock = 823;
inline constexpr std::int32_t SndCmdFaderUnlock = 824;
inline constexpr std::int32_t SndCmdFaderGetPoint = 825;
inline constexpr std::int32_t SndCmdMixUpdateItem = 830;
inline constexpr std::int32_t SndCmdMixLock = 831;
inline constexpr std::int32_t SndCmdMixUnlock = 832;
inline constexpr std::int32_t SndCmdConcatAppend = 840;
inline constexpr std::int32_t SndCmdConcatAppendGap = 841;
inline constexpr std::int32_t SndCmdConcatIsEmpty = 842;
inline constexpr std::int32_t SndCmdSeek = 843;

inline constexpr std::int32_t SndChunkSamples = 8192;

struct Sound;
struct SoundNodeOps;
struct WaveTap;

// The messages of a SoundPump.
enum SoundMessage : std::int16_t {
    SndMsgProduce = 0,     // produce more at producedEnd (a bounded amount per call)
    SndMsgDestroy = -1,    // destroy the private state
    SndMsgCanSeek = -4,    // 0 when the sound's file can seek
    SndMsgIsPlaying = -5,  // 1 once an AudioCrop plays past its skipped start
};

using SoundPump = std::int32_t (*)(std::int16_t message, Sound* sound);

struct SeekRequest {
    double seconds = 0;
    std::int64_t position = 0;
    std::int32_t usePosition = 0;  // non-zero: the position; zero: seconds at the kind's rate
};

using SeekHandler = std::int32_t (*)(Sound* sound, const SeekRequest* request);

// How a SampleAccessor hands out samples.
enum SampleAccessType : std::int32_t {
    SndAccess16 = 1,  // 16-bit, the stored value shifted right by 16
    SndAccess32 = 2,  // 32-bit as stored
};

struct SampleChunk {
    std::int32_t count = SndChunkSamples;
    std::int32_t* samples = nullptr;
    SampleChunk* next = nullptr;
};

struct SoundChannel {
    std::int64_t first = 0;     // position of the first chunk's first sample
    std::int64_t allocEnd = 0;  // one past the last allocated chunk
    SampleChunk* chunks = nullptr;
    std::int32_t accessCap = 0;  // bytes of the access buffer
    std::int64_t accessPos = 0;
    std::int32_t writePending = 0;
    std::int32_t accessType = 0;  // a SampleAccessType
    void* accessBuf = nullptr;
    std::int32_t accessCount = 0;
};

struct Sound {
    std::int16_t type = SndTypeBuffer;
    SoundPump pump = nullptr;
    void* priv = nullptr;
    std::int16_t kindTag = 0;  // the file type a sound decodes from (82, 33, 88), or 0
    std::int64_t firstKept = 0;
    std::int64_t producedEnd = 0;
    std::int32_t ended = 0;
    std::int32_t rate = 0;
    std::int32_t bits = 0;
    std::int32_t channels = 0;
    SoundChannel* chans = nullptr;
    std::int32_t extra = 0;
    SoundPump destroy = nullptr;
    SeekHandler seekHandler = nullptr;
    WaveTap* tap = nullptr;
    std::int64_t seekTarget = 0;
    const SoundNodeOps* node = nullptr;  // the kind of a node or file sound
};

struct SoundFormat {
    std::int16_t channels = 0;
    std::int32_t rate = 0;
    std::int16_t bits = 0;
    std::int32_t extra = 0;
};

// Samples [position, position + count) of one channel: 16-bit
// (SndAccess16) or 32-bit (SndAccess32). With write set the returned buffer is for the caller to
// fill; it is stored at the channel's next access or export. Channel -1
// releases every chunk that ends before the position. Null when not available.
using SampleAccessor = void* (*)(Sound* sound, std::int32_t channel, std::int64_t position,
                                 std::int32_t count, std::int32_t write, std::int32_t type);

struct ImportRequest {
    Sound* sound = nullptr;
    const void* source = nullptr;  // interleaved PCM
    std::int32_t frames = 0;
    std::int64_t firstFrame = 0;
    std::int32_t stride = 0;  // also the number of channels written
    std::int32_t bits = 16;   // 8 or 16
    std::int32_t unsigned8 = 0;
};

struct ExportRequest {
    Sound* sound = nullptr;
    void* destination = nullptr;  // interleaved with the sound's channel count as stride
    std::int32_t frames = 0;
    std::int64_t firstFrame = 0;
    std::int32_t bits = 16;  // 16 or 32
};

// ---- the record and its sample store -------------------------------------

// Null unless rate is 0..96000, channels 1..32 and bits 8..32.
Sound* AudioNewSound(const SoundFormat* format);
// Frees the stored samples, the access buffers and the channels of a sound
// being freed.
void AudioFreeStore(Sound* sound);
void AudioGetFormat(const Sound* sound, SoundFormat* format);
void* AudioAccessSamples(Sound* sound, std::int32_t channel, std::int64_t position, std::int32_t count,
                         std::int32_t write, std::int32_t type);
void AudioImportPcm(const ImportRequest* request);
std::int32_t AudioExportPcm(const ExportRequest* request);
void AudioReleaseBefore(Sound* sound, std::int64_t position);
