// The sound decoders' common interface, and the plain record and functions
// through which the sound-file types drive one decoder over its input stream.
//
// A file type makes a holder with DecNewHolder, opens a decoder into it with
// a factory (SndOpenWaveDecoder, or an MPEG decoder's), reads the format once
// with DecGetFormat, and decodes with DecDecode (or DecSkip) until DecIsAtEnd;
// DecFreeHolder ends it. Whatever a decoder or stream throws is caught here:
// a decoder that fails to open reports valid 0 and is at its end, a block
// that fails to decode gives 0 bytes.
#pragma once

#include <cstdint>

#include "audio/decode/input_stream.h"

// What a decoder reports of its output.
struct DecoderFormatRecord {
    std::int32_t rate = 0;       // Hz
    std::int32_t bits = 0;       // bits per output sample
    std::uint8_t valid = 0;      // 0: nothing else is filled
    std::int32_t dataRate = 0;   // WAVE: bytes per second; MPEG: bits per second, -1 free format
    std::int32_t channels = 0;
};

// The plain functions' copy of it.
struct DecoderFormat {
    std::int32_t rate = 0;
    std::int32_t bits = 0;
    std::int32_t valid = 0;
    std::int32_t dataRate = 0;
    std::int32_t channels = 0;
};

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    // Binds the decoder to a stream (null when the factory could not make
    // one: the open then fails) and parses the stream's start.
    virtual void Open(InputStream* stream, std::int32_t owns) = 0;
    // Releases what Open acquired; true when it was open.
    virtual bool Close() = 0;
    virtual bool IsAtEnd() = 0;
    virtual void GetFormat(DecoderFormatRecord* format) = 0;
    // Back to the first sample as far as the decoder can.
    virtual void Rewind() = 0;
    // Decodes the next block into the buffer (at most GetMaxBlockBytes);
    // returns its size in bytes, 0 when nothing was produced, and writes a
    // time stamp or -1.
    virtual std::int32_t Decode(std::uint8_t* context, void* buffer, std::int32_t* timestamp) = 0;
    // Moves forward without decoding; returns the bytes of output passed over.
    virtual std::int32_t Skip(std::uint8_t* context, std::int32_t bytes);
    virtual std::int32_t GetMaxBlockBytes() = 0;
    // Samples per channel.
    virtual std::int64_t GetLength() = 0;
};

struct DecoderHolder {
    SoundDecoder* decoder = nullptr;  // owned
    InputStream* stream = nullptr;    // owned
    // Handed by address to Decode and Skip; the Layer I/II decoder reads the
    // 32-bit value at byte 2.
    std::uint8_t context[6] = {};
};

DecoderHolder* DecNewHolder();
void DecFreeHolder(DecoderHolder* holder);
// Deletes the decoder and the stream and clears both cells; null cells are fine.
void DecCloseHolder(DecoderHolder* holder);
void DecGetFormat(DecoderHolder* holder, DecoderFormat* format);
std::int32_t DecGetMaxBlock(DecoderHolder* holder);
std::int32_t DecIsAtEnd(DecoderHolder* holder);
std::int32_t DecDecode(DecoderHolder* holder, void* buffer, std::int32_t* timestamp);
std::int32_t DecSkip(DecoderHolder* holder, std::int32_t bytes);
void DecGetLength(DecoderHolder* holder, std::int64_t* length);

// The common body of every decoder factory: stores the decoder (null when it
// could not be made), a CallbackStream over the callbacks and the user
// pointer (null when it could not be made), and opens the decoder on it.
void DecOpenHolder(DecoderHolder* holder, SoundDecoder* decoder, const StreamCallbacks* callbacks,
                   void* user);

// Opens a WaveDecoder into the holder.
void SndOpenWaveDecoder(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user);
