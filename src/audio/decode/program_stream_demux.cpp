#include "audio/decode/program_stream_demux.h"

#include <cstring>

#include "audio/decode/audio_error.h"
#include "platform/alloc.h"

namespace {

constexpr std::int32_t kPackHeaderBytes = 12;
constexpr std::int32_t kMaxStuffing = 16;

struct SubStreamRange {
    std::int32_t first;
    std::int32_t last;
};
// Types 1 to 4.
constexpr SubStreamRange kRanges[4] = {{0xC0, 0xDF}, {0x20, 0x3F}, {0x80, 0x87}, {0xA0, 0xA7}};

std::int32_t TypeOfPrivateId(std::int32_t id) {
    for (std::int32_t type = 2; type <= 4; ++type) {
        if (id >= kRanges[type - 1].first && id <= kRanges[type - 1].last) return type;
    }
    return -1;
}

// The 33-bit PTS of a 5-byte time-stamp field, as the piece's time stamp:
// in units of 8 (1/11,250 s), with bit 30 set when the PTS's top bit is clear.
std::int32_t TimeStamp(const std::uint8_t* f) {
    const std::uint64_t pts = std::uint64_t(f[0] >> 1 & 7) << 30 | std::uint64_t(f[1]) << 22 |
                              std::uint64_t(f[2] >> 1) << 15 | std::uint64_t(f[3]) << 7 | std::uint64_t(f[4] >> 1);
    const std::uint32_t value = std::uint32_t(pts >> 3);
    return std::int32_t((pts >> 32) == 0 ? value | 0x40000000u : value);
}

void SwapDestinationWords(std::uint8_t* out, std::int32_t bytes) {
    const std::int32_t words = bytes / 4;
    if (reinterpret_cast<std::uintptr_t>(out) % 4 == 0) {
        auto* w = reinterpret_cast<std::uint32_t*>(out);
        SwapCopyWordBlocks(w, w, words);
        return;
    }
    for (std::int32_t i = 0; i < words; ++i) {
        std::uint8_t* p = out + 4 * i;
        const std::uint8_t a = p[0], b = p[1];
        p[0] = p[3], p[1] = p[2], p[2] = b, p[3] = a;
    }
}

}  // namespace

ProgramStreamDemux::ProgramStreamDemux(InputStream* source, PesForm form, const std::int32_t* skipTypes)
    : source_(source), form_(form) {
    for (const std::int32_t* t = skipTypes; t && *t != StreamKindData; ++t) SetSkipType(*t, true);
}

ProgramStreamDemux::~ProgramStreamDemux() {
    for (Buffer& b : ring_) PlatFree(b.data);
}

void ProgramStreamDemux::SetSkipType(std::int32_t type, bool skip) {
    if (type >= 0 && type < 5) skip_[type] = skip;
}

bool ProgramStreamDemux::Skipped(std::int32_t type) const { return skip_[type]; }

void ProgramStreamDemux::SetPaced(std::int32_t kind, bool paced) {
    if (kind >= 0 && kind < kKinds) cursors_[kind].paced = paced;
}

void ProgramStreamDemux::Restart() {
    filled_ = 0;
    sourceEnded_ = false;
    carryLength_ = 0;
    pendingKind_ = -1;
    pendingBytes_ = 0;
    for (Cursor& c : cursors_) c = Cursor{0, 0, 0, false, c.paced};
}

std::int32_t ProgramStreamDemux::Seek(std::int32_t position, std::int32_t whence) {
    Restart();
    return source_->Seek(position, whence);
}

void ProgramStreamDemux::SetPosition(InputStream* source) {
    source_ = source;
    Restart();
}

bool ProgramStreamDemux::GetStreamInfo(std::int32_t type, ExpArr<SubStream>* list) {
    if (type < 1 || type > 4 || !list) return false;
    const ExpArr<SubStream>& found = subStreams_[type - 1];
    for (std::int32_t i = 0; i < found.NrOfItems(); ++i) list->Append(found[i]);
    return true;
}

std::int32_t ProgramStreamDemux::GetStreamKind(std::int32_t type, std::int32_t id) {
    if (type == 0) return 0;
    if (type < 1 || type > 4 || id < kRanges[type - 1].first || id > kRanges[type - 1].last) return StreamKindData;
    ExpArr<SubStream>& list = subStreams_[type - 1];
    for (std::int32_t i = 0; i < list.NrOfItems(); ++i) {
        if (list[i].id == id) return list[i].kind;
    }
    // Every id of every range has room below kKinds.
    if (!list.Append(SubStream{id, nextKind_})) return StreamKindData;
    return nextKind_++;
}

// ---- filling a buffer -------------------------------------------------------

bool ProgramStreamDemux::Fill() {
    if (sourceEnded_ && carryLength_ == 0) return false;
    Buffer& b = ring_[filled_ % kBuffers];
    if (!b.data) {
        b.data = static_cast<std::uint8_t*>(PlatAlloc(kBufferBytes));
        if (!b.data) AudioRaise(7004);
    }
    std::memcpy(b.data, carry_, std::size_t(carryLength_));
    const std::int32_t wanted = kBufferBytes - carryLength_;
    std::int32_t got = sourceEnded_ ? 0 : source_->Read(b.data + carryLength_, wanted, StreamKindData);
    if (got < 0) got = 0;
    if (got > wanted) got = wanted;
    sourceEnded_ = got < wanted;
    b.size = carryLength_ + got;
    carryLength_ = 0;
    Scan(b, sourceEnded_);
    ++filled_;
    return true;
}

// Keeps the buffer's bytes from `from` on for the front of the next buffer:
// a header the buffer ends in (dropped at the end of the stream, when no
// more of it comes), or packets beyond the fiftieth piece (`whole`).
void ProgramStreamDemux::Carry(const Buffer& b, std::int32_t from, bool last, bool whole) {
    const std::int32_t n = b.size - from;
    if ((last && !whole) || n <= 0) return;
    if (n > kCarryBytes) AudioRaise(7006);
    std::memcpy(carry_, b.data + from, std::size_t(n));
    carryLength_ = n;
}

// The payload start of a PES packet whose header begins at `from`, in the
// demultiplexer's form; -1 when the buffer ends inside the header. The
// header never reaches past the packet's end.
std::int32_t ProgramStreamDemux::ParsePesHeader(const std::uint8_t* data, std::int32_t from, std::int32_t end,
                                                std::int32_t size, std::int32_t& timestamp) const {
    timestamp = -1;
    std::int32_t q = from;
    auto have = [&](std::int32_t n) { return q + n <= size || q + n > end; };
    if (form_ == PesForm::Mpeg2) {
        if (!have(3)) return -1;
        if (q + 3 > end) return end;
        const std::int32_t flags = data[q + 1];
        const std::int32_t headerLength = data[q + 2];
        if (!have(3 + headerLength)) return -1;
        if (q + 3 + headerLength > end) return end;
        if ((flags & 0x80) && headerLength > 4) timestamp = TimeStamp(data + q + 3);
        return q + 3 + headerLength;
    }
    for (std::int32_t n = 0; n < kMaxStuffing; ++n, ++q) {
        if (!have(1)) return -1;
        if (q >= end) return end;
        if (data[q] != 0xFF) break;
    }
    if (!have(1)) return -1;
    if (q >= end) return end;
    if ((data[q] & 0xC0) == 0x40) q += 2;   // the buffer field
    if (!have(1)) return -1;
    if (q >= end) return end;
    const std::int32_t fieldBytes = (data[q] & 0xF0) == 0x20 ? 5 : (data[q] & 0xF0) == 0x30 ? 10 : 1;
    if (!have(fieldBytes)) return -1;
    if (q + fieldBytes > end) return end;
    if (fieldBytes > 1) timestamp = TimeStamp(data + q);
    return q + fieldBytes;
}

ProgramStreamDemux::Packet ProgramStreamDemux::ParsePacket(const std::uint8_t* data, std::int32_t at, std::int32_t end,
                                                           std::int32_t size) {
    Packet p;
    const std::int32_t code = data[at + 3];
    const bool video = code >= 0xE0 && code <= 0xEF;
    const bool audio = code >= 0xC0 && code <= 0xDF;
    if (video || audio || code == 0xBD) {
        if ((video && Skipped(0)) || (audio && Skipped(1))) return p;
        p.payload = ParsePesHeader(data, at + 6, end, size, p.timestamp);
        if (p.payload < 0) return Packet{0, -1, -1, false, -1};
        if (video) p.kind = 0;
        if (audio) p.kind = GetStreamKind(1, code);
        if (code != 0xBD) return p;
        // Private stream 1: the first payload byte names the sub-stream.
        if (p.payload >= end) return Packet{};
        if (p.payload >= size) return Packet{0, -1, -1, false, -1};
        const std::int32_t id = data[p.payload];
        const std::int32_t type = TypeOfPrivateId(id);
        if (type < 0 || Skipped(type)) return Packet{};
        p.kind = GetStreamKind(type, id);
        std::int32_t drop = 1;
        if (type == 3) drop = 4;
        // The bytes dropped belong to the header: the buffer must hold them.
        if (p.payload + drop > size && p.payload + drop < end) return Packet{0, -1, -1, false, -1};
        if (type == 4) {
            if (p.payload + 7 > end) return Packet{};
            if (p.payload + 7 > size) return Packet{0, -1, -1, false, -1};
            p.pcmHeader = p.payload;
        }
        p.payload = p.payload + drop < end ? p.payload + drop : end;
        return p;
    }
    if (code == 0xBF) {
        // Private stream 2: no header; kind 6 or 7 by the first byte, dropped.
        if (at + 6 >= end) return p;
        if (at + 6 >= size) return Packet{0, -1, -1, false, -1};
        const std::int32_t first = data[at + 6];
        if (first > 1) return p;
        p.kind = 6 + first;
        p.payload = at + 7;
    }
    return p;
}

void ProgramStreamDemux::Scan(Buffer& b, bool last) {
    std::uint8_t* data = b.data;
    const std::int32_t size = b.size;
    b.pieceCount = 0;
    std::int32_t pos = 0;
    if (pendingBytes_ > 0) {
        // The rest of a packet cut by the previous buffer's end.
        const std::int32_t n = pendingBytes_ < size ? pendingBytes_ : size;
        if (pendingKind_ >= 0) b.pieces[b.pieceCount++] = Piece{pendingKind_, 0, n, -1};
        pendingBytes_ -= n;
        pos = n;
        if (pendingBytes_ > 0) return;
    }
    while (true) {
        std::int32_t at = pos;
        while (at + 3 < size && !(data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1)) ++at;
        if (at + 3 >= size) {
            // A start code may begin in the last three bytes.
            Carry(b, at, last, false);
            return;
        }
        const std::int32_t code = data[at + 3];
        if (code == 0xBA) {
            if (at + kPackHeaderBytes > size) return Carry(b, at, last, false);
            pos = at + kPackHeaderBytes;
            continue;
        }
        if (code <= 0xBB) {
            pos = at + 1;
            continue;
        }
        if (at + 6 > size) return Carry(b, at, last, false);
        const std::int32_t end = at + 6 + (data[at + 4] << 8 | data[at + 5]);
        const Packet p = ParsePacket(data, at, end, size);
        if (!p.complete) return Carry(b, at, last, false);
        // A header that overruns its packet leaves no payload.
        const std::int32_t stop = end < size ? end : size;
        const bool piece = p.kind >= 0 && p.payload < stop;
        if (piece && b.pieceCount == kPiecesPerBuffer) return Carry(b, at, last, true);
        if (piece) b.pieces[b.pieceCount++] = Piece{p.kind, p.payload, stop - p.payload, p.timestamp};
        if (piece && p.pcmHeader >= 0) {
            // Linear PCM: the 16-bit value at payload bytes 5 and 6 becomes the
            // payload length less 7, byte 4 the byte at 5. Done only once the
            // packet is listed: a packet carried over is parsed again.
            std::uint8_t* h = data + p.pcmHeader;
            const std::int32_t length = end - p.pcmHeader - 7;
            h[4] = h[5];
            h[5] = std::uint8_t(length >> 8);
            h[6] = std::uint8_t(length);
        }
        if (end > size) {
            pendingKind_ = p.payload <= size ? p.kind : -1;
            pendingBytes_ = end - size;
            return;
        }
        pos = end;
    }
}

// ---- reading a kind ---------------------------------------------------------

bool ProgramStreamDemux::PacedStop(const Cursor& c) const {
    if (!c.paced) return false;
    std::int64_t furthest = -1;
    for (const Cursor& other : cursors_) {
        if (other.used && !other.paced && other.buffer > furthest) furthest = other.buffer;
    }
    return furthest >= 0 && c.buffer >= furthest + 2;
}

std::int32_t ProgramStreamDemux::Read(void* buffer, std::int32_t length, std::int32_t kind) {
    return ReadWithInfo(buffer, length, nullptr, kind);
}

std::int32_t ProgramStreamDemux::ReadWithInfo(void* buffer, std::int32_t length, ExpArr<StreamSegment>* segments,
                                              std::int32_t kind) {
    if (kind == StreamKindData) AudioRaise(7002);
    if (kind < 0 || kind >= kKinds || length <= 0) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Cursor& c = cursors_[kind];
    if (!c.used) c = Cursor{Oldest(), 0, 0, true, c.paced};
    std::int32_t copied = 0;
    while (copied < length) {
        if (c.buffer < Oldest()) c = Cursor{Oldest(), 0, 0, true, c.paced};
        if (c.buffer == filled_) {
            if (copied == 0 && PacedStop(c)) break;
            if (!Fill()) break;
            continue;
        }
        const Buffer& b = ring_[c.buffer % kBuffers];
        while (c.piece < b.pieceCount && b.pieces[c.piece].kind != kind) ++c.piece;
        if (c.piece == b.pieceCount) {
            c = Cursor{c.buffer + 1, 0, 0, true, c.paced};
            if (copied == 0 && PacedStop(c)) break;
            continue;
        }
        const Piece& piece = b.pieces[c.piece];
        std::int32_t n = piece.length - c.offset;
        if (n > length - copied) n = length - copied;
        std::memcpy(out + copied, b.data + piece.start + c.offset, std::size_t(n));
        if (segments) segments->Append(StreamSegment{copied, n, piece.timestamp, 0});
        copied += n;
        c.offset += n;
        if (c.offset == piece.length) ++c.piece, c.offset = 0;
    }
    if (byteSwap_) SwapDestinationWords(out, copied);
    return copied;
}
