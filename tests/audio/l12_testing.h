// Helpers of the Layer I/II decoder tests: Layer II files made by ffmpeg, and
// where each frame of a plain Layer I or II stream begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mp3_testing.h"

namespace l12test {

struct Layer2Encoding {
    std::string encoder = "mp2";   // ffmpeg's encoder and its options, e.g. "libtwolame -mode joint_stereo"
    int rate = 44100;
    int channels = 2;
    int kbits = 192;
    int seconds = 3;
};

// A sweep and a tone (a second tone for the other channel) made by sox and
// encoded by ffmpeg; the file is written to `path`, its bytes returned
// (empty when a tool failed, with a test failure).
std::vector<std::uint8_t> EncodeLayer2(const Layer2Encoding& e, const std::string& path);

// Where each frame begins, by its header's frame length.
std::vector<std::size_t> FrameOffsets(const std::vector<std::uint8_t>& bytes);

// Decodes the whole stream with the Layer I/II decoder.
mp3test::Decoded DecodeAll(const std::vector<std::uint8_t>& bytes);

}  // namespace l12test
