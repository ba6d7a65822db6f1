#include "audio/decode/l3_huffman.h"

#include <algorithm>
#include <vector>

#include "audio/decode/l3_huffman_codes.h"

namespace {

// A lookup entry: a leaf holds the code length within its level in bits 0-4,
// x in bits 8-11 and y in bits 12-15; a link (bit 31) holds the index bits of
// the next level in bits 0-4 and where that level starts in bits 5-30.
constexpr std::uint32_t kLink = 0x80000000u;
constexpr int kMaxLevelBits = 8;

struct Leaf {
    std::uint32_t code;
    int length;
    std::uint32_t value;   // x << 8 | y << 12
};

struct Lookup {
    std::vector<std::uint32_t> entries;
    int rootBits = 0;      // 0: every pair is (0, 0) and no bit is read
};

struct Tables {
    Lookup pairs[34];      // 0 to 31, by table_select
    std::uint16_t quadA[64];   // vwxy << 8 | code length, by the next 6 bits
};

int LevelBits(const std::vector<Leaf>& leaves) {
    int longest = 0;
    for (const Leaf& leaf : leaves) longest = leaf.length > longest ? leaf.length : longest;
    return longest < kMaxLevelBits ? longest : kMaxLevelBits;
}

// Fills one level of `bits` index bits for the leaves (codes relative to the
// level) and returns where it starts; longer codes go to further levels.
std::uint32_t BuildLevel(std::vector<std::uint32_t>& out, const std::vector<Leaf>& leaves,
                         int bits) {
    const std::uint32_t start = static_cast<std::uint32_t>(out.size());
    out.resize(start + (1u << bits), 0);
    std::vector<std::vector<Leaf>> deeper(1u << bits);
    for (const Leaf& leaf : leaves) {
        if (leaf.length <= bits) {
            const int spare = bits - leaf.length;
            const std::uint32_t first = leaf.code << spare;
            for (std::uint32_t k = 0; k < (1u << spare); ++k)
                out[start + first + k] = leaf.value | static_cast<std::uint32_t>(leaf.length);
        } else {
            const int rest = leaf.length - bits;
            deeper[leaf.code >> rest].push_back(
                {leaf.code & ((1u << rest) - 1), rest, leaf.value});
        }
    }
    for (std::uint32_t prefix = 0; prefix < deeper.size(); ++prefix) {
        if (deeper[prefix].empty()) continue;
        const int subBits = LevelBits(deeper[prefix]);
        const std::uint32_t sub = BuildLevel(out, deeper[prefix], subBits);
        out[start + prefix] = kLink | sub << 5 | static_cast<std::uint32_t>(subBits);
    }
    return start;
}

void BuildPairLookup(const L3HuffCodeTable& table, Lookup& lookup) {
    std::vector<Leaf> leaves;
    for (int i = 0; i < table.size * table.size; ++i) {
        const std::uint32_t x = static_cast<std::uint32_t>(i / table.size);
        const std::uint32_t y = static_cast<std::uint32_t>(i % table.size);
        leaves.push_back({table.codes[i].code, table.codes[i].length, x << 8 | y << 12});
    }
    lookup.rootBits = LevelBits(leaves);
    BuildLevel(lookup.entries, leaves, lookup.rootBits);
}

Tables* MakeTables() {
    auto* t = new Tables();
    for (int n = 0; n < 16; ++n)
        if (kL3PairCodes[n].codes) BuildPairLookup(kL3PairCodes[n], t->pairs[n]);
    BuildPairLookup(kL3Table16Codes, t->pairs[16]);
    BuildPairLookup(kL3Table24Codes, t->pairs[24]);
    for (int n = 17; n < 24; ++n) t->pairs[n] = t->pairs[16];
    for (int n = 25; n < 32; ++n) t->pairs[n] = t->pairs[24];
    // Count1 table A: every code of length L fills 2^(6 - L) rows.
    for (int q = 0; q < 16; ++q) {
        const L3HuffCode c = kL3QuadCodes[0].codes[q];
        const int spare = 6 - c.length;
        for (int k = 0; k < (1 << spare); ++k)
            t->quadA[(c.code << spare) + k] = static_cast<std::uint16_t>(q << 8 | c.length);
    }
    return t;
}

const Tables& GetTables() {
    static const Tables* tables = MakeTables();
    return *tables;
}

constexpr int kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// The bits of one pair or quadruple, taken from one look at the next 57 bits
// (the longest pair needs 19 + 2 x (13 + 1)).
class Window {
public:
    explicit Window(const L3Bits& bits) : bits_(bits.Peek57()) {}
    std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>((bits_ << used_) >> (64 - n)); }
    void Skip(int n) { used_ += n; }
    std::uint32_t Read(int n) {
        const std::uint32_t v = Peek(n);
        used_ += n;
        return v;
    }
    // v, negative when its sign bit (after it, when v is nonzero) is 1;
    // without a branch, the sign bit being read only for a nonzero v.
    std::int32_t Signed(std::int32_t v) {
        const std::int32_t nonzero = v != 0;
        const std::int32_t negative = static_cast<std::int32_t>((bits_ << used_) >> 63) & nonzero;
        used_ += nonzero;
        return (v ^ -negative) + negative;
    }
    int Used() const { return used_; }

private:
    std::uint64_t bits_;
    int used_ = 0;
};

// One pair through the lookup: at most three levels for the longest codes.
std::uint32_t DecodePair(Window& w, const Lookup& lookup) {
    int levelBits = lookup.rootBits;
    std::uint32_t e = lookup.entries[w.Peek(levelBits)];
    while (e & kLink) {
        w.Skip(levelBits);
        levelBits = static_cast<int>(e & 31);
        e = lookup.entries[((e & ~kLink) >> 5) + w.Peek(levelBits)];
    }
    w.Skip(static_cast<int>(e & 31));
    return e;
}

void DecodeRegion(L3Bits& bits, int table, int from, int to, std::int32_t* lines) {
    const Lookup& lookup = GetTables().pairs[table];
    const int linbits = kLinbits[table];
    if (lookup.rootBits == 0) {
        for (int i = from; i < to; ++i) lines[i] = 0;
        return;
    }
    for (int i = from; i < to; i += 2) {
        Window w(bits);
        const std::uint32_t e = DecodePair(w, lookup);
        std::int32_t x = static_cast<std::int32_t>(e >> 8 & 15);
        std::int32_t y = static_cast<std::int32_t>(e >> 12 & 15);
        if (linbits > 0 && x == 15) x += static_cast<std::int32_t>(w.Read(linbits));
        x = w.Signed(x);
        if (linbits > 0 && y == 15) y += static_cast<std::int32_t>(w.Read(linbits));
        y = w.Signed(y);
        bits.Skip(w.Used());
        lines[i] = x;
        lines[i + 1] = y;
    }
}

int Limit(int boundary, int bigLines) { return boundary < bigLines ? boundary : bigLines; }

}  // namespace

void BuildHuffmanTables() { GetTables(); }

int L3DecodeHuffman(L3Bits& bits, const L3GranuleInfo& g, const std::int16_t* longBands,
                    std::int64_t endBit, std::int32_t* lines) {
    const int bigLines = g.bigValues * 2;
    int region1;
    int region2;
    if (g.windowSwitching && g.blockType == 2) {
        region1 = 36;
        region2 = 576;
    } else {
        const int r1 = g.region0Count + 1;
        const int r2 = g.region0Count + g.region1Count + 2;
        region1 = longBands[r1 < 22 ? r1 : 22];
        region2 = longBands[r2 < 22 ? r2 : 22];
    }
    region1 = Limit(region1, bigLines);
    region2 = Limit(region2, bigLines);
    DecodeRegion(bits, g.tableSelect[0], 0, region1, lines);
    DecodeRegion(bits, g.tableSelect[1], region1, region2, lines);
    DecodeRegion(bits, g.tableSelect[2], region2, bigLines, lines);

    int i = bigLines;
    const std::uint16_t* quadA = GetTables().quadA;
    while (i < 576 && bits.Position() < endBit) {
        Window w(bits);
        std::uint32_t q;
        if (g.count1Table == 0) {
            const std::uint16_t e = quadA[w.Peek(6)];
            w.Skip(e & 255);
            q = e >> 8;
        } else {
            q = ~w.Read(4) & 15;
        }
        std::int32_t v[4];
        for (int k = 0; k < 4; ++k) v[k] = w.Signed(static_cast<std::int32_t>(q >> (3 - k) & 1));
        bits.Skip(w.Used());
        if (bits.Position() > endBit) break;   // this quadruple overran the granule's data
        for (int k = 0; k < 4 && i + k < 576; ++k) lines[i + k] = v[k];
        i += 4;
    }
    if (i > 576) i = 576;
    std::fill(lines + i, lines + 576, 0);
    bits.SetPosition(endBit);

    int count = i;
    while (count > 0 && lines[count - 1] == 0) --count;
    return count;
}
