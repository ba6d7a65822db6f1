// The audio data of one MPEG-1 Layer I or Layer II frame: bit allocation,
// scale factors and samples, requantized in fixed point and fed block by
// block to the synthesis filter bank.
#pragma once

#include <cstdint>

#include "audio/decode/bit_reader.h"
#include "audio/decode/l12_synth.h"

// The fields of the last parsed frame header.
struct MpegFrameHeader {
    std::int32_t layer = 0;              // the header's layer field: 3 Layer I, 2 Layer II
    std::int32_t bitRate = 0;            // bits per second; -1 free format or forbidden
    std::int32_t sampleRate = 0;
    bool padding = false;
    std::int32_t channels = 0;
    std::int32_t bitRatePerChannel = 0;  // free format: measured between syncs, else -1
    std::int32_t bound = 32;             // first subband coded as intensity stereo
    bool jointStereo = false;
};

// A frame's bits read from the decoder's BitReader. The reader is refilled
// whenever its word pointer has reached the refill limit, so no read passes
// the buffered data, whatever the frame's fields claim; past the stream's
// end the bits are zeros.
class L12Bits {
public:
    explicit L12Bits(BitReader& reader) : reader_(reader) {}

    // The next n bits (0..32), right-aligned, not consumed.
    std::uint32_t Peek(int n) const { return n == 0 ? 0 : reader_.Peek() >> (32 - n); }
    void Skip(int n) {
        if (reinterpret_cast<const std::uint8_t*>(reader_.wordPtr) >= reader_.refillLimit) reader_.Refill();
        reader_.SkipBits(n);
    }
    std::uint32_t Read(int n) {
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    void AlignToByte() { Skip((8 - (reader_.bitOffset & 7)) & 7); }
    BitReader& Reader() { return reader_; }

private:
    BitReader& reader_;
};

class FrameDecoder {
public:
    // The filters come from `factory` (SynthCreateFilter unless a test
    // watches them).
    FrameDecoder(const MpegFrameHeader* header, SynthesisFactory factory) : header_(header), factory_(factory) {}
    virtual ~FrameDecoder() { delete filter_; }
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Decodes the frame after its header into `out` (interleaved 16-bit
    // samples; at half rate every second one) and passes the bits up to the
    // next byte boundary; returns the byte count, 0 when the frame cannot be
    // decoded.
    virtual std::int32_t DecodeFrame(L12Bits& bits, std::int16_t* out, bool halfRate) = 0;

protected:
    // The filter of the frame decoders' kind at the rate, made anew only when
    // the rate changes; null when it cannot be made.
    SynthesisFilter* Filter(bool halfRate);
    // One block of both channels' subband samples through the filter bank;
    // returns the output after it.
    std::int16_t* SynthesizeBlock(const std::int32_t (*samples)[32], std::int32_t count, std::int16_t* out);

    const MpegFrameHeader* header_;

private:
    SynthesisFactory factory_;
    SynthesisFilter* filter_ = nullptr;
    bool filterHalfRate_ = false;
    SynthesisRing ring_;
};

class Layer1Decoder : public FrameDecoder {
public:
    using FrameDecoder::FrameDecoder;
    // 0 for an allocation value of 15, read no further and not aligned.
    std::int32_t DecodeFrame(L12Bits& bits, std::int16_t* out, bool halfRate) override;
};

class Layer2Decoder : public FrameDecoder {
public:
    using FrameDecoder::FrameDecoder;
    std::int32_t DecodeFrame(L12Bits& bits, std::int16_t* out, bool halfRate) override;
};

// A codeword (or a grouped digit) v of n bits of a class, with scale factor
// index sf, as a sample with 1.0 = 16384: 2^(1 - sf/3) x C x (F + D), F
// being v with its top bit inverted read as a two's complement fraction.
std::int32_t L12Requantize(std::uint32_t v, int quantClass, int sf);
