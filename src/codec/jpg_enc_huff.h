// Huffman code tables of the encoder: the fixed tables, building codes from
// code-length counts, optimal tables from symbol counts, the DHT writer, and
// the table sets through which the coders reach a component's tables and
// quantisers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_enc_quant.h"

namespace jpgenc {

class ByteSink;
class ScanComponentList;

struct HuffmanCodeTable {
    std::array<std::uint8_t, 17> bits{};     // bits[L]: codes of length L (1..16)
    std::array<std::uint8_t, 256> values{};  // symbols in code order
    std::array<std::int32_t, 256> lengths{}; // 0 for a symbol without a code
    std::array<std::uint32_t, 256> codes{};  // right-aligned
    std::array<std::int32_t, 256> counts{};  // symbol histogram of the gathering pass
    std::int32_t valueCount = 0;

    // Codes from the length counts (bits[1..16] of the 17 given) and the symbols.
    void Build(const std::int32_t bits17[17], const std::uint8_t* symbols);
    // Replaces the codes by optimal ones for `counts`.
    void Optimise();
};

// The fixed tables a scan starts from.
enum class HuffKind { SeqDc, SeqAc, ProgDcFirst, ProgAcFirst, ProgAcRefine };

// Code-length counts and symbols of one fixed table (chrominance when index 1).
void FixedTable(HuffKind kind, std::int32_t index, std::int32_t bits17[17], const std::uint8_t** symbols);

// ISO/IEC 10918-1 K.2: code-length counts (bits[0] = 0) and symbols from 256
// symbol counts, lengths limited to 16, one code point reserved.
void GenerateOptimal(const std::int32_t counts[256], std::int32_t bits[17], std::uint8_t values[256],
                     std::int32_t* valueCount);

// A component's tables and quantisers in one scan.
struct TableSet {
    HuffmanCodeTable* dc = nullptr;   // null when the scan codes no DC
    HuffmanCodeTable* ac = nullptr;   // null when the scan codes no AC
    const QuantTable* quant = nullptr;
    Quantisers quantisers;
};

// The Huffman tables and table sets of one scan.
class ScanTables {
public:
    // Fixed tables for the scan's components: luminance class (id 1, and id 4)
    // at index 0, chrominance class (id 2 or 3) at index 1.
    void Choose(const ScanComponentList& components, bool progressive, std::int32_t ss, std::int32_t ah);
    HuffmanCodeTable& Dc(std::int32_t i) const;  // 1015 when missing
    HuffmanCodeTable& Ac(std::int32_t i) const;  // 1016 when missing
    bool AnyTable() const;
    void WriteDht(ByteSink& sink) const;
    // Sets every scan component's table set, looked up or made for its
    // tables and quantisation slot.
    void AssignTableSets(ScanComponentList& components, const QuantTables& quant, std::int32_t transformChoice,
                         bool needDc, bool needAc);
    // Optimal codes for every table from its counts.
    void OptimiseAll();

private:
    TableSet* Lookup(HuffmanCodeTable* dc, HuffmanCodeTable* ac, const QuantTable* quant,
                     std::int32_t transformChoice);
    void Create(bool ac, std::int32_t index, HuffKind kind);

    std::array<std::unique_ptr<HuffmanCodeTable>, 4> dc_;
    std::array<std::unique_ptr<HuffmanCodeTable>, 4> ac_;
    std::vector<std::unique_ptr<TableSet>> sets_;
};

}  // namespace jpgenc
