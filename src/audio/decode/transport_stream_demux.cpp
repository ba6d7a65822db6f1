#include "audio/decode/transport_stream_demux.h"

#include <cstring>
#include <new>

#include "audio/decode/audio_error.h"

namespace {

constexpr std::int32_t kHeaderBytes = 4;
constexpr std::int32_t kLargestAdaptation = 182;

}  // namespace

TransportStreamDemux::TransportStreamDemux(InputStream* source, const TransportPid (&pids)[2])
    : source_(source), pids_{pids[0], pids[1]} {}

TransportStreamDemux::~TransportStreamDemux() = default;

// A packet counts when its sync byte is 0x47, its transport-error bit and
// both scrambling bits are clear, it carries a payload (adaptation-field
// control 1 or 3) and its identifier is an enabled one of the table.
void TransportStreamDemux::Classify(Chunk& c, std::int32_t packet) const {
    const std::uint8_t* p = c.data + packet * kPacketBytes;
    c.kind[packet] = StreamKindData;
    const std::int32_t control = p[3] >> 4 & 3;
    if (p[0] != 0x47 || (p[1] & 0x80) || (p[3] & 0xC0) || control == 0 || control == 2) return;
    const std::int32_t pid = (p[1] & 0x1F) << 8 | p[2];
    std::int32_t payload = kHeaderBytes;
    if (control == 3) {
        if (p[4] > kLargestAdaptation) return;
        payload += 1 + p[4];
    }
    c.payload[packet] = std::uint8_t(payload);
    for (std::int8_t k = 0; k < 2; ++k) {
        if (pids_[k].enabled && pids_[k].pid == pid) {
            c.kind[packet] = k;
            return;
        }
    }
}

bool TransportStreamDemux::ReadChunk() {
    if (sourceEnded_) return false;
    std::unique_ptr<Chunk> c(new (std::nothrow) Chunk);
    if (!c) AudioRaise(7004);
    const std::int32_t wanted = std::int32_t(sizeof c->data);
    std::int32_t got = source_->Read(c->data, wanted, StreamKindData);
    if (got < 0) got = 0;
    if (got > wanted) got = wanted;
    sourceEnded_ = got < wanted;
    c->packets = got / kPacketBytes;
    for (std::int32_t i = 0; i < c->packets; ++i) Classify(*c, i);
    chunks_.push_back(std::move(c));
    return true;
}

std::int32_t TransportStreamDemux::NextRun(std::int32_t k, std::int32_t max, const std::uint8_t** run) {
    KindState& s = kinds_[k];
    while (true) {
        while (s.chunk - firstChunk_ >= std::int64_t(chunks_.size())) {
            if (!ReadChunk()) return 0;
        }
        const Chunk& c = *chunks_[std::size_t(s.chunk - firstChunk_)];
        if (s.packet >= c.packets) {
            ++s.chunk;
            s.packet = 0;
            s.offset = -1;
            continue;
        }
        if (c.kind[s.packet] != k) {
            ++s.packet;
            continue;
        }
        if (s.offset < 0) s.offset = c.payload[s.packet];
        const std::int32_t left = kPacketBytes - s.offset;
        if (left <= 0) {
            ++s.packet;
            s.offset = -1;
            continue;
        }
        const std::int32_t n = left < max ? left : max;
        *run = c.data + s.packet * kPacketBytes + s.offset;
        s.offset += n;
        return n;
    }
}

bool TransportStreamDemux::NextByte(std::int32_t k, std::uint8_t& byte) {
    const std::uint8_t* run;
    if (NextRun(k, 1, &run) == 0) return false;
    byte = *run;
    return true;
}

// Looks for the next PES start code of the kind's stream-id range, reads the
// packet length, the two flag bytes and the header-data length, and passes
// the header data; the PES payload that follows is packet length - header-data
// length - 3 bytes.
bool TransportStreamDemux::StartPes(std::int32_t k) {
    const std::uint32_t first = k == 0 ? 0xE0 : 0xC0;
    const std::uint32_t last = k == 0 ? 0xEF : 0xDF;
    std::uint32_t window = 0xFFFFFFFFu;
    std::uint8_t b;
    while (true) {
        while (true) {
            if (!NextByte(k, b)) return false;
            window = window << 8 | b;
            if ((window >> 8) == 0x000001 && (window & 0xFF) >= first && (window & 0xFF) <= last) break;
        }
        std::uint8_t h[5];
        for (std::uint8_t& x : h) {
            if (!NextByte(k, x)) return false;
        }
        const std::int32_t length = h[0] << 8 | h[1];
        for (std::int32_t i = 0; i < h[4]; ++i) {
            if (!NextByte(k, b)) return false;
        }
        kinds_[k].pesLeft = length - h[4] - 3;
        if (kinds_[k].pesLeft > 0) return true;
        window = 0xFFFFFFFFu;
    }
}

void TransportStreamDemux::DropFinishedChunks() {
    while (!chunks_.empty()) {
        for (std::int32_t k = 0; k < 2; ++k) {
            if (pids_[k].enabled && !kinds_[k].finished && kinds_[k].chunk <= firstChunk_) return;
        }
        chunks_.pop_front();
        ++firstChunk_;
    }
}

std::int32_t TransportStreamDemux::Read(void* buffer, std::int32_t length, std::int32_t kind) {
    // A disabled kind has no packets; its cursor is not kept up with the
    // chunks let go, so it is not walked.
    if (kind < 0 || kind > 1 || !pids_[kind].enabled || length <= 0) return 0;
    KindState& s = kinds_[kind];
    if (s.finished) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t copied = 0;
    while (copied < length) {
        if (s.pesLeft == 0 && !StartPes(kind)) break;
        const std::int32_t want = length - copied < s.pesLeft ? length - copied : s.pesLeft;
        const std::uint8_t* run;
        const std::int32_t n = NextRun(kind, want, &run);
        if (n == 0) break;
        std::memcpy(out + copied, run, std::size_t(n));
        copied += n;
        s.pesLeft -= n;
    }
    if (copied < length) s.finished = true;
    DropFinishedChunks();
    return copied;
}
