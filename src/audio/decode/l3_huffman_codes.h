// The Layer III Huffman code words as constant data (the tables of the MPEG
// audio standard); l3_huffman builds its lookup tables from them.
#pragma once

#include <cstdint>

struct L3HuffCode {
    std::uint16_t code;    // right-aligned code word
    std::uint8_t length;   // bits
};

struct L3HuffCodeTable {
    const L3HuffCode* codes;   // null for an unused table
    int size;                  // values per axis (pairs); 0 for the quadruple tables
};

extern const L3HuffCodeTable kL3PairCodes[16];   // tables 0 to 15
extern const L3HuffCodeTable kL3Table16Codes;    // shared by tables 16 to 23
extern const L3HuffCodeTable kL3Table24Codes;    // shared by tables 24 to 31
extern const L3HuffCodeTable kL3QuadCodes[2];    // count1 tables A and B
