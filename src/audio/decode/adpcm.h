// AdpcmState: decodes Microsoft ADPCM (format tag 2) and IMA ADPCM (tag 17)
// blocks of a WAVE file's data to interleaved 16-bit samples.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/decode/input_stream.h"

inline constexpr std::int32_t WaveTagPcm = 1;
inline constexpr std::int32_t WaveTagMsAdpcm = 2;
inline constexpr std::int32_t WaveTagImaAdpcm = 17;

// Bytes of a block's header: 7 per channel (Microsoft), 4 per channel (IMA).
std::int32_t AdpcmHeaderBytes(std::int32_t tag, std::int32_t channels);
// Samples per channel that r bytes of one block give (r at least the header).
std::int32_t AdpcmBlockFrames(std::int32_t tag, std::int32_t channels, std::int32_t bytes);

class AdpcmState {
public:
    // Sizes the buffers for one block; false when memory runs out.
    bool Setup(std::int32_t tag, std::int32_t channels, std::int32_t blockAlign);
    void Reset();
    // Hands out up to n interleaved samples, decoding blocks of the stream
    // up to the stream position dataEnd; returns the count.
    std::int32_t Take(InputStream* stream, std::int32_t dataEnd, std::int16_t* out, std::int32_t n);

private:
    struct MsChannel {
        std::int32_t predictor, delta, coef1, coef2, sample1, sample2;
    };
    struct ImaChannel {
        std::int32_t predictor, stepIndex, step;
    };

    void DecodeBlock(std::int32_t bytes);
    void DecodeMs(std::int32_t bytes);
    void DecodeIma(std::int32_t bytes);

    std::int32_t tag_ = 0;
    std::vector<std::uint8_t> block_;
    std::vector<MsChannel> ms_;
    std::vector<ImaChannel> ima_;
    std::vector<std::int16_t> samples_;
    std::int32_t blockAlign_ = 0;
    std::int32_t channels_ = 0;
    bool end_ = false;
    std::int32_t count_ = 0;  // samples in the sample buffer
    std::int32_t taken_ = 0;  // samples already handed out
};
