// Entropy coders: one scan MCU of blocks to Huffman-coded bits (one pass),
// to symbol records with counts (gathering pass), or from the records to
// bits with the optimised tables (emitting pass).
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_buffer.h"
#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_dct.h"

namespace jpgenc {

class BitWriter;
struct BlockDescriptor;
struct ScanSpec;

// Records of the gathering pass in chunks; one scan MCU's records never
// cross a chunk.
class SymbolBuffer {
public:
    void SetReserve(std::size_t bytes) { reserve_ = bytes; }
    // Before gathering an MCU.
    void BeginRecord();
    void Put(std::uint8_t b) { chunks_.back().push_back(b); }
    // Before emitting an MCU.
    void OpenRecord();
    std::uint8_t Get() { return chunks_[readChunk_][readPos_++]; }

private:
    std::size_t reserve_ = 0;
    std::vector<std::vector<std::uint8_t>> chunks_;
    std::size_t readChunk_ = 0;
    std::size_t readPos_ = 0;
    bool reading_ = false;
};

// The quantised blocks of a two-pass sequential scan, in coding order, each
// as its DC, the mask of its non-zero AC positions (bit k for zigzag k) in
// four words, and those values in order.
class StoredCoefficients {
public:
    struct Block {
        std::int32_t dc;
        std::uint64_t mask;
        const std::int16_t* values;
    };
    // Room for the largest blocks; the memory is touched only as blocks are
    // written.
    void Reserve(std::size_t blocks) { words_.reserve(kMaxWords * blocks); }
    void Append(const CoefBlock coef, std::uint64_t mask) {
        const std::size_t at = words_.size();
        words_.resize(at + kMaskWords + 1 + static_cast<std::size_t>(std::popcount(mask)));
        std::int16_t* p = words_.data() + at;
        *p++ = coef[0];
        for (int i = 0; i < kMaskWords; ++i) *p++ = static_cast<std::int16_t>(mask >> (16 * i));
        for (; mask != 0; mask &= mask - 1) *p++ = coef[std::countr_zero(mask)];
    }
    // The blocks again, from the first; 1028 past the last.
    Block Next() {
        if (words_.size() - read_ < kMaskWords + 1) JpgRaise(JpgCode::MissingBuffer);
        const std::int16_t* p = words_.data() + read_;
        Block b{p[0], 0, p + 1 + kMaskWords};
        for (int i = 0; i < kMaskWords; ++i)
            b.mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(p[1 + i])) << (16 * i);
        const std::size_t words = kMaskWords + 1 + static_cast<std::size_t>(std::popcount(b.mask));
        if (words_.size() - read_ < words) JpgRaise(JpgCode::MissingBuffer);
        read_ += words;
        return b;
    }

private:
    static constexpr int kMaskWords = 4;
    static constexpr std::size_t kMaxWords = 1 + kMaskWords + 63;
    JpgBuffer<std::int16_t> words_;
    std::size_t read_ = 0;
};

struct CoderState {
    BitWriter* writer = nullptr;
    SymbolBuffer* symbols = nullptr;
    StoredCoefficients* stored = nullptr;
    std::int32_t ss = 0, se = 63, al = 0;
    std::int32_t transformMode = 0;
    BlockQuantiser transform = CreateTransform(0);
    WorkBlock work{};
    CoefBlock coef{};
};

class EntropyCoder {
public:
    virtual ~EntropyCoder() = default;
    virtual void Encode(CoderState& state, std::vector<BlockDescriptor>& blocks) = 0;
};

// Pass 0 one pass, 1 gathering, anything else emitting.
std::unique_ptr<EntropyCoder> CreateSequential(std::int32_t inputMode, std::int32_t pass);
std::unique_ptr<EntropyCoder> CreateProgressive(const ScanSpec& spec, std::int32_t pass);

// Quantised coefficients of the block at a descriptor's sample cursor (or
// its stored block, in input mode 1); the cursor moves on.
void TransformBlock(CoderState& state, BlockDescriptor& d, std::int32_t inputMode, CoefBlock out);

}  // namespace jpgenc
