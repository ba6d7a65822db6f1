// The stream classes nothing in the program creates: the file-handle stream,
// the owned memory stream and the read-ahead stream with its worker; the
// power-of-two helper and the other forms of the word swap.

#include <cstdio>
#include <cstring>
#include <numeric>

#include <gtest/gtest.h>

#include "audio/decode/audio_error.h"
#include "audio/audio_fixture.h"
#include "audio/decode/file_streams.h"
#include "audio/decode/read_ahead_stream.h"
#include "host/kernel/faults.h"
#include "support/support.h"

namespace {

using audiotest::ByteSource;
using audiotest::ThrownCode;
using Bytes = std::vector<std::uint8_t>;

Bytes Noise(std::size_t n) {
    Bytes v(n);
    std::uint32_t seed = 99;
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    return v;
}

struct OpenFile {
    std::FILE* file;
    explicit OpenFile(const std::filesystem::path& path) : file(std::fopen(path.c_str(), "rb")) {}
    ~OpenFile() {
        if (file) std::fclose(file);
    }
};

TEST(NextPowerOfTwo, SmallestPowerNotBelow) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4096, 4096}, {4097, 8192}, {0x40000001u, 0x80000000u}, {0x80000000u, 0x80000000u}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(NextPowerOfTwo(n), expected) << n;
}

// Every form of the swap gives SwapWords' result, for every count up to a
// few blocks and for a start 4 bytes past an 8-byte boundary.
TEST(SwapVariants, AllGiveTheSameResult) {
    const Bytes noise = Noise(4 * 1200 + 8);
    using InPlace = void (*)(std::uint32_t*, std::int32_t);
    using Copying = void (*)(std::uint32_t*, const std::uint32_t*, std::int32_t);
    const InPlace inPlace[] = {SwapWordsUnrolled, SwapWordsPrefetched};
    const Copying copying[] = {SwapCopyWordsPlain, SwapCopyWordsUnrolled, SwapCopyWordsPrefetched, SwapCopyWordBlocks};
    for (std::int32_t count : {0, 1, 7, 8, 9, 17, 511, 512, 513, 1025, 1200}) {
        for (std::size_t offset : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << count << " words at offset " << offset);
            std::vector<std::uint32_t> source(1202);
            std::memcpy(source.data(), noise.data(), 4 * source.size());
            std::vector<std::uint32_t> expected = source;
            SwapWords(expected.data() + offset, count);
            for (InPlace f : inPlace) {
                std::vector<std::uint32_t> w = source;
                f(w.data() + offset, count);
                EXPECT_EQ(w, expected);
            }
            for (Copying f : copying) {
                std::vector<std::uint32_t> w = source;
                f(w.data() + offset, source.data() + offset, count);
                EXPECT_EQ(w, expected);
            }
        }
    }
}

TEST(FileInputStream, ReadsSeeksAndLeavesTheHandleOpen) {
    support::TempDir dir;
    const Bytes bytes = Noise(1000);
    support::WriteFileBytes(dir / "f", bytes);
    OpenFile f(dir / "f");
    ASSERT_NE(f.file, nullptr);
    std::fseek(f.file, 10, SEEK_SET);
    {
        FileInputStream s(f.file);
        EXPECT_FALSE(s.QueryFlag());
        EXPECT_EQ(s.GetPosition(), 10);
        Bytes b(20);
        EXPECT_EQ(s.Read(b.data(), 20, StreamKindData), 20);
        EXPECT_EQ(b, Bytes(bytes.begin() + 10, bytes.begin() + 30));
        EXPECT_EQ(s.Tell(), 30);
        EXPECT_EQ(s.GetPosition(), 10);
        s.UpdatePosition();
        EXPECT_EQ(s.GetPosition(), 30);
        EXPECT_EQ(s.GetSize(), 1000);
        EXPECT_EQ(s.Tell(), 30);
        EXPECT_EQ(s.Seek(-5, 2), 995);
        EXPECT_EQ(s.Read(b.data(), 20, StreamKindData), 5);
        EXPECT_EQ(s.Seek(100, 0), 100);
        EXPECT_EQ(s.Seek(-40, 1), 60);
        EXPECT_EQ(s.GetPosition(), 60);
        EXPECT_EQ(ThrownCode([&] { s.SetPosition(nullptr); }), 0);
    }
    // The destructor did not close the handle.
    EXPECT_EQ(std::fgetc(f.file), bytes[60]);
}

TEST(OwnedMemoryStream, FromAFileAndFromMemory) {
    support::TempDir dir;
    const Bytes bytes = Noise(500);
    support::WriteFileBytes(dir / "f", bytes);
    OpenFile f(dir / "f");
    ASSERT_NE(f.file, nullptr);
    std::fseek(f.file, 100, SEEK_SET);
    OwnedMemoryStream measured(f.file, -1);   // the rest of the file
    std::fseek(f.file, 450, SEEK_SET);
    OwnedMemoryStream counted(f.file, 200);   // asks for more than is there
    OwnedMemoryStream copied(bytes.data() + 7, 40);
    struct Case {
        OwnedMemoryStream& s;
        Bytes expected;
    };
    const Case cases[] = {{measured, Bytes(bytes.begin() + 100, bytes.end())},
                          {counted, Bytes(bytes.begin() + 450, bytes.end())},
                          {copied, Bytes(bytes.begin() + 7, bytes.begin() + 47)}};
    for (const Case& c : cases) {
        const std::int32_t size = std::int32_t(c.expected.size());
        SCOPED_TRACE(size);
        EXPECT_EQ(c.s.GetSize(), size);
        Bytes b(1000);
        EXPECT_EQ(c.s.Read(b.data(), 10, StreamKindData), 10);
        EXPECT_EQ(c.s.Tell(), 10);
        EXPECT_EQ(c.s.GetPosition(), 10);
        EXPECT_EQ(c.s.Read(b.data() + 10, 1000, StreamKindData), size - 10);
        b.resize(std::size_t(size));
        EXPECT_EQ(b, c.expected);
        EXPECT_EQ(c.s.Read(b.data(), 1, StreamKindData), 0);
        // Whence is ignored; the position is clamped; the bytes left come back.
        EXPECT_EQ(c.s.Seek(3, 2), size - 3);
        EXPECT_EQ(c.s.Tell(), 3);
        EXPECT_EQ(c.s.Seek(-8, 0), size);
        EXPECT_EQ(c.s.Seek(size + 50, 1), 0);
        EXPECT_EQ(c.s.Tell(), size);
    }
    host::KernelAddFault(host::KernelFault::Allocation);
    EXPECT_EQ(ThrownCode([&] { OwnedMemoryStream s(bytes.data(), 10); }), 7000);
    host::KernelClearFaults();
}

TEST(ReadAheadStream, SizesAreRoundedAndTheRingHoldsFourChunks) {
    ByteSource source{Noise(10)};
    CallbackStream callback(*ByteSource::Callbacks(), &source);
    const struct {
        std::int32_t ring, chunk, ringAfter, chunkAfter;
    } cases[] = {{1000, 300, 2048, 512}, {65536, 4096, 65536, 4096}, {1, 1, 4, 1}, {0, 0, 4, 1}, {5000, 2000, 8192, 2048}};
    for (const auto& c : cases) {
        ReadAheadStream s(&callback, c.ring, c.chunk);
        EXPECT_EQ(s.RingSize(), c.ringAfter) << c.ring << " " << c.chunk;
        EXPECT_EQ(s.ChunkSize(), c.chunkAfter) << c.ring << " " << c.chunk;
    }
    host::KernelAddFault(host::KernelFault::Allocation);
    EXPECT_EQ(ThrownCode([&] { ReadAheadStream s(&callback, 4096, 512); }), 7001);
    host::KernelClearFaults();
    EXPECT_EQ(ThrownCode([&] { ReadAheadStream s(&callback, 1 << 30, 1 << 29); }), 7001);
}

// The same bytes come out in reads of every size, with the worker and
// without it, across seeks and position updates, and the stream ends where
// the source does.
TEST(ReadAheadStream, ReadsWhatTheSourceHolds) {
    const Bytes bytes = Noise(300001);
    for (bool worker : {false, true}) {
        SCOPED_TRACE(worker);
        ByteSource source{bytes};
        CallbackStream callback(*ByteSource::Callbacks(), &source);
        ReadAheadStream s(&callback, 8192, 1000);
        s.RunWorker(worker);
        EXPECT_EQ(s.WorkerRunning(), worker);
        EXPECT_FALSE(s.QueryFlag());
        EXPECT_EQ(s.GetSize(), 300001);
        Bytes got;
        Bytes b(9000);
        for (std::int32_t n = 1; got.size() < 200000; n = n * 7 % 8999 + 1) {
            ASSERT_EQ(s.Read(b.data(), n, StreamKindData), n);
            got.insert(got.end(), b.begin(), b.begin() + n);
            ASSERT_EQ(s.Tell(), std::int32_t(got.size()));
        }
        EXPECT_EQ(got, Bytes(bytes.begin(), bytes.begin() + long(got.size())));
        EXPECT_EQ(s.GetPosition(), 0);

        EXPECT_EQ(s.Seek(250000, 0), 250000);
        EXPECT_EQ(s.WorkerRunning(), worker);
        EXPECT_EQ(s.GetPosition(), 250000);
        Bytes tail(60000);
        EXPECT_EQ(s.Read(tail.data(), 60000, StreamKindData), 50001);
        tail.resize(50001);
        EXPECT_EQ(tail, Bytes(bytes.begin() + 250000, bytes.end()));
        EXPECT_EQ(s.Read(b.data(), 10, StreamKindData), 0);
        EXPECT_EQ(s.Tell(), 300001);

        // The source stands at 1000: reading goes on from there.
        s.RunWorker(false);
        callback.Seek(1000, 0);
        s.UpdatePosition();
        s.RunWorker(worker);
        EXPECT_EQ(s.GetPosition(), 1000);
        EXPECT_EQ(s.Read(b.data(), 3000, StreamKindData), 3000);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 3000), Bytes(bytes.begin() + 1000, bytes.begin() + 4000));
        s.RunWorker(false);
        EXPECT_FALSE(s.WorkerRunning());
        EXPECT_EQ(s.Read(b.data(), 10, StreamKindData), 10);
        EXPECT_EQ(b[0], bytes[4000]);
    }
}

}  // namespace
