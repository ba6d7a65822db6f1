// Helpers of the MP3 decoder tests: decoding a whole byte image through the
// decoder holder, comparing sample runs by peak signal-to-noise ratio, and
// finding the conformance vectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/decode/decoder.h"
#include "audio/decode/mp3_decoder.h"
#include "audio/graph/sound_file.h"

namespace mp3test {

// The folder of the MPEG audio conformance vectors, beside the repository.
std::filesystem::path VectorDir();

struct Decoded {
    DecoderFormat format;
    std::int64_t length = 0;              // GetLength, asked after the format
    std::vector<std::int16_t> samples;    // everything Decode produced
    std::vector<std::int32_t> blocks;     // the byte count of each Decode
};

// Opens a decoder (an Mp3Decoder unless another factory is given) over the
// bytes, reads the format and the length, then decodes until the end (at
// most `maxBlocks` calls).
Decoded DecodeAll(const std::vector<std::uint8_t>& bytes, int maxBlocks = 1 << 20,
                  DecoderFactory factory = SndOpenMp3Decoder);

struct Comparison {
    double psnr = 0;          // dB against full scale 32767; 999 when identical
    int maxDiff = 0;
    std::size_t compared = 0;
};

// Compares ours from `offset` on with the reference, over the shorter run.
Comparison Compare(const std::vector<std::int16_t>& ours, std::size_t offset,
                   const std::vector<std::int16_t>& reference);

// Where each frame of a plain stream (no tag) begins, by its header's size.
std::vector<std::size_t> FrameOffsets(const std::vector<std::uint8_t>& bytes);

// Writes bits most significant first.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    std::int64_t bits = 0;
    void Put(std::uint32_t value, int count) {
        for (int k = count - 1; k >= 0; --k) {
            if (bits % 8 == 0) bytes.push_back(0);
            if (value >> k & 1) bytes.back() |= std::uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
    void Append(const BitWriter& other) {
        for (std::int64_t b = 0; b < other.bits; ++b) Put(other.bytes[std::size_t(b / 8)] >> (7 - b % 8) & 1, 1);
    }
};

// Signed 16-bit little-endian samples.
std::vector<std::int16_t> ReadPcm(const std::filesystem::path& file);
std::vector<std::int16_t> PcmFromBytes(const std::string& bytes);

}  // namespace mp3test
