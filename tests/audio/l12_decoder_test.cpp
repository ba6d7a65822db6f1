// The Layer I/II decoder object: finding frames, streams it cannot open,
// frames it cannot decode, a change of layer, the length estimate, block
// sizes, allocation failures, and damaged or cut streams.

#include "audio/decode/l12_decoder.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "audio/audio_fixture.h"
#include "audio/l12_testing.h"
#include "audio/l1_writer.h"
#include "host/kernel/faults.h"
#include "support/support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One second of ffmpeg's Layer II, made once per process.
const Bytes& Layer2(const l12test::Layer2Encoding& e, const char* name) {
    static support::TempDir dir;
    static std::vector<std::pair<std::string, Bytes>> made;
    for (const auto& [n, bytes] : made) {
        if (n == name) return bytes;
    }
    made.emplace_back(name, l12test::EncodeLayer2(e, (dir / name).string()));
    return made.back().second;
}

const Bytes& Stereo() { return Layer2({"mp2", 44100, 2, 192, 1}, "stereo.mp2"); }
const Bytes& Mono() { return Layer2({"mp2", 48000, 1, 64, 1}, "mono.mp2"); }
// Headers FF FC 94: CRC, 160 kbit/s, 48000 Hz.
const Bytes& WithCrc() { return Layer2({"libtwolame -error_protection 1", 48000, 2, 160, 1}, "crc.mp2"); }

Bytes Layer1(int mode = 0, int frames = 40) {
    l1test::Layer1Spec spec;
    spec.mode = mode;
    spec.frames = frames;
    spec.bitRateIndex = 12;
    return l1test::WriteLayer1(spec);
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

long Count(const std::vector<std::int32_t>& blocks, std::int32_t bytes) {
    return std::count(blocks.begin(), blocks.end(), bytes);
}

// The Decode results up to the end, without the last one: the search that
// finds no more frame, which gives 0.
std::vector<std::int32_t> Frames(const mp3test::Decoded& d) {
    EXPECT_FALSE(d.blocks.empty());
    if (d.blocks.empty()) return {};
    EXPECT_EQ(d.blocks.back(), 0);
    return {d.blocks.begin(), d.blocks.end() - 1};
}

TEST(MpegAudioDecoder, SkipsGarbageBeforeTheFirstFrame) {
    for (const Bytes& clean : {Layer1(), Stereo()}) {
        Bytes garbage(1001);
        for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = std::uint8_t(i * 7 % 240);
        const mp3test::Decoded expected = l12test::DecodeAll(clean);
        const mp3test::Decoded got = l12test::DecodeAll(Concat(garbage, clean));
        EXPECT_EQ(got.format.valid, 1);
        EXPECT_EQ(got.samples, expected.samples);
    }
}

TEST(MpegAudioDecoder, StreamsWithoutALayer12FrameStayClosed) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes noSync(5000, 0x55);
    Bytes layer3 = Concat({0xFF, 0xFB, 0x90, 0x64}, Bytes(2000, 0));
    Bytes badRate = Concat({0xFF, 0xFD, 0x9C, 0x64}, Bytes(2000, 0));
    const Case cases[] = {{"empty", {}}, {"ten zeros", Bytes(10, 0)}, {"no sync word", noSync},
                          {"a Layer III frame", layer3}, {"sampling index 3", badRate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audiotest::ByteSource source{c.bytes};
        DecoderHolder* holder = DecNewHolder();
        SndOpenMpegDecoder(holder, audiotest::ByteSource::Callbacks(), &source);
        DecoderFormat format;
        DecGetFormat(holder, &format);
        EXPECT_EQ(format.valid, 0);
        EXPECT_EQ(DecIsAtEnd(holder), 1);
        std::int16_t block[MpegAudioDecoder::kMaxBlockBytes / 2];
        std::int32_t stamp;
        EXPECT_EQ(DecDecode(holder, block, &stamp), 0);
        std::int64_t length = -1;
        DecGetLength(holder, &length);
        EXPECT_EQ(length, 0);
        DecFreeHolder(holder);
    }
}

// FF FF FF FC 94 ...: the frame is taken to start at the third FF.
TEST(MpegAudioDecoder, TheLastByteOfAnFFRunStartsTheFrame) {
    const Bytes& clean = WithCrc();
    ASSERT_GE(clean.size(), 3u);
    ASSERT_EQ(clean[0], 0xFF);
    ASSERT_EQ(clean[1], 0xFC);
    ASSERT_EQ(clean[2], 0x94);
    const mp3test::Decoded expected = l12test::DecodeAll(clean);
    const mp3test::Decoded got = l12test::DecodeAll(Concat({0xFF, 0xFF}, clean));
    EXPECT_EQ(got.format.rate, 48000);
    EXPECT_EQ(got.format.dataRate, 160000);
    EXPECT_EQ(got.blocks, expected.blocks);
    EXPECT_EQ(got.samples, expected.samples);
}

// A frame that cannot be decoded makes one Decode return 0; the search goes
// on from the byte after what was read, on the byte grid, and finds the next
// frame.
TEST(MpegAudioDecoder, FramesThatCannotBeDecodedGiveNothingAndDecodingGoesOn) {
    const Bytes layer2 = Stereo();
    const Bytes layer1 = Layer1();
    const std::vector<std::size_t> frames2 = l12test::FrameOffsets(layer2);
    const std::vector<std::size_t> frames1 = l12test::FrameOffsets(layer1);
    ASSERT_GT(frames2.size(), 10u);
    ASSERT_EQ(frames1.size(), 40u);

    // A Layer III frame between Layer II frames 3 and 4: no Layer II frame is
    // lost, and the output equals the clean one.
    Bytes inserted(layer2.begin(), layer2.begin() + long(frames2[4]));
    for (std::uint8_t b : {0xFF, 0xFB, 0x90, 0x64}) inserted.push_back(b);
    inserted.insert(inserted.end(), 417, 0x5A);
    inserted.insert(inserted.end(), layer2.begin() + long(frames2[4]), layer2.end());
    const mp3test::Decoded clean2 = l12test::DecodeAll(layer2);
    const mp3test::Decoded got = l12test::DecodeAll(inserted);
    EXPECT_EQ(Count(Frames(got), 0), 1);
    EXPECT_EQ(got.blocks[4], 0);
    EXPECT_EQ(got.samples, clean2.samples);

    // A Layer I frame whose first allocation is 15, and a Layer II frame
    // whose sampling index is 3: that frame alone is lost.
    Bytes badAllocation = layer1;
    badAllocation[frames1[3] + 4] |= 0xF0;
    Bytes badRate = layer2;
    badRate[frames2[3] + 2] |= 0x0C;
    Bytes lowSampling = layer2;
    lowSampling[frames2[3] + 1] &= 0xF7;
    struct Case {
        const char* what;
        const Bytes& bytes;
        std::size_t frames;
        std::int32_t frameBytes;
    };
    const Case cases[] = {{"allocation 15", badAllocation, frames1.size(), 1536},
                          {"sampling index 3", badRate, frames2.size(), 4608},
                          {"identifier 0 (MPEG-2)", lowSampling, frames2.size(), 4608}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mp3test::Decoded d = l12test::DecodeAll(c.bytes);
        EXPECT_EQ(d.blocks[3], 0);
        EXPECT_EQ(Count(Frames(d), 0), 1);
        EXPECT_EQ(Count(d.blocks, c.frameBytes), long(c.frames) - 1);
    }
}

// MPEG-2 low-sampling-frequency Layer II (identifier 0): there are no
// allocation tables for it here, so the stream is refused rather than
// decoded as MPEG-1 at twice its rate.
TEST(MpegAudioDecoder, LowSamplingFrequencyStreamsStayClosed) {
    for (int rate : {24000, 22050, 16000}) {
        SCOPED_TRACE(rate);
        const Bytes& bytes = Layer2({"mp2", rate, 2, 128, 1}, ("lsf" + std::to_string(rate) + ".mp2").c_str());
        ASSERT_GT(bytes.size(), 1000u);
        ASSERT_EQ(bytes[1] & 0x08, 0);
        const mp3test::Decoded d = l12test::DecodeAll(bytes);
        EXPECT_EQ(d.format.valid, 0);
        EXPECT_TRUE(d.samples.empty());
    }
}

// Free format (bit-rate index 0): the bit rate, and with it the allocation
// table, follows from the distance between syncs. The same frames with their
// bit-rate index decode to the same samples.
TEST(MpegAudioDecoder, FreeFormatTakesTheTableOfItsMeasuredBitRate) {
    struct Case {
        int rate;
        int channels;
        int kbits;
    };
    for (const Case& c : {Case{32000, 2, 192}, Case{44100, 2, 192}, Case{44100, 1, 64}, Case{32000, 2, 160}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.channels << " " << c.kbits);
        const std::string name = "free" + std::to_string(c.rate) + "_" + std::to_string(c.kbits) + ".mp2";
        const Bytes& indexed = Layer2({"mp2", c.rate, c.channels, c.kbits, 1}, name.c_str());
        Bytes free = indexed;
        const std::vector<std::size_t> frames = l12test::FrameOffsets(indexed);
        ASSERT_GT(frames.size(), 10u);
        for (std::size_t at : frames) free[at + 2] &= 0x0F;
        const mp3test::Decoded expected = l12test::DecodeAll(indexed);
        const mp3test::Decoded got = l12test::DecodeAll(free);
        EXPECT_EQ(got.format.valid, 1);
        EXPECT_EQ(got.format.dataRate, -1);
        EXPECT_EQ(got.blocks, expected.blocks);
        EXPECT_EQ(got.samples, expected.samples);
    }
}

// From Layer II to Layer I mid-way: a new frame decoder with a fresh filter
// history, 384 samples per channel per frame from there.
TEST(MpegAudioDecoder, AChangeOfLayerMakesANewFrameDecoder) {
    const Bytes layer2 = Stereo();
    const Bytes layer1 = Layer1();
    const mp3test::Decoded first = l12test::DecodeAll(layer2);
    const mp3test::Decoded second = l12test::DecodeAll(layer1);
    const mp3test::Decoded both = l12test::DecodeAll(Concat(layer2, layer1));
    const long frames2 = long(l12test::FrameOffsets(layer2).size());
    EXPECT_EQ(Count(both.blocks, 4608), frames2);
    EXPECT_EQ(Count(both.blocks, 1536), 40);
    ASSERT_EQ(both.samples.size(), first.samples.size() + second.samples.size());
    EXPECT_TRUE(std::equal(second.samples.begin(), second.samples.end(),
                           both.samples.begin() + long(first.samples.size())));
}

TEST(MpegAudioDecoder, LengthIsWholeSecondsAtTheBitRate) {
    // 1,000,000 bytes at 128 kbit/s and 44100 Hz: 62 whole seconds.
    Bytes file(1000000, 0);
    const std::uint8_t header128[4] = {0xFF, 0xFD, 0x80, 0x00};
    std::copy(header128, header128 + 4, file.begin());
    EXPECT_EQ(l12test::DecodeAll(file).length, 2734200);
    // Free format: length 0, data rate -1.
    file[2] = 0x00;
    const mp3test::Decoded free = l12test::DecodeAll(file);
    EXPECT_EQ(free.format.valid, 1);
    EXPECT_EQ(free.format.dataRate, -1);
    EXPECT_EQ(free.length, 0);

    // Asking mid-way leaves the decoding where it was.
    const Bytes& bytes = Stereo();
    const mp3test::Decoded clean = l12test::DecodeAll(bytes);
    audiotest::ByteSource source{bytes};
    DecoderHolder* holder = DecNewHolder();
    SndOpenMpegDecoder(holder, audiotest::ByteSource::Callbacks(), &source);
    std::vector<std::int16_t> samples;
    std::int16_t block[MpegAudioDecoder::kMaxBlockBytes / 2];
    for (int n = 0; !DecIsAtEnd(holder); ++n) {
        if (n == 7) {
            std::int64_t length;
            DecGetLength(holder, &length);
            EXPECT_EQ(length, std::int64_t(bytes.size()) / 24000 * 44100);
        }
        std::int32_t stamp;
        const std::int32_t got = DecDecode(holder, block, &stamp);
        EXPECT_EQ(stamp, -1);
        samples.insert(samples.end(), block, block + got / 2);
    }
    DecFreeHolder(holder);
    EXPECT_EQ(samples, clean.samples);
}

TEST(MpegAudioDecoder, BlockSizesFollowTheLayerAndTheChannels) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::int32_t frameBytes;
    };
    const Case cases[] = {{"Layer II stereo", Stereo(), 4608}, {"Layer II mono", Mono(), 2304},
                          {"Layer I stereo", Layer1(0), 1536}, {"Layer I mono", Layer1(3), 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audiotest::ByteSource source{c.bytes};
        DecoderHolder* holder = DecNewHolder();
        SndOpenMpegDecoder(holder, audiotest::ByteSource::Callbacks(), &source);
        EXPECT_EQ(DecGetMaxBlock(holder), 4608);
        EXPECT_EQ(DecSkip(holder, 4608), 0);
        DecFreeHolder(holder);
        const mp3test::Decoded d = l12test::DecodeAll(c.bytes);
        EXPECT_EQ(d.format.bits, 16);
        EXPECT_EQ(Count(d.blocks, c.frameBytes), long(l12test::FrameOffsets(c.bytes).size()));
        EXPECT_EQ(Count(d.blocks, c.frameBytes), long(Frames(d).size()));
    }
}

// Each decoder reads its bits through its own reader: two decoders pumped in
// turn, or on two threads at once, give what each gives alone.
TEST(MpegAudioDecoder, DecodersKeepTheirOwnBitState) {
    const Bytes streams[2] = {Stereo(), Layer1(3)};
    const mp3test::Decoded alone[2] = {l12test::DecodeAll(streams[0]), l12test::DecodeAll(streams[1])};

    audiotest::ByteSource sources[2] = {{streams[0]}, {streams[1]}};
    DecoderHolder* holders[2];
    std::vector<std::int16_t> inTurn[2];
    for (int i = 0; i < 2; ++i) {
        holders[i] = DecNewHolder();
        SndOpenMpegDecoder(holders[i], audiotest::ByteSource::Callbacks(), &sources[i]);
    }
    std::int16_t block[MpegAudioDecoder::kMaxBlockBytes / 2];
    while (!DecIsAtEnd(holders[0]) || !DecIsAtEnd(holders[1])) {
        for (int i = 0; i < 2; ++i) {
            std::int32_t stamp;
            const std::int32_t got = DecDecode(holders[i], block, &stamp);
            inTurn[i].insert(inTurn[i].end(), block, block + got / 2);
        }
    }
    for (int i = 0; i < 2; ++i) {
        DecFreeHolder(holders[i]);
        EXPECT_EQ(inTurn[i], alone[i].samples) << i;
    }

    mp3test::Decoded threaded[2];
    std::thread other([&] { threaded[1] = l12test::DecodeAll(streams[1]); });
    threaded[0] = l12test::DecodeAll(streams[0]);
    other.join();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(threaded[i].samples, alone[i].samples) << i;
}

// The decoder, the stream, the bit reader and its buffer, the frame decoder
// in turn.
TEST(MpegAudioDecoder, AllocationFailures) {
    const Bytes bytes = Layer1(0, 5);
    for (int skip = 0; skip < 5; ++skip) {
        SCOPED_TRACE(skip);
        audiotest::ByteSource source{bytes};
        DecoderHolder* holder = DecNewHolder();
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        SndOpenMpegDecoder(holder, audiotest::ByteSource::Callbacks(), &source);
        DecoderFormat format;
        DecGetFormat(holder, &format);
        std::vector<std::int32_t> blocks;
        std::int16_t block[MpegAudioDecoder::kMaxBlockBytes / 2];
        while (!DecIsAtEnd(holder)) {
            std::int32_t stamp;
            blocks.push_back(DecDecode(holder, block, &stamp));
        }
        host::KernelClearFaults();
        DecFreeHolder(holder);
        if (skip < 4) {
            EXPECT_EQ(format.valid, 0);
            EXPECT_TRUE(blocks.empty());
        } else {
            // The first frame is lost; the next Decode makes the frame decoder.
            EXPECT_EQ(format.valid, 1);
            EXPECT_EQ(blocks[0], 0);
            EXPECT_EQ(Count(blocks, 1536), 4);
        }
    }
}

// Cut anywhere or with bytes overwritten: every Decode gives nothing or a
// whole frame, and the decoder reaches its end.
TEST(MpegAudioDecoder, DamagedAndCutStreamsEndCleanly) {
    std::vector<Bytes> streams;
    for (const Bytes& clean : {Stereo(), Mono(), WithCrc(), Layer1(1), Layer1(3)}) {
        for (std::size_t cut : {std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(5), std::size_t(37),
                                clean.size() / 3, clean.size() / 2 + 1, clean.size() - 1})
            streams.emplace_back(clean.begin(), clean.begin() + long(std::min(cut, clean.size())));
        std::uint32_t state = 12345;
        for (int variant = 0; variant < 6; ++variant) {
            Bytes damaged = clean;
            for (std::size_t i = 0; i < damaged.size() / (variant < 3 ? 200 : 20); ++i) {
                state = state * 1103515245u + 12345u;
                damaged[(state >> 8) % damaged.size()] = std::uint8_t(state >> 24);
            }
            streams.push_back(damaged);
        }
        Bytes noise = clean;
        for (std::size_t i = 4; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 2654435761u >> 13);
        streams.push_back(noise);
        // Every header rewritten: free format, the forbidden bit rate, the
        // layer turning from frame to frame, one and two channels in turn.
        const std::vector<std::size_t> frames = l12test::FrameOffsets(clean);
        auto rewritten = [&](auto change) {
            Bytes b = clean;
            for (std::size_t n = 0; n < frames.size(); ++n) change(&b[frames[n]], n);
            return b;
        };
        streams.push_back(rewritten([](std::uint8_t* h, std::size_t) { h[2] &= 0x0F; }));
        streams.push_back(rewritten([](std::uint8_t* h, std::size_t) { h[2] |= 0xF0; }));
        streams.push_back(rewritten([](std::uint8_t* h, std::size_t n) { h[1] = std::uint8_t((h[1] & 0xF9) | (n % 3 + 1) << 1); }));
        streams.push_back(rewritten([](std::uint8_t* h, std::size_t n) { h[3] = std::uint8_t((h[3] & 0x3F) | (n % 4) << 6); }));
    }
    for (const Bytes& bytes : streams) {
        const mp3test::Decoded d = mp3test::DecodeAll(bytes, 200000, SndOpenMpegDecoder);
        ASSERT_LT(d.blocks.size(), 200000u);
        for (std::int32_t b : d.blocks) EXPECT_TRUE(b == 0 || b == 768 || b == 1536 || b == 2304 || b == 4608) << b;
    }
}

}  // namespace
