// ReadAheadStream: reads a source stream (not owned) ahead into a ring, one
// chunk at a time, on a worker thread of its own while the worker runs, or
// on the reading thread when it does not. Nothing in the program creates one;
// it completes the stream family.
//
// The worker and the reader share the ring through counters that only grow:
// the worker fills the ring and then publishes the bytes by advancing the
// written count (release), the reader copies bytes it has seen published
// (acquire) and then hands the space back by advancing the read count
// (release), which the worker reads (acquire) before it writes there again.
// The end flag is published after the written count of the last chunk.
#pragma once

#include <atomic>
#include <thread>

#include "audio/decode/input_stream.h"

class ReadAheadStream : public InputStream {
public:
    // Both sizes are rounded up to powers of two and the ring is doubled
    // until it holds at least four chunks. Throws 7001 when the ring cannot
    // be allocated. The worker is not started.
    ReadAheadStream(InputStream* source, std::int32_t ringSize, std::int32_t chunkSize);
    ~ReadAheadStream() override;
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    // Starts (true) or stops (false) the worker thread; a stop waits until the
    // worker has ended.
    void RunWorker(bool run);
    bool WorkerRunning() const { return workerRunning_; }

    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    // Stops the worker, empties the ring, seeks the source and starts the
    // worker again when it ran. Returns the source's new position.
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    // The same without the seek: reading goes on from where the source stands.
    void UpdatePosition() override;
    // The source's position at the last seek plus the bytes read since.
    std::int32_t Tell() override;
    std::int32_t GetPosition() override { return seekPosition_; }
    // The source's size, asked with the worker paused (the source serves one
    // thread at a time).
    std::int32_t GetSize() override;

    std::int32_t RingSize() const { return ringSize_; }
    std::int32_t ChunkSize() const { return chunkSize_; }

private:
    // Reads one chunk from the source into the ring when a whole chunk fits
    // and the end has not been reached; false when it could not.
    bool FillChunk();
    void Work();
    void Restart(bool seek, std::int32_t position, std::int32_t whence);

    InputStream* source_;
    std::int32_t ringSize_;
    std::int32_t chunkSize_;
    std::int32_t ringMask_;
    std::int32_t seekPosition_ = 0;
    std::atomic<bool> end_{false};
    std::uint8_t* ring_ = nullptr;
    std::atomic<std::int64_t> totalRead_{0};
    std::atomic<std::int64_t> totalWritten_{0};
    std::atomic<bool> stopRequest_{false};
    bool workerRunning_ = false;   // the reading thread's own record
    std::thread worker_;
};
