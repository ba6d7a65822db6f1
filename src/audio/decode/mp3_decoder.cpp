#include "audio/decode/mp3_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "audio/decode/audio_error.h"
#include "audio/decode/l3_huffman.h"

namespace {

constexpr std::int32_t kReaderBytes = 32768;
constexpr std::int32_t kLengthChunk = 2097152;
constexpr std::int32_t kLengthCarry = 100;
constexpr int kSampleRates[3] = {44100, 48000, 32000};

// A Layer III sync: MPEG-1 or MPEG-2, with or without CRC.
bool IsSync(std::uint8_t a, std::uint8_t b) {
    return a == 0xFF && (b == 0xFA || b == 0xFB || b == 0xF2 || b == 0xF3);
}

template <class T>
void FreeArray(T*& p) {
    delete[] p;
    p = nullptr;
}

}  // namespace

Mp3Decoder::~Mp3Decoder() { Close(); }

void Mp3Decoder::Open(InputStream* stream, std::int32_t owns) {
    Close();
    if (!stream) return;
    stream_ = stream;
    owns_ = owns;
    atEnd_ = false;
    streamEnded_ = false;
    tagSize_ = 0;
    open_ = true;   // from here Close frees whatever was made
    reader_ = new (std::nothrow) BufferedStream(stream, kReaderBytes);
    window_ = new (std::nothrow) std::uint8_t[kWindowBytes];
    spare_ = new (std::nothrow) std::uint8_t[kWindowBytes];
    mainData_ = new (std::nothrow) std::uint8_t[kMainDataBytes];
    if (!reader_ || !window_ || !spare_ || !mainData_) {
        Close();
        return;
    }
    ReadWindow();
    if (windowFill_ >= 10 && window_[0] == 'I' && window_[1] == 'D' && window_[2] == '3') {
        tagSize_ = ((window_[6] * 128 + window_[7]) * 128 + window_[8]) * 128 + window_[9] + 10;
        // A tag that claims more than the file holds leaves nothing behind it.
        tagSize_ = std::min(tagSize_, reader_->GetSize());
        reader_->Seek(tagSize_, 0);
        ReadWindow();
    }
    ResetDecoding();
    BuildHuffmanTables();
    ExtractBatch();
    FillQueue();
}

bool Mp3Decoder::Close() {
    if (!open_) return false;
    FreeArray(mainData_);
    FreeArray(window_);
    FreeArray(spare_);
    delete reader_;
    reader_ = nullptr;
    open_ = false;
    return true;
}

bool Mp3Decoder::IsAtEnd() { return !open_ || atEnd_; }

void Mp3Decoder::GetFormat(DecoderFormatRecord* format) {
    format->valid = 0;
    if (!open_) return;
    if (!formatKnown_) {
        std::uint8_t context[6] = {};
        std::int32_t timestamp;
        stashBytes_ = Decode(context, stash_, &timestamp);
        if (!formatKnown_) return;
        stashPending_ = true;
    }
    format->rate = header_.sampleRate;
    format->bits = 16;
    format->dataRate = header_.bitRate;
    format->channels = header_.channels;
    format->valid = 1;
}

void Mp3Decoder::Rewind() {
    if (!open_) return;
    atEnd_ = false;
    streamEnded_ = false;
    reader_->Seek(tagSize_, 0);
    ReadWindow();
    ResetDecoding();
    ExtractBatch();
    FillQueue();
}

std::int32_t Mp3Decoder::Decode(std::uint8_t*, void* buffer, std::int32_t* timestamp) {
    *timestamp = -1;
    const std::int32_t pass = Consume();
    if (pass >= 0) {
        if (pass > 0) std::memcpy(buffer, stash_, static_cast<std::size_t>(pass));
        return pass;
    }
    return DecodeFrame(queue_[nextSlot_++], static_cast<std::int16_t*>(buffer));
}

std::int32_t Mp3Decoder::Skip(std::uint8_t*, std::int32_t) {
    const std::int32_t pass = Consume();
    if (pass >= 0) return pass;
    ++nextSlot_;
    return FrameBytes();
}

std::int32_t Mp3Decoder::GetMaxBlockBytes() { return open_ ? kMaxBlockBytes : 0; }

std::int64_t Mp3Decoder::GetLength() {
    if (!open_) return 0;
    const std::int32_t saved = reader_->Tell();
    reader_->Seek(tagSize_, 0);
    auto* buffer = new (std::nothrow) std::uint8_t[kLengthChunk + kLengthCarry];
    if (!buffer) {
        reader_->Seek(saved, 0);
        return 0;
    }
    std::int64_t frames = 0;
    int baseRate = 44100;
    bool mpeg2 = false;
    std::int32_t offset = 0;
    for (;;) {
        const std::int32_t count = std::max(reader_->Read(buffer + offset, kLengthChunk, StreamKindData), 0);
        // The scan looks up to two bytes past the last one read.
        std::memset(buffer + offset + count, 0, static_cast<std::size_t>(std::min(2, kLengthChunk - count)));
        std::int32_t i = 0;
        while (i < count) {
            const std::uint8_t b1 = buffer[i + 1];
            if (buffer[i] != 0xFF || (b1 & 0xF2) != 0xF2 || b1 == 0xFF) {
                ++i;
                continue;
            }
            mpeg2 = (b1 & 8) == 0;
            const bool crc = b1 == 0xFA;
            const int kbits = kL3BitRates[mpeg2 ? 1 : 0][buffer[i + 2] >> 4];
            if (kbits == 0) {
                ++i;
            } else {
                const int samplingIndex = buffer[i + 2] >> 2 & 3;
                // Index 3 keeps the previous rate; halving is applied to the
                // base rate each time, so the rate never runs down to 0.
                if (samplingIndex != 3) baseRate = kSampleRates[samplingIndex];
                const int rate = mpeg2 ? baseRate / 2 : baseRate;
                int size = kbits * 144000 / rate;
                if (mpeg2) size /= 2;
                i += crc ? size - 2 : size;
            }
            ++frames;
        }
        if (count < kLengthChunk) break;
        std::memcpy(buffer, buffer + offset + kLengthChunk - kLengthCarry, kLengthCarry);
        offset = kLengthCarry;
    }
    delete[] buffer;
    reader_->Seek(saved, 0);
    return frames * (mpeg2 ? 576 : 1152);
}

void Mp3Decoder::ResetDecoding() {
    scanPos_ = 0;
    mainDataEnd_ = 0;
    mainDataFill_ = 0;
    runLength_ = 0;
    framesExtracted_ = 0;
    chainEnd_ = -1;
    payloadLength_ = 0;
    queueCount_ = 0;
    nextSlot_ = kBatch;
    framesConsumed_ = 0;
    finished_ = false;
    formatKnown_ = false;
    stashPending_ = false;
    L3ResetState(state_);
}

void Mp3Decoder::ReadWindow() {
    const std::int32_t count = reader_->Read(window_, kWindowBytes, StreamKindData);
    windowFill_ = count > 0 ? count : 0;
    streamEnded_ = windowFill_ < kWindowBytes;
}

void Mp3Decoder::SlideWindow() {
    if (streamEnded_) return;
    const std::int32_t kept = kWindowBytes - kSlideBytes;
    std::memcpy(spare_, window_ + kSlideBytes, static_cast<std::size_t>(kept));
    const std::int32_t count = reader_->Read(spare_ + kept, kSlideBytes, StreamKindData);
    if (count < kSlideBytes) {
        streamEnded_ = true;
        windowFill_ = kept + (count > 0 ? count : 0);
    }
    if (reader_->Tell() >= reader_->GetSize()) streamEnded_ = true;
    std::swap(window_, spare_);
    scanPos_ -= kSlideBytes;
    chainEnd_ = chainEnd_ >= kSlideBytes ? chainEnd_ - kSlideBytes : -1;
}

void Mp3Decoder::DropMainData(std::int32_t at, std::int32_t count) {
    std::memmove(mainData_ + at, mainData_ + at + count, static_cast<std::size_t>(mainDataFill_ - at - count));
    mainDataFill_ -= count;
    if (runLength_ > mainDataFill_) runLength_ = mainDataFill_;
}

void Mp3Decoder::MakeRoom(std::int32_t n) {
    // The middle of a long payload run (data between frames that no frame
    // can reach: a frame's main data is at most 2048 bytes long and begins at
    // most 511 bytes back) is dropped as if it had never been there.
    if (runLength_ > 2 * kRunEdge) {
        const std::int32_t drop = runLength_ - 2 * kRunEdge;
        DropMainData(mainDataFill_ - runLength_ + kRunEdge, drop);
        mainDataEnd_ -= drop;
        runLength_ -= drop;
    }
    if (mainDataFill_ + n <= kMainDataBytes) return;
    // Then what lies before the oldest frame still to decode, then, when the
    // room is still short, the oldest bytes (those frames become silence).
    const std::int64_t bufferStart = mainDataEnd_ - mainDataFill_;
    const std::int32_t oldest = framesConsumed_ > 0 ? framesConsumed_ - 1 : 0;
    std::int64_t keepFrom = oldest < framesExtracted_ ? ring_[oldest % kRing].mainDataStart : mainDataEnd_;
    if (keepFrom < bufferStart) keepFrom = bufferStart;
    std::int32_t drop = static_cast<std::int32_t>(keepFrom - bufferStart);
    if (mainDataFill_ - drop + n > kMainDataBytes) drop = mainDataFill_ + n - kMainDataBytes;
    if (drop > mainDataFill_) drop = mainDataFill_;
    DropMainData(0, drop);
}

void Mp3Decoder::AppendMainData(std::int32_t from, std::int32_t to) {
    // The reservoir begins with the first frame's main data: bytes before the
    // first header (junk, a cut frame's tail, a damaged tag) are no frame's,
    // and a frame that reaches back before the first one's main data is silence.
    if (framesExtracted_ == 0) return;
    if (to > windowFill_) to = windowFill_;
    const std::int32_t n = to - from;
    if (n <= 0) return;
    MakeRoom(n);
    std::memcpy(mainData_ + mainDataFill_, window_ + from, static_cast<std::size_t>(n));
    mainDataFill_ += n;
    mainDataEnd_ += n;
    runLength_ += n;
}

Mp3Decoder::Candidate Mp3Decoder::ExtractFrame(std::int32_t at) {
    const std::uint8_t* h = window_ + at;
    if (at + 4 > windowFill_) return Candidate::Cut;
    const int mpeg2 = (h[1] & 8) ? 0 : 1;
    const int kbits = kL3BitRates[mpeg2][h[2] >> 4];
    const int samplingIndex = h[2] >> 2 & 3;
    if (kbits == 0 || samplingIndex == 3) return Candidate::NoHeader;
    const int crc = (h[1] & 1) ? 0 : 2;
    const int channels = (h[3] >> 6) == 3 ? 1 : 2;
    const int rate = kSampleRates[samplingIndex] >> mpeg2;
    // The padding bit is not added: a padded frame's next header is found by
    // the byte-wise search one byte on, and the padding byte becomes main data.
    const std::int32_t frameSize = kbits * 144000 / rate >> mpeg2;
    const std::int32_t headerLength = 4 + crc + L3SideInfoBytes(mpeg2, channels);
    if (at + headerLength > windowFill_) return Candidate::Cut;
    const std::int32_t next = at + frameSize + (h[2] >> 1 & 1);
    if (at != chainEnd_ && !FollowedByFrame(h, next)) return Candidate::NoHeader;
    const int mainDataBegin = mpeg2 ? h[4 + crc] : (h[4 + crc] << 1 | h[5 + crc] >> 7);

    FrameRecord& frame = ring_[framesExtracted_ % kRing];
    std::memcpy(frame.header, h, static_cast<std::size_t>(headerLength));
    frame.headerLength = headerLength;
    frame.mainDataStart = mainDataEnd_ - mainDataBegin;
    frame.mainDataLength = -1;
    if (framesExtracted_ > 0) {
        // The previous frame's main data runs to where this one's begins, with
        // a margin of 7 bytes; what is really there is checked at decoding.
        FrameRecord& previous = ring_[(framesExtracted_ - 1) % kRing];
        SetMainDataLength(previous, frame.mainDataStart - previous.mainDataStart + 7);
    }
    ++framesExtracted_;
    chainEnd_ = next;
    payloadLength_ = frameSize > headerLength ? frameSize - headerLength : 0;
    payloadStart_ = mainDataEnd_;
    runLength_ = 0;
    scanPos_ = at + headerLength;
    return Candidate::Frame;
}

// A header counts where the frame before it ends, or when the next header of
// the same version and rate follows at its computed length, or the stream
// ends there (its data, or a trailing tag). Patterns inside the audio that
// look like a header, in a stream of a kind this decoder does not read (free
// format, MPEG-2.5) or between frames, are passed over so.
bool Mp3Decoder::FollowedByFrame(const std::uint8_t* h, std::int32_t next) const {
    if (streamEnded_ && next == windowFill_) return true;
    const std::uint8_t* n = window_ + next;
    auto startsWith = [&](const char* text, std::int32_t length) {
        return next + length <= windowFill_ && std::memcmp(n, text, static_cast<std::size_t>(length)) == 0;
    };
    if (startsWith("TAG", 3) || startsWith("APETAGEX", 8)) return true;
    if (next + 4 > windowFill_ || !IsSync(n[0], n[1]) || ((n[1] ^ h[1]) & 8) != 0) return false;
    const int samplingIndex = n[2] >> 2 & 3;
    return samplingIndex == (h[2] >> 2 & 3) && kL3BitRates[(n[1] & 8) ? 0 : 1][n[2] >> 4] != 0;
}

void Mp3Decoder::SetMainDataLength(FrameRecord& frame, std::int64_t length) {
    frame.mainDataLength =
        length < 0 ? -1 : static_cast<std::int32_t>(length < kMainDataBytes ? length : kMainDataBytes);
}

void Mp3Decoder::ExtractBatch() {
    for (int f = 0; f < kBatch && !finished_; ++f) {
        if (scanPos_ > kSlideAt) SlideWindow();
        std::int32_t copyStart = scanPos_;
        // The next header is looked for where this frame's payload ends.
        scanPos_ += payloadLength_;
        for (;;) {
            if (streamEnded_ && scanPos_ + 1 >= windowFill_) {
                AppendMainData(copyStart, windowFill_);
                FinishStream();
                return;
            }
            if (scanPos_ > kSlideAt && !streamEnded_) {
                AppendMainData(copyStart, scanPos_);
                SlideWindow();
                copyStart = scanPos_;
                continue;
            }
            if (IsSync(window_[scanPos_], window_[scanPos_ + 1])) {
                AppendMainData(copyStart, scanPos_);
                copyStart = scanPos_;
                const Candidate c = ExtractFrame(scanPos_);
                if (c == Candidate::Frame) break;
                if (c == Candidate::Cut) {   // the stream ends inside this header
                    FinishStream();
                    return;
                }
            }
            ++scanPos_;
        }
    }
}

void Mp3Decoder::FinishStream() {
    finished_ = true;
    if (framesExtracted_ == 0) return;
    // A last frame whose payload the stream cut short is not decoded.
    if (mainDataEnd_ - payloadStart_ < payloadLength_) {
        --framesExtracted_;
        return;
    }
    FrameRecord& last = ring_[(framesExtracted_ - 1) % kRing];
    SetMainDataLength(last, mainDataEnd_ - last.mainDataStart);
}

void Mp3Decoder::FillQueue() {
    ExtractBatch();
    for (int k = 0; k < kBatch; ++k) queue_[k] = ring_[(queueCount_ + k) % kRing];
    queueCount_ += kBatch;
    nextSlot_ = 0;
}

std::int32_t Mp3Decoder::Consume() {
    if (!open_ || atEnd_) return 0;
    if (stashPending_) {
        stashPending_ = false;
        return stashBytes_;
    }
    ++framesConsumed_;
    if (finished_ && framesConsumed_ > framesExtracted_) {
        atEnd_ = true;
        return 0;
    }
    if (nextSlot_ == kBatch) FillQueue();
    return -1;
}

std::int32_t Mp3Decoder::FrameBytes() const {
    return header_.channels * (header_.lowSamplingFrequency ? 1152 : 2304);
}

std::int32_t Mp3Decoder::DecodeFrame(const FrameRecord& frame, std::int16_t* out) {
    L3Bits headerBits(frame.header, frame.headerLength);
    L3Header header;
    if (!L3ParseHeader(headerBits, header)) return 0;
    header_ = header;
    formatKnown_ = true;
    const std::int32_t bytes = FrameBytes();
    L3SideInfo side;
    const std::int64_t bufferStart = mainDataEnd_ - mainDataFill_;
    // Rejected side information, or main data that is not (or no longer) in
    // the buffer: the frame is silence of its length.
    if (!ParseSideInfo(headerBits, header, side) || frame.mainDataLength < 0 ||
        frame.mainDataStart < bufferStart) {
        std::memset(out, 0, static_cast<std::size_t>(bytes));
        return bytes;
    }
    std::int64_t length = frame.mainDataLength;
    if (length > mainDataEnd_ - frame.mainDataStart) length = mainDataEnd_ - frame.mainDataStart;
    L3Bits mainBits(mainData_ + (frame.mainDataStart - bufferStart), static_cast<std::int32_t>(length));
    DecodeGranules(header, side, mainBits, state_, out);
    return bytes;
}

void SndOpenMp3Decoder(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user) {
    DecOpenHolder(holder, AudioNew<Mp3Decoder>(), callbacks, user);
}
