// Huffman decoding of one granule and channel: the big-value pairs of the three
// regions and the count1 quadruples, through lookup tables built once per
// process from the standard's code words.
#pragma once

#include <cstdint>

#include "audio/decode/l3_bits.h"
#include "audio/decode/l3_side_info.h"

// Builds the process-wide lookup tables; safe to call from several threads,
// only the first call builds.
void BuildHuffmanTables();

// Decodes the 576 quantized lines of one granule and channel into `lines`
// (signed values). `longBands` holds the 23 long scale-factor band
// boundaries of the stream's rate; `endBit` is where this granule and
// channel's part2_3_length ends. The reader is left exactly at `endBit`.
// Returns the count of lines up to and including the last nonzero one.
int L3DecodeHuffman(L3Bits& bits, const L3GranuleInfo& g, const std::int16_t* longBands,
                    std::int64_t endBit, std::int32_t* lines);
