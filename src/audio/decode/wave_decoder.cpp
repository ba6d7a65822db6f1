#include "audio/decode/wave_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool SameId(const std::uint8_t* p, const char* id) {
    for (int i = 0; i < 4; ++i) {
        auto a = static_cast<unsigned char>(p[i]);
        auto b = static_cast<unsigned char>(id[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
        if (a != b) return false;
    }
    return true;
}

bool ReadAll(InputStream* stream, std::uint8_t* buffer, std::int32_t n) {
    return stream->Read(buffer, n, StreamKindData) == n;
}

}  // namespace

void WaveDecoder::Open(InputStream* stream, std::int32_t owns) {
    Close();
    stream_ = stream;
    owns_ = owns;
    open_ = true;
    atEnd_ = false;
    valid_ = stream_ && ParseHeader();
    if (!valid_) atEnd_ = true;
}

bool WaveDecoder::Close() {
    if (!open_) return false;
    open_ = false;
    atEnd_ = true;
    return true;
}

bool WaveDecoder::ParseHeader() {
    std::uint8_t riff[12];
    if (!ReadAll(stream_, riff, 12)) return false;
    if (!SameId(riff, "RIFF") || !SameId(riff + 8, "WAVE")) return false;
    return ReadFormat() && FindData();
}

// The format chunk must come first. Rates of 0, channel counts of 0, PCM
// widths other than 8 and 16 bits and ADPCM blocks too short for their
// header are refused here: nothing could decode them.
bool WaveDecoder::ReadFormat() {
    std::uint8_t chunk[24];
    if (!ReadAll(stream_, chunk, 24)) return false;
    std::uint32_t size = Le32(chunk + 4);
    tag_ = Le16(chunk + 8);
    channels_ = Le16(chunk + 10);
    rate_ = std::int32_t(Le32(chunk + 12));
    blockAlign_ = Le16(chunk + 20);
    std::int32_t bits = Le16(chunk + 22);
    if (tag_ != WaveTagPcm && tag_ != WaveTagMsAdpcm && tag_ != WaveTagImaAdpcm) return false;
    if (channels_ == 0 || rate_ <= 0) return false;
    if (tag_ == WaveTagPcm) {
        bits_ = bits != 0 ? bits : blockAlign_ * 8 / channels_;
        if (bits_ != 8 && bits_ != 16) return false;
    } else {
        if (channels_ != 1 && channels_ != 2) return false;
        bits_ = 16;
        if (blockAlign_ == 0) blockAlign_ = 1024;
        if (blockAlign_ < AdpcmHeaderBytes(tag_, channels_)) return false;
        if (!adpcm_.Setup(tag_, channels_, blockAlign_)) return false;
    }
    if (size > 16) {
        std::int64_t target = std::int64_t(stream_->Tell()) + (size - 16);
        if (target > INT32_MAX) return false;
        if (stream_->Seek(std::int32_t(size - 16), 1) != std::int32_t(target)) return false;
    }
    return true;
}

// Walks the chunks up to "data". Chunk sizes are unsigned and taken as they
// stand (no pad byte); the data chunk is clamped to the stream's size.
bool WaveDecoder::FindData() {
    for (;;) {
        std::uint8_t header[8];
        if (!ReadAll(stream_, header, 8)) return false;
        std::uint32_t size = Le32(header + 4);
        std::int64_t here = stream_->Tell();
        if (SameId(header, "DATA")) {
            std::int64_t end = std::min<std::int64_t>(here + size, stream_->GetSize());
            dataStart_ = std::int32_t(here);
            dataEnd_ = std::int32_t(std::max<std::int64_t>(end, here));
            return true;
        }
        std::int64_t target = here + size;
        if (target > INT32_MAX) return false;
        stream_->Seek(std::int32_t(target), 0);
        if (stream_->Tell() != target) return false;
    }
}

void WaveDecoder::GetFormat(DecoderFormatRecord* format) {
    if (!open_ || !valid_) {
        format->valid = 0;
        return;
    }
    format->rate = rate_;
    format->bits = bits_;
    format->dataRate = std::int32_t(std::min<std::int64_t>(std::int64_t(bits_ / 8) * channels_ * rate_, INT32_MAX));
    format->channels = channels_;
    format->valid = 1;
}

void WaveDecoder::Rewind() {
    if (!open_ || !valid_) return;
    atEnd_ = false;
    if (stream_->Tell() < dataStart_) stream_->Seek(dataStart_, 0);
}

std::int32_t WaveDecoder::Decode(std::uint8_t*, void* buffer, std::int32_t* timestamp) {
    *timestamp = -1;
    if (!open_ || !valid_ || atEnd_) return 0;
    if (tag_ == WaveTagPcm) {
        std::int32_t n = 4096;
        std::int32_t left = dataEnd_ - stream_->Tell();
        if (left < n) {
            n = std::max(left, 0);
            atEnd_ = true;
        }
        std::int32_t got = stream_->Read(buffer, n, StreamKindData);
        if (got < n) atEnd_ = true;
        return got;
    }
    std::int32_t samples = adpcm_.Take(stream_, dataEnd_, static_cast<std::int16_t*>(buffer), 2048);
    if (samples < 2048) atEnd_ = true;
    return samples * 2;
}

std::int32_t WaveDecoder::Skip(std::uint8_t*, std::int32_t bytes) {
    if (!open_ || !valid_ || tag_ != WaveTagPcm || bytes <= 0) return 0;
    std::int32_t n = bytes;
    std::int32_t left = dataEnd_ - stream_->Tell();
    if (left < n) {
        n = std::max(left, 0);
        atEnd_ = true;
    }
    stream_->Seek(n, 1);
    return n;
}

std::int64_t WaveDecoder::GetLength() {
    if (!valid_) return 0;
    std::int64_t bytes = std::int64_t(dataEnd_) - dataStart_;
    if (tag_ == WaveTagPcm) return bytes / (bits_ / 8 * channels_);
    std::int32_t header = AdpcmHeaderBytes(tag_, channels_);
    std::int64_t length = bytes / blockAlign_ * AdpcmBlockFrames(tag_, channels_, blockAlign_);
    std::int32_t rest = std::int32_t(bytes % blockAlign_);
    if (rest >= header) length += AdpcmBlockFrames(tag_, channels_, rest);
    return length;
}
