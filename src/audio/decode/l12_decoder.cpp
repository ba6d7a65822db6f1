#include "audio/decode/l12_decoder.h"

#include <cstring>

#include "audio/decode/audio_error.h"
#include "audio/decode/l12_tables.h"
#include "host/kernel/math.h"

namespace {

constexpr std::int32_t kSampleRates[3] = {44100, 48000, 32000};
constexpr std::int32_t kLayer1 = 3;
constexpr std::int32_t kLayer2 = 2;

}  // namespace

MpegAudioDecoder::~MpegAudioDecoder() {
    Close();
    delete frameDecoder_;
}

void MpegAudioDecoder::Open(InputStream* stream, std::int32_t owns) {
    Close();
    if (!stream) return;
    stream_ = stream;
    // Read kind 1 (from every factory) also keeps the end codes out of the
    // bits; the stream is big-endian, the words native.
    reader_ = AudioNew<BitReader>(stream, owns, true, kBufferBytes, kRefillMargin);
    if (!reader_) return;
    headerReady_ = false;
    atEnd_ = false;
    freeBitRate_ = 0;
    if (FindSync() && ParseHeader()) {
        open_ = true;
        headerReady_ = true;   // the first Decode decodes this frame
    } else {
        Close();
    }
}

bool MpegAudioDecoder::Close() {
    const bool wasOpen = open_;
    delete reader_;
    reader_ = nullptr;
    open_ = false;
    return wasOpen;
}

void MpegAudioDecoder::GetFormat(DecoderFormatRecord* format) {
    format->valid = 0;
    if (!open_) return;
    format->rate = header_.sampleRate;
    format->bits = 16;
    format->valid = 1;
    format->dataRate = header_.bitRate;
    format->channels = header_.channels;
}

void MpegAudioDecoder::Rewind() {
    if (!open_) return;
    reader_->Restart();
    headerReady_ = false;
    atEnd_ = false;
}

// The next sync word, byte by byte from the current (byte-aligned) position.
// Of a run of 0xFF bytes the last one starts the frame. Gives up once the
// reader is exhausted, looked at after every 128 bytes passed.
bool MpegAudioDecoder::FindSync() {
    L12Bits bits(*reader_);
    std::int32_t skipped = 0;
    auto pass = [&] {
        bits.Skip(8);
        return ++skipped % 128 != 0 || !reader_->exhausted;
    };
    while (bits.Peek(12) != 0xFFF) {
        if (!pass()) return false;
    }
    std::int32_t extra;
    timestamp_ = reader_->FindSegment(reader_->BitPosition(), &extra);
    bits.Skip(12);
    while (bits.Peek(8) == 0xFF) {
        if (!pass()) return false;
    }
    return true;
}

// The header after the sync. A field that is not Layer I or II fails the
// parse right after it, with the bits read so far consumed and the header
// record as it was.
bool MpegAudioDecoder::ParseHeader() {
    L12Bits bits(*reader_);
    const std::int64_t headerStart = (reader_->BitPosition() - 12) / 8;
    // Identifier 0 is an MPEG-2 low-sampling-frequency frame, for which there
    // are no allocation tables here.
    if (bits.Read(1) == 0) return false;
    const std::int32_t layer = std::int32_t(bits.Read(2));
    if (layer != kLayer1 && layer != kLayer2) return false;
    const bool crc = bits.Read(1) == 0;
    const std::int32_t rateIndex = std::int32_t(bits.Read(4));
    const std::int32_t samplingIndex = std::int32_t(bits.Read(2));
    if (samplingIndex == 3) return false;
    const bool padding = bits.Read(1) != 0;
    bits.Skip(1);   // private
    const std::int32_t mode = std::int32_t(bits.Read(2));
    const std::int32_t extension = std::int32_t(bits.Read(2));
    bits.Skip(4);   // copyright, original, emphasis
    if (crc) bits.Skip(16);   // never checked

    MpegFrameHeader& h = header_;
    h.layer = layer;
    const std::int32_t kbits = kL12BitRates[layer == kLayer1 ? 0 : 1][rateIndex];
    h.bitRate = kbits == 0 ? -1 : kbits * 1000;
    h.sampleRate = kSampleRates[samplingIndex];
    h.padding = padding;
    h.channels = mode == 3 ? 1 : 2;
    if (h.bitRate != -1 || rateIndex != 0) {
        h.bitRatePerChannel = h.bitRate == -1 ? -1 : h.bitRate / h.channels;
    } else {
        // Free format: the bit rate follows from the distance to the next
        // sync (the one before stands when there is none in reach).
        const std::int32_t measured = FreeFormatBitRate(headerStart, samplingIndex, padding);
        if (measured > 0) freeBitRate_ = measured;
        h.bitRatePerChannel = freeBitRate_ > 0 ? freeBitRate_ / h.channels : -1;
    }
    h.jointStereo = mode == 1;
    h.bound = h.jointStereo ? 4 * (extension + 1) : 32;
    return true;
}

// The byte `position` bytes into the stream, from the reader's buffered words
// (the stream's bytes in native-order words); -1 when it is not buffered.
std::int32_t MpegAudioDecoder::BufferedByte(std::int64_t position) const {
    const std::int64_t index = position - reader_->consumed;
    if (index < -8 || index >= reader_->dataEnd - reader_->dataStart) return -1;
    std::uint32_t word;
    std::memcpy(&word, reader_->dataStart + (index & ~std::int64_t(3)), 4);
    return std::int32_t(word >> (24 - 8 * (index & 3)) & 0xFF);
}

// The bit rate of the free-format frame whose header starts at `headerStart`:
// the next header of the same layer and rate in free format lies one frame
// further, of 144 x rate / sampling rate bytes in Layer II (48 x in Layer I),
// plus the padding slot. The rate is the smallest whole kbit/s that gives the
// frame its length, as free-format encoders use whole kbit/s. 0 when no next
// header is in reach.
std::int32_t MpegAudioDecoder::FreeFormatBitRate(std::int64_t headerStart, std::int32_t samplingIndex,
                                                 bool padding) {
    const std::int32_t second = 0xF8 | header_.layer << 1;
    const std::int32_t third = samplingIndex << 2;
    bool refilled = false;
    for (std::int64_t at = headerStart + 4;; ++at) {
        std::int32_t b0 = BufferedByte(at);
        std::int32_t b1 = BufferedByte(at + 1);
        std::int32_t b2 = BufferedByte(at + 2);
        if (b2 < 0) {
            // Once only: the refill leaves a whole buffer ahead.
            if (refilled || reader_->endReached) return 0;
            reader_->Refill();
            refilled = true;
            continue;
        }
        if (b0 != 0xFF || (b1 & 0xFE) != second || (b2 & 0xFC) != third) continue;
        const bool layer1 = header_.layer == kLayer1;
        const std::int64_t slots = layer1 ? (at - headerStart) / 4 - padding : at - headerStart - padding;
        const std::int64_t perKbit = layer1 ? 12000 : 144000;
        return std::int32_t((slots * kSampleRates[samplingIndex] + perKbit - 1) / perKbit * 1000);
    }
}

std::int32_t MpegAudioDecoder::Decode(std::uint8_t* context, void* buffer, std::int32_t* timestamp) {
    if (!open_ || atEnd_) return 0;
    L12Bits bits(*reader_);
    if (!headerReady_) {
        if (!FindSync()) {
            atEnd_ = true;
        } else {
            headerReady_ = ParseHeader();
        }
    }
    // Segment values count 11,250 per second: milliseconds.
    *timestamp = timestamp_ == -1 ? -1 : MulDiv(timestamp_, 4, 45);
    std::int32_t bytes = 0;
    if (headerReady_) {
        if (!frameDecoder_ || frameLayer_ != header_.layer) {
            delete frameDecoder_;
            frameDecoder_ = nullptr;
            if (header_.layer == kLayer1) {
                frameDecoder_ = AudioNew<Layer1Decoder>(&header_, factory_);
            } else {
                frameDecoder_ = AudioNew<Layer2Decoder>(&header_, factory_);
            }
            frameLayer_ = header_.layer;
        }
        const std::int32_t rateCode = std::int32_t(std::uint32_t(context[2]) | std::uint32_t(context[3]) << 8 |
                                                   std::uint32_t(context[4]) << 16 | std::uint32_t(context[5]) << 24);
        if (frameDecoder_) bytes = frameDecoder_->DecodeFrame(bits, static_cast<std::int16_t*>(buffer), rateCode == 2);
    }
    // A decoded frame ends on a byte boundary; a header that failed its parse
    // or a frame that could not be decoded is left there too, so the next
    // search stays on the byte grid where frames begin.
    bits.AlignToByte();
    headerReady_ = false;
    return bytes;
}

std::int64_t MpegAudioDecoder::GetLength() {
    if (!stream_) return 0;
    const std::int32_t saved = stream_->Tell();
    stream_->Seek(0, 0);
    DecoderFormatRecord format;
    GetFormat(&format);
    stream_->Seek(0, 2);
    const std::int32_t size = stream_->Tell();
    const std::int32_t bytesPerSecond = format.valid ? format.dataRate / 8 : 0;
    const std::int64_t length = bytesPerSecond == 0 ? 0 : std::int64_t(size / bytesPerSecond) * format.rate;
    stream_->Seek(saved, 0);
    return length;
}

void SndOpenMpegDecoder(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user) {
    DecOpenHolder(holder, AudioNew<MpegAudioDecoder>(), callbacks, user);
}
