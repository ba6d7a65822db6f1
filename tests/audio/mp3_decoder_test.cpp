// Mp3Decoder over streams made from the conformance vectors: tags, the end of
// the stream, the format stash, damaged frames, the bit reservoir and seeking.

#include <gtest/gtest.h>

#include "audio/audio_fixture.h"
#include "audio/decode/mp3_decoder.h"
#include "audio/mp3_testing.h"
#include "support/support.h"

namespace {

using mp3test::DecodeAll;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

constexpr std::size_t kMonoFrame = 1152;   // samples of one MPEG-1 mono frame

Bytes Vector(const char* name) { return support::ReadFileBytes(mp3test::VectorDir() / name); }

Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) { return Bytes(b.begin() + long(from), b.begin() + long(to)); }

Samples Span(const Samples& s, std::size_t from, std::size_t count) {
    return Samples(s.begin() + long(from), s.begin() + long(from + count));
}

// Sets `count` bits at bit `at` (from the frame start, most significant first).
void SetBits(Bytes& b, std::size_t frame, std::size_t at, int count, std::uint32_t value) {
    for (int k = 0; k < count; ++k) {
        const std::size_t bit = at + std::size_t(k);
        const std::uint8_t mask = std::uint8_t(0x80 >> (bit & 7));
        std::uint8_t& byte = b[frame + bit / 8];
        byte = (value >> (count - 1 - k) & 1) ? byte | mask : byte & ~mask;
    }
}

struct Opened {
    audiotest::ByteSource source;
    DecoderHolder* holder = DecNewHolder();
    explicit Opened(const Bytes& bytes) {
        source.bytes = bytes;
        SndOpenMp3Decoder(holder, audiotest::ByteSource::Callbacks(), &source);
    }
    ~Opened() { DecFreeHolder(holder); }
    DecoderFormat Format() {
        DecoderFormat f;
        DecGetFormat(holder, &f);
        return f;
    }
    Samples Decode(std::int32_t* bytes = nullptr) {
        Samples block(Mp3Decoder::kMaxBlockBytes / 2);
        std::int32_t timestamp = 0;
        const std::int32_t got = DecDecode(holder, block.data(), &timestamp);
        EXPECT_EQ(timestamp, -1);
        if (bytes) *bytes = got;
        block.resize(std::size_t(got / 2));
        return block;
    }
};

TEST(Mp3Decoder, Id3v2TagIsSkippedByDecodingAndLength) {
    const Bytes plain = Vector("l3-si.bit");
    // A tag of syncsafe size 0x181 = 385 whose body looks like frames.
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 3, 1};
    for (int i = 0; i < 385; ++i) tagged.push_back(i % 3 == 0 ? 0xFF : 0xFB);
    tagged.insert(tagged.end(), plain.begin(), plain.end());
    const mp3test::Decoded a = DecodeAll(plain);
    const mp3test::Decoded b = DecodeAll(tagged);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.length, std::int64_t(118 * kMonoFrame));
}

TEST(Mp3Decoder, ShortStreamDecodesEveryFrameThenEnds) {
    const Bytes plain = Vector("l3-si.bit");
    const auto offsets = mp3test::FrameOffsets(plain);
    const mp3test::Decoded whole = DecodeAll(plain);
    for (int frames : {1, 2, 3}) {
        SCOPED_TRACE(frames);
        const mp3test::Decoded d = DecodeAll(Slice(plain, 0, offsets[std::size_t(frames)]));
        ASSERT_EQ(d.format.valid, 1);
        std::vector<std::int32_t> expected(std::size_t(frames), 2304);
        expected.push_back(0);   // the call that finds the end
        EXPECT_EQ(d.blocks, expected);
        EXPECT_EQ(d.samples, Span(whole.samples, 0, std::size_t(frames) * kMonoFrame));
        EXPECT_EQ(d.length, std::int64_t(frames) * 1152);
    }
}

TEST(Mp3Decoder, FormatDecodesTheFirstFrameIntoTheStash) {
    const Bytes plain = Vector("l3-si.bit");
    const Samples whole = DecodeAll(plain).samples;
    Opened o(plain);
    const DecoderFormat f = o.Format();
    EXPECT_EQ(f.valid, 1);
    EXPECT_EQ(f.rate, 44100);
    EXPECT_EQ(f.bits, 16);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.dataRate, 64000);
    EXPECT_EQ(DecGetMaxBlock(o.holder), 4608);
    // Skip hands over the stash without moving on: the next Decode is frame 1.
    EXPECT_EQ(DecSkip(o.holder, 0), 2304);
    EXPECT_EQ(o.Decode(), Span(whole, kMonoFrame, kMonoFrame));
}

TEST(Mp3Decoder, RejectedSideInformationGivesSilenceOfTheFrame) {
    Bytes bytes = Vector("l3-si.bit");
    const auto offsets = mp3test::FrameOffsets(bytes);
    const Samples whole = DecodeAll(bytes).samples;
    // Frame 10, granule 0: window switching on with the reserved block type 0.
    // MPEG-1 mono side information: 9 + 5 + 4 bits, then 12 + 9 + 8 + 4 bits
    // before window_switching_flag.
    const std::size_t flag = 32 + 18 + 33;
    SetBits(bytes, offsets[10], flag, 3, 0b100);
    const mp3test::Decoded d = DecodeAll(bytes);
    ASSERT_EQ(d.blocks.size(), whole.size() / kMonoFrame + 1);
    EXPECT_EQ(d.blocks[10], 2304);
    EXPECT_EQ(Span(d.samples, 10 * kMonoFrame, kMonoFrame), Samples(kMonoFrame, 0));
    EXPECT_EQ(Span(d.samples, 0, 10 * kMonoFrame), Span(whole, 0, 10 * kMonoFrame));
}

// A stream that starts where frames reach back into data it does not hold:
// those frames are silent, the following ones decode as in the whole stream.
// Bytes in front of the first header (zeros, junk, the tail of a cut frame)
// change nothing: they are no frame's main data.
TEST(Mp3Decoder, MainDataBeforeTheStreamGivesSilence) {
    const Bytes plain = Vector("l3-si.bit");
    const auto offsets = mp3test::FrameOffsets(plain);
    const Samples whole = DecodeAll(plain).samples;
    Bytes junk(300);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = std::uint8_t(i * 37 % 251);
    const Bytes prefixes[] = {{}, Bytes(215, 0), junk, Slice(plain, offsets[6] + 4, offsets[7])};
    for (const Bytes& prefix : prefixes) {
        SCOPED_TRACE(prefix.size());
        Bytes cut = prefix;
        cut.insert(cut.end(), plain.begin() + long(offsets[7]), plain.end());   // frame 7 reaches back 106 bytes
        const mp3test::Decoded d = DecodeAll(cut);
        ASSERT_EQ(d.format.valid, 1);
        EXPECT_EQ(d.blocks[0], 2304);
        EXPECT_EQ(Span(d.samples, 0, kMonoFrame), Samples(kMonoFrame, 0));
        // Frame 7's payload is kept; a few frames on the state has caught up.
        const std::size_t from = 5 * kMonoFrame;
        EXPECT_EQ(Span(d.samples, from, 20 * kMonoFrame), Span(whole, 7 * kMonoFrame + from, 20 * kMonoFrame));
    }
}

// A header counts only when the next one follows at its length: patterns
// that look like headers in front of the stream (and at its end) are passed
// over, and the stream decodes as without them.
TEST(Mp3Decoder, HeaderWithoutAFollowerIsNoFrame) {
    const Bytes plain = Vector("l3-si.bit");
    const mp3test::Decoded whole = DecodeAll(plain);
    Bytes junk(900);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = std::uint8_t(i * 37 % 251);
    const Bytes fake = {0xFF, 0xFB, 0x90, 0x64};   // MPEG-1, 128 kbit/s, 44100 Hz: 417 bytes
    std::copy(fake.begin(), fake.end(), junk.begin() + 10);
    std::copy(fake.begin(), fake.end(), junk.begin() + 500);
    Bytes b = junk;
    b.insert(b.end(), plain.begin(), plain.end());
    b.insert(b.end(), junk.begin(), junk.end());
    const mp3test::Decoded d = DecodeAll(b);
    ASSERT_EQ(d.format.valid, 1);
    EXPECT_EQ(d.format.rate, 44100);
    EXPECT_EQ(d.format.channels, 1);
    EXPECT_EQ(d.samples, whole.samples);
}

TEST(Mp3Decoder, OpenWithoutStreamIsClosed) {
    Mp3Decoder d;
    d.Open(nullptr, 1);
    DecoderFormatRecord f;
    d.GetFormat(&f);
    EXPECT_EQ(f.valid, 0);
    EXPECT_TRUE(d.IsAtEnd());
    EXPECT_EQ(d.GetMaxBlockBytes(), 0);
    EXPECT_EQ(d.GetLength(), 0);
    std::uint8_t context[6] = {};
    std::int32_t timestamp;
    std::int16_t buffer[2304];
    EXPECT_EQ(d.Decode(context, buffer, &timestamp), 0);
    EXPECT_EQ(d.Skip(context, 0), 0);
}

TEST(Mp3Decoder, StreamWithoutFramesIsRefused) {
    for (const Bytes& bytes : {Bytes{}, Bytes(3, 0xFF), Bytes(70000, 0x55), Bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}}) {
        const mp3test::Decoded d = DecodeAll(bytes);
        EXPECT_EQ(d.format.valid, 0);
        EXPECT_TRUE(d.samples.empty());
    }
}

// The length estimate counts syncs; a sync whose sampling index is 3 keeps
// the rate it had, halved for MPEG-2 each time without running down to 0.
TEST(Mp3Decoder, LengthOfSyncsWithTheReservedRate) {
    Bytes bytes;
    for (int i = 0; i < 100; ++i) {
        const Bytes sync = {0xFF, 0xF3, 0x1C, 0x00};   // MPEG-2, 8 kbit/s, sampling index 3
        bytes.insert(bytes.end(), sync.begin(), sync.end());
        bytes.resize(bytes.size() + 22, 0);   // 8 x 144000 / 22050 / 2 = 26 bytes a frame
    }
    const mp3test::Decoded d = DecodeAll(bytes);
    EXPECT_EQ(d.format.valid, 0);   // no Layer III header the decoder accepts
    EXPECT_EQ(d.length, 100 * 576);
}

// Frames far apart: the window slides many times between two headers, and
// the reservoir still holds what each frame needs.
TEST(Mp3Decoder, JunkBetweenFramesIsPassedOver) {
    const Bytes plain = Vector("M2L3_bitrate_22_all.bit");
    const auto offsets = mp3test::FrameOffsets(plain);
    Bytes spaced(plain.begin(), plain.begin() + long(offsets[40]));
    spaced.insert(spaced.end(), 120000, 0x00);
    spaced.insert(spaced.end(), plain.begin() + long(offsets[40]), plain.end());
    const mp3test::Decoded whole = DecodeAll(plain);
    const mp3test::Decoded d = DecodeAll(spaced);
    // The junk counts as frame 39's payload; frame 40 reaches back into it.
    ASSERT_EQ(d.samples.size(), whole.samples.size());
    EXPECT_EQ(Span(d.samples, 0, 40 * 576), Span(whole.samples, 0, 40 * 576));
    EXPECT_EQ(Span(d.samples, 45 * 576, 100 * 576), Span(whole.samples, 45 * 576, 100 * 576));
}

// Long stretches of junk with false syncs in them, in the middle and at the
// end: the frames around them decode as in the whole stream.
TEST(Mp3Decoder, LongJunkWithFalseSyncs) {
    const Bytes plain = Vector("l3-hecommon.bit");
    const auto offsets = mp3test::FrameOffsets(plain);
    const mp3test::Decoded whole = DecodeAll(plain);
    Bytes junk(47000, 0x33);
    for (std::size_t i = 0; i + 4 < junk.size(); i += 9001) junk[i] = 0xFF, junk[i + 1] = 0xFB, junk[i + 2] = 0xF0;
    Bytes b(plain.begin(), plain.begin() + long(offsets[10]));
    b.insert(b.end(), junk.begin(), junk.end());
    b.insert(b.end(), plain.begin() + long(offsets[10]), plain.end());
    b.insert(b.end(), junk.begin(), junk.end());
    const mp3test::Decoded d = DecodeAll(b);
    ASSERT_EQ(d.samples.size(), whole.samples.size());
    const std::size_t frame = 2 * kMonoFrame;
    EXPECT_EQ(Span(d.samples, 0, 10 * frame), Span(whole.samples, 0, 10 * frame));
    EXPECT_EQ(Span(d.samples, 13 * frame, 17 * frame), Span(whole.samples, 13 * frame, 17 * frame));
}

// Seeking as the sound-file type does: whole frames are skipped until the
// target is less than 3456 samples ahead, then decoding goes on from there.
TEST(Mp3Decoder, SkipThenDecodeEqualsTheFullDecode) {
    for (const char* name : {"l3-hecommon.bit", "l3-si_block.bit", "M2L3_bitrate_16_all.bit"}) {
        const Bytes bytes = Vector(name);
        const mp3test::Decoded whole = DecodeAll(bytes);
        const std::size_t channels = std::size_t(whole.format.channels);
        const std::int64_t frames = std::int64_t(whole.samples.size() / channels);
        for (int percent : {25, 50, 90}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(percent));
            const std::int64_t target = frames * percent / 100;
            Opened o(bytes);
            ASSERT_EQ(o.Format().valid, 1);
            std::int64_t produced = 0;
            while (produced + 3456 < target) {
                const std::int32_t passed = DecSkip(o.holder, 0);
                ASSERT_GT(passed, 0);
                produced += passed / std::int32_t(2 * channels);
            }
            const std::size_t count = std::size_t(std::min<std::int64_t>(4096, frames - target));
            Samples from;
            while (produced + std::int64_t(from.size() / channels) < target + std::int64_t(count)) {
                const Samples block = o.Decode();
                ASSERT_FALSE(block.empty());
                from.insert(from.end(), block.begin(), block.end());
            }
            const std::size_t skipTo = std::size_t(target - produced) * channels;
            EXPECT_EQ(Span(from, skipTo, count * channels),
                      Span(whole.samples, std::size_t(target) * channels, count * channels));
        }
    }
}

}  // namespace
