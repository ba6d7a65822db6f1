// TransportStreamDemux: an InputStream over an MPEG transport stream that
// hands on the PES payload of two packet identifiers: kind 0 (a video PES
// stream, ids 0xE0-0xEF) and kind 1 (an audio one, 0xC0-0xDF). The source is
// read 100 packets (18,800 bytes) at a time into a chain of chunks; damaged,
// scrambled and foreign packets are passed over. Nothing in the program
// creates one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "audio/decode/input_stream.h"

struct TransportPid {
    std::int32_t pid = 0;   // 13 bits
    bool enabled = false;
};

class TransportStreamDemux : public InputStream {
public:
    static constexpr std::int32_t kPacketBytes = 188;
    static constexpr std::int32_t kChunkPackets = 100;

    // `pids`: the packet identifiers of kinds 0 and 1. The source is not owned.
    TransportStreamDemux(InputStream* source, const TransportPid (&pids)[2]);
    ~TransportStreamDemux() override;
    TransportStreamDemux(const TransportStreamDemux&) = delete;
    TransportStreamDemux& operator=(const TransportStreamDemux&) = delete;

    // The next payload bytes of kind 0 or 1. Once a read returns less than
    // asked, the kind is finished and every later read of it returns 0; a
    // disabled kind gives nothing. Throws 7004 when a chunk cannot be allocated.
    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    std::int32_t Seek(std::int32_t, std::int32_t) override { return 0; }
    void UpdatePosition() override {}
    std::int32_t Tell() override { return 0; }
    std::int32_t GetPosition() override { return 0; }
    std::int32_t GetSize() override { return 1; }

private:
    struct Chunk {
        std::uint8_t data[kChunkPackets * kPacketBytes];
        std::int32_t packets = 0;
        std::int8_t kind[kChunkPackets];       // 0, 1 or 5 (passed over)
        std::uint8_t payload[kChunkPackets];   // where the payload starts
    };
    struct KindState {
        std::int64_t chunk = 0;        // the sequence number of the chunk
        std::int32_t packet = 0;
        std::int32_t offset = -1;      // in the packet; -1 before its payload
        std::int32_t pesLeft = 0;      // payload bytes of the current PES packet
        bool finished = false;
    };

    bool ReadChunk();
    void Classify(Chunk& c, std::int32_t packet) const;
    // The next run of kind k's packet bytes, at most `max`; 0 at the end.
    std::int32_t NextRun(std::int32_t k, std::int32_t max, const std::uint8_t** run);
    bool NextByte(std::int32_t k, std::uint8_t& byte);
    bool StartPes(std::int32_t k);
    void DropFinishedChunks();

    InputStream* source_;
    TransportPid pids_[2];
    std::deque<std::unique_ptr<Chunk>> chunks_;
    std::int64_t firstChunk_ = 0;   // the sequence number of chunks_.front()
    bool sourceEnded_ = false;
    KindState kinds_[2];
};
