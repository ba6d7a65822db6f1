// Entropy coders: one scan MCU of blocks to Huffman-coded bits (one pass),
// to symbol records with counts (gathering pass), or from the records to
// bits with the optimised tables (emitting pass).
#pragma once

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

// The quantised blocks of a two-pass sequential scan, in coding order.
class StoredCoefficients {
public:
    // The room is taken up block by block, so that each block's memory is
    // first touched when it is written.
    void Reserve(std::size_t blocks) { values_.reserve(64 * blocks); }
    // Room for the next block.
    std::int16_t* Append() {
        values_.resize(values_.size() + 64);
        return values_.data() + values_.size() - 64;
    }
    // The blocks again, from the first; 1028 past the last.
    const std::int16_t* Next() {
        if (values_.size() - read_ < 64) JpgRaise(JpgCode::MissingBuffer);
        const std::int16_t* block = values_.data() + read_;
        read_ += 64;
        return block;
    }

private:
    JpgBuffer<std::int16_t> values_;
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
