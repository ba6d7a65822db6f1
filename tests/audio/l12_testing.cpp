#include "audio/l12_testing.h"

#include <gtest/gtest.h>

#include "audio/decode/l12_decoder.h"
#include "support/support.h"

namespace l12test {

std::vector<std::uint8_t> EncodeLayer2(const Layer2Encoding& e, const std::string& path) {
    const std::string wav = path + ".wav";
    const support::ToolRun sox = support::RunTool({"sox", "-R", "-n", "-r", std::to_string(e.rate), "-c",
                                                   std::to_string(e.channels), "-b", "16", wav, "synth",
                                                   std::to_string(e.seconds), "sine", "100-9000", "sine", "700-900",
                                                   "gain", "-3"});
    EXPECT_EQ(sox.exitCode, 0) << sox.err;
    std::vector<std::string> ffmpeg = {"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a"};
    for (std::size_t at = 0; at < e.encoder.size();) {
        const std::size_t space = std::min(e.encoder.find(' ', at), e.encoder.size());
        ffmpeg.push_back(e.encoder.substr(at, space - at));
        at = space + 1;
    }
    for (const std::string& s : {std::string("-b:a"), std::to_string(e.kbits) + "k", std::string("-f"),
                                 std::string("mp2"), path})
        ffmpeg.push_back(s);
    const support::ToolRun run = support::RunTool(ffmpeg);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (sox.exitCode != 0 || run.exitCode != 0) return {};
    return support::ReadFileBytes(path);
}

std::vector<std::size_t> FrameOffsets(const std::vector<std::uint8_t>& bytes) {
    static const int kRates[3] = {44100, 48000, 32000};
    static const int kLayer1[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    static const int kLayer2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    std::vector<std::size_t> offsets;
    std::size_t i = 0;
    while (i + 4 <= bytes.size()) {
        const int layer = bytes[i + 1] >> 1 & 3;
        const int rateIndex = bytes[i + 2] >> 4;
        const int samplingIndex = bytes[i + 2] >> 2 & 3;
        const int padding = bytes[i + 2] >> 1 & 1;
        if (bytes[i] != 0xFF || (bytes[i + 1] & 0xF8) != 0xF8 || (layer != 3 && layer != 2) || rateIndex == 0 ||
            rateIndex == 15 || samplingIndex == 3) {
            ++i;
            continue;
        }
        offsets.push_back(i);
        const int rate = kRates[samplingIndex];
        i += layer == 3 ? std::size_t((12000 * kLayer1[rateIndex] / rate + padding) * 4)
                        : std::size_t(144000 * kLayer2[rateIndex] / rate + padding);
    }
    return offsets;
}

mp3test::Decoded DecodeAll(const std::vector<std::uint8_t>& bytes) {
    return mp3test::DecodeAll(bytes, 1 << 20, SndOpenMpegDecoder);
}

}  // namespace l12test
