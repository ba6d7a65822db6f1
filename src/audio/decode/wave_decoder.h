// WaveDecoder: RIFF/WAVE files with PCM, Microsoft ADPCM and IMA ADPCM data.
// PCM data passes through as the file's bytes (8-bit stays unsigned); the
// ADPCM forms are decoded to 16-bit samples.
#pragma once

#include <cstdint>

#include "audio/decode/adpcm.h"
#include "audio/decode/decoder.h"

class WaveDecoder : public SoundDecoder {
public:
    void Open(InputStream* stream, std::int32_t owns) override;
    bool Close() override;
    bool IsAtEnd() override { return atEnd_; }
    void GetFormat(DecoderFormatRecord* format) override;
    void Rewind() override;
    std::int32_t Decode(std::uint8_t* context, void* buffer, std::int32_t* timestamp) override;
    // PCM only; ADPCM passes over nothing.
    std::int32_t Skip(std::uint8_t* context, std::int32_t bytes) override;
    std::int32_t GetMaxBlockBytes() override { return 4096; }
    std::int64_t GetLength() override;

private:
    bool ParseHeader();
    bool ReadFormat();
    bool FindData();

    bool open_ = false;
    bool valid_ = false;
    bool atEnd_ = true;
    InputStream* stream_ = nullptr;
    std::int32_t rate_ = 0;
    std::int32_t channels_ = 0;
    std::int32_t bits_ = 0;
    std::int32_t tag_ = 0;
    std::int32_t blockAlign_ = 0;
    std::int32_t dataEnd_ = 0;
    std::int32_t dataStart_ = 0;
    AdpcmState adpcm_;
    std::int32_t owns_ = 0;
};
