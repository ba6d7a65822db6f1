// Mp3Decoder: the SoundDecoder for MPEG-1 and MPEG-2 audio Layer III.
//
// The file is read through a 50000-byte window that slides by 15000 bytes.
// Frames are found by their sync and extracted seven at a time, one batch
// ahead of decoding; each frame's payload goes to the main-data buffer (the
// bit reservoir), where a frame's main data begins main_data_begin bytes
// before the end of what earlier frames put there. Output is signed 16-bit
// PCM, channels interleaved: 1152 samples per channel for an MPEG-1 frame,
// 576 for MPEG-2.
#pragma once

#include <cstdint>

#include "audio/decode/decoder.h"
#include "audio/decode/l3_granule.h"
#include "audio/decode/l3_side_info.h"

class Mp3Decoder : public SoundDecoder {
public:
    Mp3Decoder() = default;
    ~Mp3Decoder() override;
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    void Open(InputStream* stream, std::int32_t owns) override;
    bool Close() override;
    bool IsAtEnd() override;
    void GetFormat(DecoderFormatRecord* format) override;
    void Rewind() override;
    std::int32_t Decode(std::uint8_t* context, void* buffer, std::int32_t* timestamp) override;
    std::int32_t Skip(std::uint8_t* context, std::int32_t bytes) override;
    std::int32_t GetMaxBlockBytes() override;
    std::int64_t GetLength() override;

    static constexpr std::int32_t kWindowBytes = 50000;
    static constexpr std::int32_t kSlideAt = 33000;
    static constexpr std::int32_t kSlideBytes = 15000;
    static constexpr std::int32_t kMainDataBytes = 52000;
    static constexpr std::int32_t kRunEdge = 4096;   // kept at each end of a long payload run
    static constexpr int kBatch = 7;
    static constexpr int kRing = 15;
    static constexpr std::int32_t kMaxBlockBytes = 4608;

private:
    // One extracted frame. The header and side information are copied, so a
    // record stays valid however far the window has slid since.
    struct FrameRecord {
        std::uint8_t header[40];
        std::int32_t headerLength;    // header, CRC and side information
        std::int64_t mainDataStart;   // in bytes ever appended to the main-data buffer
        std::int32_t mainDataLength;  // -1 until known
    };

    enum class Candidate { Frame, NoHeader, Cut };

    void ResetDecoding();
    void ReadWindow();
    void SlideWindow();
    void AppendMainData(std::int32_t from, std::int32_t to);
    void MakeRoom(std::int32_t n);
    void DropMainData(std::int32_t at, std::int32_t count);
    Candidate ExtractFrame(std::int32_t at);
    bool FollowedByFrame(const std::uint8_t* header, std::int32_t next) const;
    static void SetMainDataLength(FrameRecord& frame, std::int64_t length);
    void ExtractBatch();
    void FinishStream();
    void FillQueue();
    std::int32_t FrameBytes() const;
    std::int32_t DecodeFrame(const FrameRecord& frame, std::int16_t* out);
    // Decode and Skip up to the frame: a result to return (the stash, or 0 at
    // the end), or -1 when the next slot holds the frame.
    std::int32_t Consume();

    bool open_ = false;
    bool atEnd_ = false;
    InputStream* stream_ = nullptr;
    std::int32_t owns_ = 0;
    InputStream* reader_ = nullptr;   // the BufferedStream over stream_
    std::uint8_t* window_ = nullptr;
    std::uint8_t* spare_ = nullptr;
    std::uint8_t* mainData_ = nullptr;

    FrameRecord ring_[kRing] = {};
    std::int32_t scanPos_ = 0;
    std::int64_t mainDataEnd_ = 0;    // bytes ever appended
    std::int32_t mainDataFill_ = 0;   // of them, the last ones still in the buffer
    std::int32_t runLength_ = 0;      // bytes appended since the last header
    std::int32_t framesExtracted_ = 0;
    std::int32_t chainEnd_ = -1;      // where the last frame ends, with its padding (window index)
    std::int32_t payloadLength_ = 0;
    std::int64_t payloadStart_ = 0;   // main-data bytes before the last frame's payload
    FrameRecord queue_[kBatch] = {};
    int nextSlot_ = kBatch;
    std::int32_t queueCount_ = 0;
    bool streamEnded_ = false;
    bool finished_ = false;           // every frame of the stream is extracted
    std::int32_t windowFill_ = 0;
    std::int32_t framesConsumed_ = 0;
    std::int32_t tagSize_ = 0;

    bool stashPending_ = false;
    std::int32_t stashBytes_ = 0;
    std::int16_t stash_[kMaxBlockBytes / 2] = {};

    bool formatKnown_ = false;
    L3Header header_;
    L3DecoderState state_ = {};
};

// Opens an Mp3Decoder into the holder.
void SndOpenMp3Decoder(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user);
