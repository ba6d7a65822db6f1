// The decoder's tables: quantisation and Huffman tables defined by DQT and
// DHT segments, the restart interval of DRI, and the cache of decode contexts
// that hold, per combination of tables, everything the block decoders need.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_dec_restart.h"
#include "codec/jpg_dec_source.h"

struct DecHuffmanTable {
    std::int32_t values[256] = {};   // symbols in segment order
    std::int32_t mincode[17] = {};   // by code length; 0 for lengths without codes
    std::int32_t maxcode[18] = {};   // -1 for lengths without codes, [17] a stop
    std::int32_t valptr[17] = {};    // index of the first symbol of each length
    std::int32_t counts[17] = {};    // codes per length, [0] = 0
    std::int32_t total = 0;
};

// Builds mincode, maxcode and valptr from counts and total; a code space that
// the counts over-subscribe fails with 1017.
void BuildHuffmanTable(DecHuffmanTable& table);

using DecQuantTable = std::array<std::int32_t, 64>;   // zig-zag order

// One Huffman table prepared for decoding: the copied decoding tables and the
// lookahead that decodes a code with its magnitude bits in one step.
struct DecodeHuffArea {
    std::int32_t values[256] = {};
    std::int32_t mincode[17] = {};
    std::int32_t maxcode[18] = {};
    std::int32_t valptr[17] = {};
    std::int32_t total = 0;
};

struct DecodeContext {
    DecodeHuffArea dc;
    std::int32_t dcLookahead[256] = {};
    DecodeHuffArea ac;                   // values transformed to step | size << 8
    std::int32_t acLookahead[1024] = {};
    std::int32_t quant[80] = {};         // zig-zag order, 16 zeros behind
    // The tables the context was built from; null once a table was redefined.
    const DecHuffmanTable* dcKey = nullptr;
    const DecHuffmanTable* acKey = nullptr;
    const DecQuantTable* quantKey = nullptr;
};

// The DC lookahead entry layout: low byte n; below 32 the code and magnitude
// take n bits and bits 8 up hold the difference; 32 a code longer than 8 bits;
// above 32 the code takes n - 32 bits and bits 8 up give the magnitude size.
void BuildDcLookahead(const DecHuffmanTable& table, std::int32_t out[256]);
// The AC lookahead entry layout: low byte n, byte 1 the zig-zag step x 4,
// bits 16 up the value (n below 32) or the magnitude size (n above 64);
// 32 to 63 a symbol of size 0 of n - 32 bits; 64 a code longer than 10 bits.
void BuildAcLookahead(const DecHuffmanTable& table, std::int32_t out[1024]);

class DecodeContextCache {
public:
    static constexpr std::size_t kMaxContexts = 100;
    // The context for the tables (dc or ac may be null), built on first use.
    DecodeContext* Get(const DecHuffmanTable* dc, const DecHuffmanTable* ac, const DecQuantTable* quant);
    void ForgetQuant(const DecQuantTable* table);
    void ForgetHuffman(const DecHuffmanTable* table);
    std::size_t Count() const { return contexts_.size(); }

private:
    std::vector<std::unique_ptr<DecodeContext>> contexts_;
};

class DecTables {
public:
    void ReadDqt(ByteSource& src);
    void ReadDht(ByteSource& src);
    void ReadDri(ByteSource& src);

    const DecQuantTable* Quant(std::int32_t id) const;        // 1012 when undefined
    const DecHuffmanTable* DcTable(std::int32_t id) const;    // 1015 when undefined
    const DecHuffmanTable* AcTable(std::int32_t id) const;    // 1016 when undefined

    RestartCounter& Restart() { return restart_; }
    DecodeContextCache& Contexts() { return cache_; }

private:
    std::unique_ptr<DecQuantTable> quant_[4];
    std::unique_ptr<DecHuffmanTable> dc_[4];
    std::unique_ptr<DecHuffmanTable> ac_[4];
    RestartCounter restart_;
    DecodeContextCache cache_;
};

// Reads the marker due at a restart point: it must be RSTn with n the next
// index (else 1019); then the counter moves on.
void ReadRestartMarker(RestartCounter& counter, ByteSource& src);
