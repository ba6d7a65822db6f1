#include "audio/decode/bit_reader.h"

#include <gtest/gtest.h>

#include "audio/decode/audio_error.h"
#include "audio_fixture.h"

using audiotest::ByteSource;

namespace {

struct Reader {
    explicit Reader(std::vector<std::uint8_t> bytes, std::int32_t kind = 5, std::int32_t size = 4096,
                    std::int32_t margin = 768)
        : source{std::move(bytes)}, stream(*ByteSource::Callbacks(), &source), bits(&stream, kind, true, size, margin) {}
    ByteSource source;
    CallbackStream stream;
    BitReader bits;
};

std::uint32_t WordAt(const BitReader& r, std::int32_t offset) {
    std::uint32_t w;
    std::memcpy(&w, r.dataStart + offset, 4);
    return w;
}

}  // namespace

TEST(BitReader, TenByteStreamReadsBigEndianWithZerosBehind) {
    Reader r({0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31});
    EXPECT_EQ(r.bits.word0, 0x10111213u);
    EXPECT_EQ(r.bits.word1, 0x20212223u);
    EXPECT_EQ(*r.bits.wordPtr, 0x30310000u);
    EXPECT_EQ(r.bits.BitPosition(), 0);
    r.bits.SkipBits(12);
    EXPECT_EQ(r.bits.BitPosition(), 12);
    EXPECT_EQ(r.bits.Peek(), 0x11213202u);
    r.bits.SkipBits(32);
    EXPECT_EQ(r.bits.Peek(), 0x12223303u);
    EXPECT_EQ(r.bits.BitPosition(), 44);
    EXPECT_TRUE(r.bits.endReached);
}

TEST(BitReader, EndCodesAfterTheEndUnlessKindOne) {
    for (std::int32_t kind : {5, 1}) {
        Reader r(std::vector<std::uint8_t>(100, 0xAA), kind, 4096, 768);
        EXPECT_TRUE(r.bits.endReached);
        EXPECT_EQ(WordAt(r.bits, 4096 - 16), 0u);  // the refill that met the end places none
        r.bits.Refill();
        if (kind == 1) {
            EXPECT_EQ(WordAt(r.bits, 4096 - 16), 0u) << kind;
        } else {
            EXPECT_EQ(WordAt(r.bits, 4096 - 16), 0x000001B7u);
            EXPECT_EQ(WordAt(r.bits, 4096 - 12), 0x000001B9u);
        }
    }
}

TEST(BitReader, StreamEndingWithinTheMarginIsExhaustedOneRefillLater) {
    // Ends early: the first refill leaves more than the margin empty.
    Reader early(std::vector<std::uint8_t>(100, 1), 5, 4096, 768);
    // Ends late: less than the margin stays empty.
    Reader late(std::vector<std::uint8_t>(4000, 1), 5, 4096, 768);
    int earlyRefills = 0, lateRefills = 0;
    while (!early.bits.exhausted) early.bits.Refill(), ++earlyRefills;
    while (!late.bits.exhausted) late.bits.Refill(), ++lateRefills;
    EXPECT_EQ(earlyRefills, 1);
    EXPECT_EQ(lateRefills, 2);
}

TEST(BitReader, RefillKeepsTheLoadedWordsInFrontAndCountsConsumed) {
    std::vector<std::uint8_t> bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i / 4);
    Reader r(bytes, 5, 4096, 768);
    for (int i = 0; i < 3400 * 8; i += 32) r.bits.SkipBits(32);
    ASSERT_GE(reinterpret_cast<const std::uint8_t*>(r.bits.wordPtr), r.bits.refillLimit);
    std::int64_t before = r.bits.BitPosition();
    std::uint32_t w0 = r.bits.word0, w1 = r.bits.word1;
    r.bits.Refill();
    EXPECT_EQ(r.bits.BitPosition(), before);
    EXPECT_EQ(r.bits.wordPtr[-2], w0);
    EXPECT_EQ(r.bits.wordPtr[-1], w1);
    EXPECT_EQ(r.bits.bytesRead, 4096 + 3408);
    // The byte at 3408 is the next unread one.
    std::uint32_t expected = std::uint32_t((3408 / 4) & 0xFF) * 0x01010101u;
    EXPECT_EQ(*r.bits.wordPtr, expected);
}

TEST(BitReader, PassingTheDataEndThrows7008) {
    Reader r(std::vector<std::uint8_t>(100, 0), 5, 64, 16);
    r.bits.wordPtr += 20;
    try {
        r.bits.Refill();
        FAIL();
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code, 7008);
    }
}

TEST(BitReader, OwnBufferThatCannotBeAllocatedThrows7007) {
    ByteSource source{{1, 2, 3}};
    CallbackStream stream(*ByteSource::Callbacks(), &source);
    host::KernelAddFault(host::KernelFault::Allocation, 0, 1);
    try {
        BitReader r(&stream, 5, true, 4096, 768);
        FAIL();
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code, 7007);
    }
    host::KernelClearFaults();
}

TEST(BitReader, ExternalBufferWithoutSwapOrZeroFill) {
    alignas(8) std::uint8_t buffer[64 + 8];
    std::memset(buffer, 0xEE, sizeof buffer);
    ByteSource source{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    CallbackStream stream(*ByteSource::Callbacks(), &source);
    BitReader r(&stream, 5, false, buffer, 64, 16, false);
    EXPECT_EQ(r.word0, 0x04030201u);
    EXPECT_EQ(r.word1, 0x08070605u);
    // The last partial word is reversed even without swapping; no zeros behind.
    EXPECT_EQ(*r.wordPtr, 0x09EEEEEEu);
}

TEST(BitReader, PlainStreamHasNoSegments) {
    Reader r({1, 2, 3, 4});
    std::int32_t extra = 9;
    EXPECT_EQ(r.bits.FindSegment(0, &extra), -1);
    EXPECT_EQ(extra, 0);
}

TEST(BitReader, SharedStateRoundTrip) {
    Reader r({0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31});
    r.bits.SkipBits(5);
    r.bits.SaveShared();
    EXPECT_EQ(gSharedBits.reader, &r.bits);
    EXPECT_EQ(SharedBitPosition(), 5);
    gSharedBits.bitOffset = 9;
    BitRefillShared();
    EXPECT_EQ(r.bits.bitOffset, 9);
    EXPECT_EQ(SharedBitPosition(), 9);
    EXPECT_EQ(r.bits.BitPosition(), 9);
}

TEST(BitReader, SetStreamRestartsAtTheNewStreamsStart) {
    Reader r({0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31});
    r.bits.SkipBits(20);
    ByteSource other{{0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3}};
    CallbackStream otherStream(*ByteSource::Callbacks(), &other);
    r.bits.SetStream(&otherStream);
    EXPECT_EQ(r.bits.BitPosition(), 0);
    EXPECT_EQ(r.bits.word0, 0xA0A1A2A3u);
    EXPECT_EQ(r.bits.word1, 0xB0B1B2B3u);
    EXPECT_EQ(r.bits.Peek(), 0xA0A1A2A3u);
}
