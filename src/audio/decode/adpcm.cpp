#include "audio/decode/adpcm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr std::int32_t kMsCoefficients[7][2] = {{256, 0},   {512, -256}, {0, 0},     {192, 64},
                                                 {240, 0},   {460, -208}, {392, -232}};
constexpr std::int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                            768, 614, 512, 409, 307, 230, 230, 230};
constexpr std::int32_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::int32_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

std::int16_t Clip16(std::int32_t v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

std::int32_t Le16(const std::uint8_t* p) { return std::int16_t(p[0] | (p[1] << 8)); }

}  // namespace

std::int32_t AdpcmHeaderBytes(std::int32_t tag, std::int32_t channels) {
    return (tag == WaveTagMsAdpcm ? 7 : 4) * channels;
}

std::int32_t AdpcmBlockFrames(std::int32_t tag, std::int32_t channels, std::int32_t bytes) {
    std::int32_t body = bytes - AdpcmHeaderBytes(tag, channels);
    return (tag == WaveTagMsAdpcm ? 2 : 1) + body * 2 / channels;
}

bool AdpcmState::Setup(std::int32_t tag, std::int32_t channels, std::int32_t blockAlign) {
    tag_ = tag;
    channels_ = channels;
    blockAlign_ = blockAlign;
    std::int32_t samples = tag == WaveTagMsAdpcm ? 2 * channels + (blockAlign - 7 * channels) * 2
                                                 : channels + (blockAlign - 4 * channels) * 2;
    try {
        block_.assign(std::size_t(blockAlign), 0);
        samples_.assign(std::size_t(samples), 0);
        ms_.assign(tag == WaveTagMsAdpcm ? std::size_t(channels) : 0, MsChannel{});
        ima_.assign(tag == WaveTagImaAdpcm ? std::size_t(channels) : 0, ImaChannel{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    Reset();
    return true;
}

void AdpcmState::Reset() {
    end_ = false;
    count_ = taken_ = 0;
    for (ImaChannel& c : ima_) c = ImaChannel{};
}

std::int32_t AdpcmState::Take(InputStream* stream, std::int32_t dataEnd, std::int16_t* out,
                              std::int32_t n) {
    std::int32_t given = 0;
    while (n > 0) {
        std::int32_t part = std::min(count_ - taken_, n);
        std::memcpy(out + given, samples_.data() + taken_, sizeof(std::int16_t) * std::size_t(part));
        taken_ += part;
        given += part;
        n -= part;
        if (n == 0) break;
        if (end_) break;
        // The next block, bounded by the data chunk.
        count_ = taken_ = 0;
        std::int32_t want = std::min(blockAlign_, dataEnd - stream->Tell());
        if (want < 0) want = 0;
        std::int32_t got = stream->Read(block_.data(), want, StreamKindData);
        if (got < blockAlign_) end_ = true;
        if (got < AdpcmHeaderBytes(tag_, channels_)) {
            end_ = true;
            continue;
        }
        DecodeBlock(got);
    }
    return given;
}

void AdpcmState::DecodeBlock(std::int32_t bytes) {
    if (tag_ == WaveTagMsAdpcm) {
        DecodeMs(bytes);
    } else {
        DecodeIma(bytes);
    }
}

void AdpcmState::DecodeMs(std::int32_t bytes) {
    const std::uint8_t* p = block_.data();
    const std::int32_t ch = channels_;
    for (std::int32_t c = 0; c < ch; ++c) {
        std::int32_t index = std::min<std::int32_t>(p[c], 6);
        ms_[c].predictor = index;
        ms_[c].coef1 = kMsCoefficients[index][0];
        ms_[c].coef2 = kMsCoefficients[index][1];
    }
    p += ch;
    for (std::int32_t c = 0; c < ch; ++c) ms_[c].delta = Le16(p + 2 * c);
    p += 2 * ch;
    for (std::int32_t c = 0; c < ch; ++c) ms_[c].sample1 = Le16(p + 2 * c);
    p += 2 * ch;
    for (std::int32_t c = 0; c < ch; ++c) ms_[c].sample2 = Le16(p + 2 * c);
    p += 2 * ch;
    std::int16_t* out = samples_.data();
    for (std::int32_t c = 0; c < ch; ++c) *out++ = std::int16_t(ms_[c].sample2);
    for (std::int32_t c = 0; c < ch; ++c) *out++ = std::int16_t(ms_[c].sample1);
    auto step = [](MsChannel& s, std::int32_t nibble) {
        std::int32_t predictor = (s.sample1 * s.coef1 + s.sample2 * s.coef2) / 256;
        std::int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
        std::int16_t sample = Clip16(predictor + signedNibble * s.delta);
        s.sample2 = s.sample1;
        s.sample1 = sample;
        // Damaged data can grow the delta without bound: it is held where
        // the product above still fits 32 bits.
        s.delta = std::clamp(s.delta * kMsAdaptation[nibble] / 256, 16, INT32_MAX / 768);
        return sample;
    };
    const std::uint8_t* end = block_.data() + bytes;
    for (; p < end; ++p) {
        *out++ = step(ms_[0], *p >> 4);
        *out++ = step(ms_[ch - 1], *p & 15);
    }
    count_ = std::int32_t(out - samples_.data());
}

void AdpcmState::DecodeIma(std::int32_t bytes) {
    const std::int32_t ch = channels_;
    const std::uint8_t* p = block_.data();
    std::int16_t* out = samples_.data();
    for (std::int32_t c = 0; c < ch; ++c) {
        ima_[c].predictor = Le16(p);
        ima_[c].stepIndex = std::min<std::int32_t>(p[2], 88);
        ima_[c].step = kImaSteps[ima_[c].stepIndex];
        *out++ = std::int16_t(ima_[c].predictor);
        p += 4;
    }
    auto step = [](ImaChannel& s, std::int32_t nibble) {
        std::int32_t difference = s.step >> 3;
        if (nibble & 4) difference += s.step;
        if (nibble & 2) difference += s.step >> 1;
        if (nibble & 1) difference += s.step >> 2;
        if (nibble & 8) difference = -difference;
        s.predictor = Clip16(s.predictor + difference);
        s.stepIndex = std::clamp(s.stepIndex + kImaIndex[nibble], 0, 88);
        s.step = kImaSteps[s.stepIndex];
        return std::int16_t(s.predictor);
    };
    const std::uint8_t* end = block_.data() + bytes;
    if (ch == 1) {
        for (; p < end; ++p) {
            *out++ = step(ima_[0], *p & 15);
            *out++ = step(ima_[0], *p >> 4);
        }
    } else {
        // Groups of 8 bytes: 4 of channel 0, then 4 of channel 1.
        for (; end - p >= 8; p += 8) {
            for (std::int32_t i = 0; i < 4; ++i) {
                std::uint8_t left = p[i];
                std::uint8_t right = p[4 + i];
                *out++ = step(ima_[0], left & 15);
                *out++ = step(ima_[1], right & 15);
                *out++ = step(ima_[0], left >> 4);
                *out++ = step(ima_[1], right >> 4);
            }
        }
    }
    count_ = std::int32_t(out - samples_.data());
}
