// ProgramStreamDemux: an InputStream over an MPEG program stream that hands
// on the payload of one elementary stream (a kind) at a time. The source is
// read in buffers of 32768 bytes, kept in a ring of 137; each buffer lists
// the payload pieces it holds (at most 50). Nothing in the program creates
// one: every sound file is read through a CallbackStream.
//
// Kinds: 0 video (stream ids 0xE0-0xEF), 6 and 7 the two kinds of private
// stream 2, 5 data that no kind takes, and from 8 on one kind per sub-stream,
// handed out in order of first appearance. Sub-stream types: 1 MPEG audio
// (ids 0xC0-0xDF), 2, 3 and 4 the private stream 1 sub-streams 0x20-0x3F,
// 0x80-0x87 and 0xA0-0xA7; type 0 is video.
//
// Throws 7002 for a read of kind 5, 7004 when a packet buffer cannot be
// allocated and 7006 when more than 128 bytes would have to be carried over
// to the next buffer.
#pragma once

#include <cstdint>

#include "audio/decode/exparr.h"
#include "audio/decode/input_stream.h"

class ProgramStreamDemux : public InputStream {
public:
    enum class PesForm { Mpeg1, Mpeg2 };

    static constexpr std::int32_t kBufferBytes = 32768;
    static constexpr std::int32_t kBuffers = 137;
    static constexpr std::int32_t kPiecesPerBuffer = 50;
    static constexpr std::int32_t kCarryBytes = 128;
    static constexpr std::int32_t kFirstSubStreamKind = 8;
    static constexpr std::int32_t kKinds = kFirstSubStreamKind + 32 + 32 + 8 + 8;

    // `skipTypes`: the types whose packets are passed over, ended by 5 (may be
    // null). The source is not owned.
    ProgramStreamDemux(InputStream* source, PesForm form, const std::int32_t* skipTypes);
    ~ProgramStreamDemux() override;
    ProgramStreamDemux(const ProgramStreamDemux&) = delete;
    ProgramStreamDemux& operator=(const ProgramStreamDemux&) = delete;

    bool IsMultiplexed() override { return true; }
    // Copies the payload of kind `kind` in stream order; appends for each
    // piece copied from a segment {output offset, length, time stamp (the PTS
    // / 8 with bit 30 set when the PTS's top bit is clear; -1 without one),
    // time base (0)} when `segments` is given.
    std::int32_t ReadWithInfo(void* buffer, std::int32_t length, ExpArr<StreamSegment>* segments,
                              std::int32_t kind) override;
    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    // Restarts and seeks the source; returns the source's new position.
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    // Reads on from another source, from its current position.
    void SetPosition(InputStream* source) override;
    // Restarts at the source's current position.
    void UpdatePosition() override { Restart(); }
    // The demultiplexer keeps no position of its own.
    std::int32_t Tell() override { return 0; }
    std::int32_t GetPosition() override { return 0; }
    std::int32_t GetSize() override { return source_->GetSize(); }
    bool GetStreamInfo(std::int32_t type, ExpArr<SubStream>* list) override;
    // 0 for video, else the sub-stream's kind (a new one when the id is new);
    // 5 for an id outside its type's range.
    std::int32_t GetStreamKind(std::int32_t type, std::int32_t id) override;

    // A paced kind's read that has copied nothing yet stops when its buffer
    // lies two or more buffers beyond the furthest one that unpaced kinds
    // have reached.
    void SetPaced(std::int32_t kind, bool paced);
    // Payload copied with the bytes of each whole 32-bit word of the
    // destination reversed.
    void SetByteSwap(bool swap) { byteSwap_ = swap; }
    // Adds or removes a type from the skip list (type 5 is ignored).
    void SetSkipType(std::int32_t type, bool skip);

private:
    struct Piece {
        std::int32_t kind;
        std::int32_t start;
        std::int32_t length;
        std::int32_t timestamp;
    };
    struct Buffer {
        std::uint8_t* data = nullptr;
        std::int32_t size = 0;
        Piece pieces[kPiecesPerBuffer];
        std::int32_t pieceCount = 0;
    };
    struct Cursor {
        std::int64_t buffer = 0;   // the sequence number of the buffer
        std::int32_t piece = 0;
        std::int32_t offset = 0;
        bool used = false;
        bool paced = false;
    };
    // What a packet's header gives: where its payload starts, its kind (-1:
    // passed over), its time stamp; `complete` false when the buffer ends
    // inside the header; where a linear-PCM header to rewrite starts (-1: none).
    struct Packet {
        std::int32_t payload = 0;
        std::int32_t kind = -1;
        std::int32_t timestamp = -1;
        bool complete = true;
        std::int32_t pcmHeader = -1;
    };

    void Restart();
    bool Fill();
    void Scan(Buffer& b, bool last);
    Packet ParsePacket(const std::uint8_t* data, std::int32_t at, std::int32_t end, std::int32_t size);
    std::int32_t ParsePesHeader(const std::uint8_t* data, std::int32_t from, std::int32_t end,
                                std::int32_t size, std::int32_t& timestamp) const;
    void Carry(const Buffer& b, std::int32_t from, bool last, bool whole);
    bool Skipped(std::int32_t type) const;
    std::int64_t Oldest() const { return filled_ > kBuffers ? filled_ - kBuffers : 0; }
    bool PacedStop(const Cursor& c) const;

    InputStream* source_;
    PesForm form_;
    bool skip_[5] = {};
    bool byteSwap_ = false;
    Buffer ring_[kBuffers];
    std::int64_t filled_ = 0;          // buffers filled so far
    bool sourceEnded_ = false;
    std::uint8_t carry_[kCarryBytes];
    std::int32_t carryLength_ = 0;
    std::int32_t pendingKind_ = -1;    // a packet cut by the buffer end: its kind (-1 passed over)
    std::int32_t pendingBytes_ = 0;    // and the bytes of it still to come
    Cursor cursors_[kKinds];
    ExpArr<SubStream> subStreams_[4];   // types 1 to 4
    std::int32_t nextKind_ = kFirstSubStreamKind;
};
