// A small MPEG-1 Layer I stream writer for the decoder tests. It codes
// made-up subband samples (tones and noise of moderate level in every
// subband) directly: per subband and channel a bit allocation drawn at random
// and cut to the frame's bit budget, the scale factor that covers the block's
// peak, and uniform quantization. What it writes is a valid stream for any
// Layer I decoder, which is all the tests need: they compare our decoding
// of it with mpg123's.
#pragma once

#include <cstdint>
#include <vector>

namespace l1test {

struct Layer1Spec {
    int rate = 44100;          // 44100, 48000 or 32000
    int bitRateIndex = 14;     // 1..14 (32 to 448 kbit/s)
    int mode = 0;              // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int modeExtension = 0;     // joint stereo: bound 4 x (extension + 1)
    bool crc = false;
    int frames = 100;
    std::uint32_t seed = 1;
};

std::vector<std::uint8_t> WriteLayer1(const Layer1Spec& spec);

}  // namespace l1test
