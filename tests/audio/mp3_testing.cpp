#include "audio/mp3_testing.h"

#include <cmath>

#include "audio/audio_fixture.h"
#include "audio/decode/mp3_decoder.h"
#include "support/support.h"

namespace mp3test {

std::filesystem::path VectorDir() {
    // The conformance vectors (public domain) travel with the tests.
    return std::filesystem::path(__FILE__).parent_path() / "vectors" / "mpeg-audio";
}

Decoded DecodeAll(const std::vector<std::uint8_t>& bytes, int maxBlocks, DecoderFactory factory) {
    audiotest::ByteSource source;
    source.bytes = bytes;
    Decoded d;
    DecoderHolder* holder = DecNewHolder();
    factory(holder, audiotest::ByteSource::Callbacks(), &source);
    DecGetFormat(holder, &d.format);
    DecGetLength(holder, &d.length);
    std::vector<std::int16_t> block(std::size_t(std::max(DecGetMaxBlock(holder), 0)) / 2);
    for (int n = 0; n < maxBlocks && !DecIsAtEnd(holder); ++n) {
        std::int32_t timestamp;
        const std::int32_t got = DecDecode(holder, block.data(), &timestamp);
        d.blocks.push_back(got);
        d.samples.insert(d.samples.end(), block.begin(), block.begin() + got / 2);
    }
    DecFreeHolder(holder);
    return d;
}

Comparison Compare(const std::vector<std::int16_t>& ours, std::size_t offset,
                   const std::vector<std::int16_t>& reference) {
    Comparison c;
    if (offset > ours.size()) return c;
    c.compared = std::min(ours.size() - offset, reference.size());
    double squares = 0;
    for (std::size_t i = 0; i < c.compared; ++i) {
        const int diff = std::abs(int{ours[offset + i]} - int{reference[i]});
        squares += double(diff) * diff;
        c.maxDiff = std::max(c.maxDiff, diff);
    }
    c.psnr = squares == 0 ? 999.0 : 10 * std::log10(32767.0 * 32767.0 * double(c.compared) / squares);
    return c;
}

std::vector<std::size_t> FrameOffsets(const std::vector<std::uint8_t>& bytes) {
    static const int kRates[3] = {44100, 48000, 32000};
    std::vector<std::size_t> offsets;
    std::size_t i = 0;
    while (i + 4 <= bytes.size()) {
        const int mpeg2 = (bytes[i + 1] & 8) ? 0 : 1;
        const int kbits = kL3BitRates[mpeg2][bytes[i + 2] >> 4];
        const int samplingIndex = bytes[i + 2] >> 2 & 3;
        if (bytes[i] != 0xFF || (bytes[i + 1] & 0xE6) != 0xE2 || kbits == 0 || samplingIndex == 3) {
            ++i;
            continue;
        }
        offsets.push_back(i);
        i += std::size_t((144000 >> mpeg2) * kbits / (kRates[samplingIndex] >> mpeg2) + (bytes[i + 2] >> 1 & 1));
    }
    return offsets;
}

std::vector<std::int16_t> PcmFromBytes(const std::string& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    return samples;
}

std::vector<std::int16_t> ReadPcm(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = support::ReadFileBytes(file);
    return PcmFromBytes(std::string(bytes.begin(), bytes.end()));
}

}  // namespace mp3test
