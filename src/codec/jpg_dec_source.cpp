#include "codec/jpg_dec_source.h"

#include <algorithm>
#include <cstring>

namespace {

// True when one of the four bytes of w is 0xFF.
inline bool HasFfByte(std::uint32_t w) {
    const std::uint32_t x = ~w;
    return ((x - 0x01010101u) & ~x & 0x80808080u) != 0;
}

inline std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

constexpr std::size_t kMinReadBuffer = 64;
constexpr std::uint8_t kEndMarker[2] = {0xFF, 0xD9};

}  // namespace

int EntropyDestuff(EntropyCursor& c) {
    while (c.out < c.outEnd) {
        // Checked per word: one word reaches at most 9 bytes into the input.
        if (c.inEnd - c.in <= kEntropyMargin) return 1;
        const std::uint32_t w = LoadBigEndian(c.in);
        if (!HasFfByte(w)) {
            *c.out++ = w;
            c.in += 4;
            continue;
        }
        std::uint32_t acc = 0;
        const std::uint8_t* p = c.in;
        for (int n = 0; n < 4; ++n) {
            if (p[0] != 0xFF) {
                acc = (acc << 8) | p[0];
                ++p;
            } else if (p[1] == 0x00) {
                acc = (acc << 8) | 0xFF;
                p += 2;
            } else {
                *c.out++ = n == 0 ? 0 : acc << (8 * (4 - n));
                c.in = p;
                return 2;
            }
        }
        *c.out++ = acc;
        c.in = p;
    }
    return 0;
}

int EntropySeekMarker(EntropyCursor& c) {
    while (c.inEnd - c.in > kEntropyMargin) {
        if (c.in[0] != 0xFF) {
            ++c.in;
            continue;
        }
        const std::uint8_t next = c.in[1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            c.in += 2;
            continue;
        }
        return 2;
    }
    return 1;
}

// ---- ByteSource ----------------------------------------------------------------

std::int32_t ByteSource::ReadWord() {
    const std::int32_t hi = ReadByte();
    return (hi << 8) | ReadByte();
}

void ByteSource::ReadBytes(std::uint8_t* buffer, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) buffer[i] = ReadByte();
}

void ByteSource::Skip(std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) ReadByte();
}

std::uint8_t ByteSource::NextMarker() {
    for (;;) {
        std::uint8_t b = ReadByte();
        while (b != 0xFF) b = ReadByte();
        while (b == 0xFF) b = ReadByte();
        if (b != 0x00) return b;
    }
}

// ---- StreamSource --------------------------------------------------------------

void StreamSource::OpenRead(void* context, JpgReadFn read, std::int32_t bufferSize) {
    context_ = context;
    read_ = read;
    get_ = nullptr;
    release_ = nullptr;
    // The window must hold the entropy margin's rest and still take new bytes.
    bufferSize_ = std::max<std::size_t>(kMinReadBuffer, bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0);
    buffer_.assign(bufferSize_ + kEndMarkerBytes, 0);
    cursor_ = end_ = 0;
    endOfData_ = endMarkerSupplied_ = false;
    open_ = true;
}

void StreamSource::OpenProvider(void* context, JpgGetBufferFn get, JpgReleaseBufferFn release) {
    context_ = context;
    read_ = nullptr;
    get_ = get;
    release_ = release;
    bufferSize_ = 0;
    buffer_.assign(kMinReadBuffer + kEndMarkerBytes, 0);
    cursor_ = end_ = 0;
    endOfData_ = endMarkerSupplied_ = false;
    open_ = true;
}

ByteSource* StreamSource::Clone(bool& owned) {
    owned = false;
    return this;
}

void StreamSource::EnsureRoom(std::size_t bytes) {
    if (buffer_.size() < bytes) buffer_.resize(bytes, 0);
}

std::int32_t StreamSource::FetchInto(std::int32_t want) {
    if (endOfData_) return 0;
    if (read_) {
        if (want <= 0) return 0;
        const std::int32_t got = read_(context_, buffer_.data() + end_, want);
        if (got < 1) return 0;
        const std::int32_t n = std::min(got, want);
        end_ += static_cast<std::size_t>(n);
        return n;
    }
    std::uint8_t* data = nullptr;
    std::int32_t start = 0;
    std::int32_t length = 0;
    for (;;) {
        if (!get_ || get_(context_, &data, &start, &length) == 0 || !data) {
            endOfData_ = true;
            return 0;
        }
        if (start >= 0 && length > 0) break;
        // A piece without data still goes back to the provider; the input
        // goes on with the next piece.
        if (release_) release_(context_, data);
    }
    EnsureRoom(end_ + static_cast<std::size_t>(length) + kEndMarkerBytes);
    std::memcpy(buffer_.data() + end_, data + start, static_cast<std::size_t>(length));
    end_ += static_cast<std::size_t>(length);
    if (release_) release_(context_, data);
    return length;
}

void StreamSource::SupplyEndMarker() {
    if (endMarkerSupplied_) JpgRaise(JpgCode::InputExhausted);
    EnsureRoom(end_ + kEndMarkerBytes);
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(end_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_ + kEndMarkerBytes), 0);
    buffer_[end_] = kEndMarker[0];
    buffer_[end_ + 1] = kEndMarker[1];
    end_ += kEndMarkerBytes;
    endMarkerSupplied_ = true;
}

void StreamSource::Refill() {
    if (!open_) JpgRaise(JpgCode::MissingBuffer);
    const std::size_t rest = end_ - cursor_;
    std::memmove(buffer_.data(), buffer_.data() + cursor_, rest);
    cursor_ = 0;
    end_ = rest;
    const auto room = read_ ? static_cast<std::int32_t>(bufferSize_ - std::min(bufferSize_, rest)) : 1;
    if (FetchInto(room) == 0) SupplyEndMarker();
}

std::uint8_t StreamSource::ReadByte() {
    if (cursor_ >= end_) Refill();
    return buffer_[cursor_++];
}

bool StreamSource::FillEntropy(std::uint32_t*& cursor, std::uint32_t* limit) {
    for (;;) {
        EntropyCursor c{buffer_.data() + cursor_, buffer_.data() + end_, cursor, limit};
        const int result = EntropyDestuff(c);
        cursor_ = static_cast<std::size_t>(c.in - buffer_.data());
        cursor = c.out;
        if (result != 1) return result == 2;
        Refill();
    }
}

void StreamSource::SkipEntropy() {
    // A stream source serves only pictures whose first scan holds every
    // component, which never skip a scan.
    JpgRaise(JpgCode::NotImplemented);
}

std::int32_t StreamSource::BulkRead(std::uint8_t* destination, std::int32_t n) {
    std::int32_t total = 0;
    while (total < n) {
        const auto buffered = static_cast<std::int32_t>(end_ - cursor_);
        if (buffered > 0) {
            const std::int32_t take = std::min(buffered, n - total);
            std::memcpy(destination + total, buffer_.data() + cursor_, static_cast<std::size_t>(take));
            cursor_ += static_cast<std::size_t>(take);
            total += take;
            continue;
        }
        cursor_ = end_ = 0;
        if (endOfData_) {
            if (endMarkerSupplied_) return total;
            SupplyEndMarker();
            continue;
        }
        if (read_) {
            // Straight into the destination; a short result ends the input.
            const std::int32_t want = n - total;
            const std::int32_t got = read_(context_, destination + total, want);
            const std::int32_t count = got < 1 ? 0 : std::min(got, want);
            total += count;
            if (count < want) endOfData_ = true;
        } else {
            FetchInto(0);
        }
    }
    return total;
}

// ---- BlockChain ----------------------------------------------------------------

bool BlockChain::Fill() {
    if (!source_ || done_) return false;
    auto block = std::make_unique<Block>();
    block->count = source_->BulkRead(block->bytes + kLeadIn, kData);
    if (block->count == 0) {
        done_ = true;
        return false;
    }
    if (!blocks_.empty()) {
        const Block& tail = *blocks_.back();
        std::memcpy(block->bytes, tail.bytes + tail.count, kLeadIn);
    }
    if (block->count < kData) done_ = true;
    blocks_.push_back(std::move(block));
    return true;
}

const BlockChain::Block* BlockChain::At(std::size_t i) {
    while (i >= blocks_.size()) {
        if (!Fill()) return nullptr;
    }
    return blocks_[i].get();
}

// ---- ChainSource ---------------------------------------------------------------

ChainSource::ChainSource(BlockChain& chain) : chain_(chain) {
    const BlockChain::Block* head = chain_.At(0);
    if (head) {
        cursor_ = head->Data();
        end_ = cursor_ + head->count;
    }
}

ByteSource* ChainSource::Clone(bool& owned) {
    auto* copy = new ChainSource(*this);
    owned = true;
    return copy;
}

bool ChainSource::NextBlock(std::ptrdiff_t rest) {
    const BlockChain::Block* next = chain_.At(block_ + 1);
    if (!next) return false;
    ++block_;
    cursor_ = next->Data() - rest;
    end_ = next->Data() + next->count;
    return true;
}

std::uint8_t ChainSource::ReadByte() {
    if (!cursor_) JpgRaise(JpgCode::InputExhausted);
    if (cursor_ >= end_) {
        if (!NextBlock(0)) JpgRaise(JpgCode::InputExhausted);
    }
    return *cursor_++;
}

bool ChainSource::FillEntropy(std::uint32_t*& cursor, std::uint32_t* limit) {
    if (!cursor_) JpgRaise(JpgCode::InputExhausted);
    for (;;) {
        EntropyCursor c{cursor_, end_, cursor, limit};
        const int result = EntropyDestuff(c);
        cursor_ = c.in;
        cursor = c.out;
        if (result != 1) return result == 2;
        if (!NextBlock(end_ - cursor_)) JpgRaise(JpgCode::InputExhausted);
    }
}

void ChainSource::SkipEntropy() {
    if (!cursor_) return;
    for (;;) {
        EntropyCursor c{cursor_, end_, nullptr, nullptr};
        const int result = EntropySeekMarker(c);
        cursor_ = c.in;
        if (result == 2 || !NextBlock(end_ - cursor_)) return;
    }
}
