#include "audio/decode/read_ahead_stream.h"

#include <cstring>

#include "audio/decode/audio_error.h"
#include "host/kernel/time.h"
#include "platform/alloc.h"

namespace {

// Sizes above this cannot be rounded up within 32 bits.
constexpr std::int32_t kLargestSize = 1 << 30;

}  // namespace

ReadAheadStream::ReadAheadStream(InputStream* source, std::int32_t ringSize, std::int32_t chunkSize)
    : source_(source) {
    if (ringSize > kLargestSize || chunkSize > kLargestSize / 4) AudioRaise(7001);
    chunkSize_ = std::int32_t(NextPowerOfTwo(chunkSize > 0 ? std::uint32_t(chunkSize) : 1));
    ringSize_ = std::int32_t(NextPowerOfTwo(ringSize > 0 ? std::uint32_t(ringSize) : 1));
    while (ringSize_ < 4 * chunkSize_) ringSize_ *= 2;
    ringMask_ = ringSize_ - 1;
    ring_ = static_cast<std::uint8_t*>(PlatAlloc(std::size_t(ringSize_)));
    if (!ring_) AudioRaise(7001);
    seekPosition_ = source_->Tell();
}

ReadAheadStream::~ReadAheadStream() {
    RunWorker(false);
    PlatFree(ring_);
}

void ReadAheadStream::RunWorker(bool run) {
    if (run == workerRunning_) return;
    if (run) {
        stopRequest_.store(false, std::memory_order_relaxed);
        worker_ = std::thread(&ReadAheadStream::Work, this);
    } else {
        stopRequest_.store(true, std::memory_order_relaxed);
        worker_.join();
    }
    workerRunning_ = run;
}

void ReadAheadStream::Work() {
    while (!stopRequest_.load(std::memory_order_relaxed)) {
        if (!FillChunk()) Sleep(0);
    }
}

bool ReadAheadStream::FillChunk() {
    if (end_.load(std::memory_order_relaxed)) return false;
    const std::int64_t written = totalWritten_.load(std::memory_order_relaxed);
    // Acquire: the reader has copied out what it handed back.
    const std::int64_t read = totalRead_.load(std::memory_order_acquire);
    if (ringSize_ - (written - read) < chunkSize_) return false;
    // Chunks start at multiples of the chunk size, so none wraps.
    std::int32_t count = source_->Read(ring_ + (written & ringMask_), chunkSize_, StreamKindData);
    if (count < 0) count = 0;
    totalWritten_.store(written + count, std::memory_order_release);
    if (count < chunkSize_) end_.store(true, std::memory_order_release);
    return true;
}

std::int32_t ReadAheadStream::Read(void* buffer, std::int32_t length, std::int32_t) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t copied = 0;
    while (copied < length) {
        // The end flag first: once it is seen, the written count is final.
        const bool ended = end_.load(std::memory_order_acquire);
        const std::int64_t written = totalWritten_.load(std::memory_order_acquire);
        const std::int64_t read = totalRead_.load(std::memory_order_relaxed);
        std::int64_t available = written - read;
        if (available == 0) {
            if (ended) return copied;
            if (workerRunning_) {
                Sleep(0);
            } else {
                FillChunk();
            }
            continue;
        }
        if (available > length - copied) available = length - copied;
        const std::int32_t at = std::int32_t(read & ringMask_);
        const std::int32_t first = std::int32_t(available < ringSize_ - at ? available : ringSize_ - at);
        std::memcpy(out + copied, ring_ + at, std::size_t(first));
        std::memcpy(out + copied + first, ring_, std::size_t(available - first));
        copied += std::int32_t(available);
        totalRead_.store(read + available, std::memory_order_release);
    }
    return copied;
}

void ReadAheadStream::Restart(bool seek, std::int32_t position, std::int32_t whence) {
    const bool wasRunning = workerRunning_;
    RunWorker(false);
    totalRead_.store(0, std::memory_order_relaxed);
    totalWritten_.store(0, std::memory_order_relaxed);
    end_.store(false, std::memory_order_relaxed);
    if (seek) source_->Seek(position, whence);
    seekPosition_ = source_->Tell();
    RunWorker(wasRunning);
}

std::int32_t ReadAheadStream::Seek(std::int32_t position, std::int32_t whence) {
    Restart(true, position, whence);
    return seekPosition_;
}

void ReadAheadStream::UpdatePosition() { Restart(false, 0, 0); }

std::int32_t ReadAheadStream::Tell() {
    return seekPosition_ + std::int32_t(totalRead_.load(std::memory_order_relaxed));
}

std::int32_t ReadAheadStream::GetSize() {
    const bool wasRunning = workerRunning_;
    RunWorker(false);
    const std::int32_t size = source_->GetSize();
    RunWorker(wasRunning);
    return size;
}
