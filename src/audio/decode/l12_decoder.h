// MpegAudioDecoder: the SoundDecoder for MPEG-1 audio Layer I and Layer II.
//
// The stream is read through a BitReader of its own. Each frame is found by
// its 12-bit sync word on the byte grid, its header parsed and kept (layer,
// rate and channels may change from frame to frame; the format is always the
// last header's), and its audio data decoded by a frame decoder for its
// layer. Output is signed 16-bit PCM, channels interleaved: 384 samples per
// channel for a Layer I frame, 1152 for Layer II.
#pragma once

#include <cstdint>

#include "audio/decode/bit_reader.h"
#include "audio/decode/decoder.h"
#include "audio/decode/l12_frame.h"

class MpegAudioDecoder : public SoundDecoder {
public:
    // The frame decoders' filters come from `factory` (SynthCreateFilter
    // unless a test watches them).
    explicit MpegAudioDecoder(SynthesisFactory factory = SynthCreateFilter) : factory_(factory) {}
    ~MpegAudioDecoder() override;
    MpegAudioDecoder(const MpegAudioDecoder&) = delete;
    MpegAudioDecoder& operator=(const MpegAudioDecoder&) = delete;

    // Open: the first frame's header is parsed and ready; no sync word, or a
    // first header that is not Layer I or II, leaves the decoder closed.
    void Open(InputStream* stream, std::int32_t owns) override;
    bool Close() override;
    bool IsAtEnd() override { return !open_ || atEnd_; }
    void GetFormat(DecoderFormatRecord* format) override;
    // Starts the bit reading afresh from the stream's current position.
    void Rewind() override;
    // One frame; 0 for a header that is not Layer I or II, an invalid Layer I
    // allocation, or the end. When the 32-bit value at byte 2 of the context
    // is 2, the frame is synthesised at half rate (every second sample).
    std::int32_t Decode(std::uint8_t* context, void* buffer, std::int32_t* timestamp) override;
    std::int32_t GetMaxBlockBytes() override { return kMaxBlockBytes; }
    // Whole seconds of the file at the last header's bit rate, times its
    // sample rate; 0 for the free format.
    std::int64_t GetLength() override;

    static constexpr std::int32_t kMaxBlockBytes = 4608;
    static constexpr std::int32_t kBufferBytes = 4096;
    static constexpr std::int32_t kRefillMargin = 768;

private:
    bool FindSync();
    bool ParseHeader();
    std::int32_t BufferedByte(std::int64_t position) const;
    std::int32_t FreeFormatBitRate(std::int64_t headerStart, std::int32_t samplingIndex, bool padding);

    SynthesisFactory factory_;
    bool open_ = false;
    bool atEnd_ = false;
    BitReader* reader_ = nullptr;
    InputStream* stream_ = nullptr;
    MpegFrameHeader header_;
    FrameDecoder* frameDecoder_ = nullptr;
    std::int32_t frameLayer_ = 0;
    bool headerReady_ = false;
    std::int32_t timestamp_ = -1;
    std::int32_t freeBitRate_ = 0;   // the last free-format bit rate measured
};

// Opens an MpegAudioDecoder into the holder.
void SndOpenMpegDecoder(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user);
