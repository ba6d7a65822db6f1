#include "audio/decode/sector_stream.h"

#include <cstdint>

#include "audio/decode/audio_error.h"

namespace {

constexpr std::int32_t kGapBytes = SectorStream::kSectorBytes - SectorStream::kUserBytes;

// Reads and drops n bytes; false when the source ends first.
bool Pass(InputStream* source, std::int32_t n) {
    std::uint8_t scrap[SectorStream::kSectorBytes];
    return source->Read(scrap, n, StreamKindData) == n;
}

}  // namespace

SectorStream::SectorStream(InputStream* source, std::int32_t offset) : source_(source), base_(offset + kUserOffset) {
    const std::int32_t at = source_->Tell();
    std::int32_t sector = 0;
    if (at > base_) {
        sector = (at - base_ + kSectorBytes - 1) / kSectorBytes;
        if (sector > 0 && base_ + sector * kSectorBytes > source_->GetSize()) --sector;
    }
    source_->Seek(base_ + sector * kSectorBytes, 0);
    logical_ = position_ = sector * kUserBytes;
}

std::int32_t SectorStream::Read(void* buffer, std::int32_t length, std::int32_t kind) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t copied = 0;
    while (copied < length && !end_) {
        const std::int32_t want = length - copied < left_ ? length - copied : left_;
        std::int32_t got = source_->Read(out + copied, want, kind);
        if (got < 0) got = 0;
        copied += got;
        logical_ += got;
        left_ -= got;
        if (got < want) {
            end_ = true;
        } else if (left_ == 0) {
            left_ = kUserBytes;
            end_ = !Pass(source_, kGapBytes);
        }
    }
    return copied;
}

void SectorStream::Synchronize(std::int32_t sourcePosition) {
    end_ = false;
    left_ = kUserBytes;
    std::int32_t sector = (sourcePosition - base_) / kSectorBytes;
    const std::int32_t into = (sourcePosition - base_) % kSectorBytes;
    if (into != 0) {
        // Inside a sector: on to the next one's user data.
        end_ = !Pass(source_, kSectorBytes - into);
        ++sector;
    }
    logical_ = position_ = sector * kUserBytes;
}

std::int32_t SectorStream::Seek(std::int32_t position, std::int32_t whence) {
    if (whence != 0) AudioRaise(7050);
    if (position < 0) position = 0;
    // Far positions lie beyond the 32-bit source positions: the source is
    // sought to its last one, past any end, and reading gives nothing.
    const std::int64_t far =
        std::int64_t(position % kUserBytes) + std::int64_t(position / kUserBytes) * kSectorBytes + base_;
    const std::int32_t target = far < INT32_MAX ? std::int32_t(far) : INT32_MAX;
    source_->Seek(target, 0);
    Synchronize(target);
    return logical_;
}

void SectorStream::UpdatePosition() {
    std::int32_t at = source_->Tell();
    if (at < base_) {
        source_->Seek(base_, 0);
        at = base_;
    }
    Synchronize(at);
}

std::int32_t SectorStream::GetSize() {
    const std::int32_t bytes = source_->GetSize() - base_;
    if (bytes <= 0) return 0;
    const std::int32_t rest = bytes % kSectorBytes;
    return bytes / kSectorBytes * kUserBytes + (rest < kUserBytes ? rest : kUserBytes);
}
