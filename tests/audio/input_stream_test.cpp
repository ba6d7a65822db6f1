#include "audio/decode/input_stream.h"

#include <gtest/gtest.h>

#include <numeric>

#include "audio/decode/audio_error.h"
#include "audio_fixture.h"

using audiotest::ByteSource;

namespace {

std::vector<std::uint8_t> Ramp(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 7 + 3);
    return v;
}

}  // namespace

TEST(CallbackStream, ForwardsToTheCallbacks) {
    ByteSource source{Ramp(100)};
    source.position = 5;
    CallbackStream s(*ByteSource::Callbacks(), &source);
    EXPECT_EQ(s.GetPosition(), 5);
    std::uint8_t b[10];
    EXPECT_EQ(s.Read(b, 10, StreamKindData), 10);
    EXPECT_EQ(b[0], source.bytes[5]);
    EXPECT_EQ(s.Tell(), 15);
    EXPECT_EQ(s.GetPosition(), 5);
    s.UpdatePosition();
    EXPECT_EQ(s.GetPosition(), 15);
    EXPECT_EQ(s.GetSize(), 100);
    EXPECT_EQ(s.Tell(), 15);
    EXPECT_EQ(s.Seek(40, 0), 40);
}

TEST(CallbackStream, NegativeReadIsTheEndOfData) {
    ByteSource source{Ramp(100)};
    source.negativeReads = true;
    CallbackStream s(*ByteSource::Callbacks(), &source);
    std::uint8_t b[10];
    EXPECT_EQ(s.Read(b, 10, StreamKindData), 0);
}

TEST(CallbackStream, UnsupportedOperationsThrowZero) {
    ByteSource source{Ramp(4)};
    CallbackStream s(*ByteSource::Callbacks(), &source);
    try {
        s.SetPosition(nullptr);
        FAIL();
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_THROW(s.ReadWithInfo(nullptr, 0, nullptr, 5), AudioError);
    EXPECT_FALSE(s.IsMultiplexed());
    EXPECT_EQ(s.GetStreamKind(0, 0), 5);
    EXPECT_FALSE(s.GetStreamInfo(0, 0));
}

TEST(BufferedStream, LongReadStopsAtTheSourcesEnd) {
    ByteSource source{Ramp(50000)};
    CallbackStream cs(*ByteSource::Callbacks(), &source);
    BufferedStream s(&cs, 32768);
    std::vector<std::uint8_t> out(70000);
    EXPECT_EQ(s.Read(out.data(), 70000, StreamKindData), 50000);
    EXPECT_TRUE(std::equal(source.bytes.begin(), source.bytes.end(), out.begin()));
    EXPECT_EQ(s.Read(out.data(), 10, StreamKindData), 0);
}

TEST(BufferedStream, TellCountsTheUnreadBufferedBytes) {
    ByteSource source{Ramp(100000)};
    CallbackStream cs(*ByteSource::Callbacks(), &source);
    BufferedStream s(&cs, 32768);
    std::uint8_t b[10];
    ASSERT_EQ(s.Read(b, 10, StreamKindData), 10);
    EXPECT_EQ(source.position, 32768);
    EXPECT_EQ(s.Tell(), 32768 - (32768 - 10));
    ASSERT_EQ(s.Read(b, 10, StreamKindData), 10);
    EXPECT_EQ(b[0], source.bytes[10]);
}

TEST(BufferedStream, UpdatePositionDropsTheBufferedBytes) {
    ByteSource source{Ramp(100000)};
    CallbackStream cs(*ByteSource::Callbacks(), &source);
    BufferedStream s(&cs, 1000);
    std::uint8_t b[10];
    s.Read(b, 10, StreamKindData);
    s.UpdatePosition();
    EXPECT_EQ(s.GetPosition(), 1000);
    s.Read(b, 1, StreamKindData);
    EXPECT_EQ(b[0], source.bytes[1000]);
    EXPECT_EQ(s.Seek(5, 0), 5);
    s.Read(b, 1, StreamKindData);
    EXPECT_EQ(b[0], source.bytes[5]);
    EXPECT_EQ(s.GetSize(), 100000);
}

TEST(BufferedStream, BufferThatCannotBeAllocatedThrows7000) {
    ByteSource source{Ramp(10)};
    CallbackStream cs(*ByteSource::Callbacks(), &source);
    host::KernelAddFault(host::KernelFault::Allocation, 0, 1);
    try {
        BufferedStream s(&cs, 32768);
        FAIL();
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code, 7000);
    }
    host::KernelClearFaults();
}

TEST(MemoryInputStream, ReadsToTheEnd) {
    auto data = Ramp(20);
    MemoryInputStream s(data.data(), 20);
    std::uint8_t b[16];
    EXPECT_EQ(s.Read(b, 16, StreamKindData), 16);
    EXPECT_EQ(s.Tell(), 16);
    EXPECT_EQ(s.Read(b, 16, StreamKindData), 4);
    EXPECT_EQ(b[3], data[19]);
    EXPECT_EQ(s.Read(b, 16, StreamKindData), 0);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.GetSize(), 20);
}

TEST(MemoryInputStreamDeathTest, SeekIsAProgramError) {
    std::uint8_t data[4] = {};
    MemoryInputStream s(data, 4);
    EXPECT_DEATH(s.Seek(0, 0), "false, file memoryinputstream");
}

TEST(ByteOrder, SwapWordsAtEveryAlignment) {
    alignas(8) std::uint32_t words[21];
    for (int count : {0, 1, 9, 20}) {
        for (int skip : {0, 1}) {
            std::iota(words, words + 21, 0x01020300u);
            SwapWords(words + skip, count);
            for (int i = 0; i < 21; ++i) {
                std::uint32_t original = 0x01020300u + std::uint32_t(i);
                bool inside = i >= skip && i < skip + count;
                EXPECT_EQ(words[i], inside ? __builtin_bswap32(original) : original);
            }
        }
    }
    std::uint32_t copy[21] = {};
    std::iota(words, words + 21, 7u);
    EXPECT_EQ(SwapCopyWords(copy, words, 21), copy + 21);
    EXPECT_EQ(copy[20], __builtin_bswap32(27u));
}

TEST(ByteOrder, FunnelShift) {
    EXPECT_EQ(FunnelShift(0x12345678u, 0x9ABCDEF0u, 8), 0x3456789Au);
    EXPECT_EQ(FunnelShift(0x12345678u, 0x9ABCDEF0u, 0), 0x12345678u);
    EXPECT_EQ(FunnelShift(0x12345678u, 0x9ABCDEF0u, 31), 0x4D5E6F78u);
}
