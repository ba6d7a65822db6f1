#include "audio/decode/decoder.h"

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "host/kernel/faults.h"

using namespace audiotest;

TEST(DecoderHolder, WaveFactoryOpensAndDecodes) {
    WaveSpec spec;
    spec.data = {1, 0, 2, 0, 3, 0, 4, 0};
    ByteSource source{MakeWave(spec)};
    DecoderHolder* h = DecNewHolder();
    SndOpenWaveDecoder(h, ByteSource::Callbacks(), &source);
    DecoderFormat f;
    DecGetFormat(h, &f);
    EXPECT_EQ(f.valid, 1);
    EXPECT_EQ(f.rate, 44100);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bits, 16);
    EXPECT_EQ(f.dataRate, 176400);
    EXPECT_EQ(DecGetMaxBlock(h), 4096);
    std::int64_t length = -1;
    DecGetLength(h, &length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(DecIsAtEnd(h), 0);
    std::uint8_t buffer[4096];
    std::int32_t stamp = 0;
    EXPECT_EQ(DecDecode(h, buffer, &stamp), 8);
    EXPECT_EQ(stamp, -1);
    EXPECT_EQ(DecIsAtEnd(h), 1);
    DecFreeHolder(h);
}

TEST(DecoderHolder, StreamThatCannotBeMadeLeavesTheDecoderClosed) {
    WaveSpec spec;
    spec.data = {1, 0, 2, 0};
    ByteSource source{MakeWave(spec)};
    DecoderHolder* h = DecNewHolder();
    // The first allocation is the decoder, the second the stream.
    host::KernelAddFault(host::KernelFault::Allocation, 1, 1);
    SndOpenWaveDecoder(h, ByteSource::Callbacks(), &source);
    host::KernelClearFaults();
    EXPECT_NE(h->decoder, nullptr);
    EXPECT_EQ(h->stream, nullptr);
    DecoderFormat f;
    DecGetFormat(h, &f);
    EXPECT_EQ(f.valid, 0);
    EXPECT_EQ(DecIsAtEnd(h), 1);
    DecFreeHolder(h);
}

TEST(DecoderHolder, DecoderThatCannotBeMadeLeavesANullCell) {
    ByteSource source{{}};
    DecoderHolder* h = DecNewHolder();
    host::KernelAddFault(host::KernelFault::Allocation, 0, 1);
    SndOpenWaveDecoder(h, ByteSource::Callbacks(), &source);
    host::KernelClearFaults();
    EXPECT_EQ(h->decoder, nullptr);
    DecoderFormat f;
    DecGetFormat(h, &f);
    EXPECT_EQ(f.valid, 0);
    EXPECT_EQ(DecIsAtEnd(h), 1);
    std::int32_t stamp = 0;
    EXPECT_EQ(DecDecode(h, nullptr, &stamp), 0);
    EXPECT_EQ(DecSkip(h, 100), 0);
    DecFreeHolder(h);
}

TEST(DecoderHolder, CloseTwiceIsHarmless) {
    DecoderHolder* h = DecNewHolder();
    DecCloseHolder(h);
    DecCloseHolder(h);
    EXPECT_EQ(h->decoder, nullptr);
    EXPECT_EQ(h->stream, nullptr);
    DecFreeHolder(h);
}
