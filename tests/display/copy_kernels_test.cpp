#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "display/low/copy_kernels.h"
#include "support/cpu_profiles.h"
#include "support/guard_page.h"

namespace {

constexpr BYTE kGuard = 0xA5;

std::vector<BYTE> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> v(n);
    for (auto& b : v) b = BYTE(rng());
    return v;
}

struct CopyCase {
    const char* name;
    RowCopyFn fn;
};

const CopyCase kCopies[] = {
    {"amd", KrnCopyBlockAmd},
    {"amd-ext", KrnCopyBlockAmdExt},
    {"sse", KrnCopyBlockSse},
    {"plain", UtilPlainCopy},
};

// Copies `length` bytes to `offset` bytes past an 8-byte boundary and checks
// the copy and the untouched guards on both sides.
void CheckCopy(const CopyCase& c, std::size_t length, std::size_t offset, std::size_t srcOffset) {
    const std::vector<BYTE> src = Noise(length + 16, unsigned(length * 64 + offset * 8 + srcOffset));
    alignas(16) static BYTE buffer[16384];
    ASSERT_LE(length + offset + 16, sizeof buffer);
    std::memset(buffer, kGuard, length + offset + 16);
    c.fn(buffer + 8 + offset, src.data() + srcOffset, length);
    for (std::size_t i = 0; i < 8 + offset; ++i) ASSERT_EQ(buffer[i], kGuard) << c.name << " before " << i;
    ASSERT_EQ(0, std::memcmp(buffer + 8 + offset, src.data() + srcOffset, length))
        << c.name << " length " << length << " offset " << offset;
    for (std::size_t i = 8 + offset + length; i < length + offset + 16; ++i)
        ASSERT_EQ(buffer[i], kGuard) << c.name << " after " << i;
}

TEST(CopyKernels, BlockCopiesEqualMemcpyForEveryLengthAndAlignment) {
    for (const CopyCase& c : kCopies) {
        for (std::size_t length = 0; length <= 70; ++length)
            for (std::size_t offset = 0; offset < 8; ++offset) CheckCopy(c, length, offset, (offset * 3) & 7);
        // Whole blocks, a block and one byte, several blocks with a tail.
        for (std::size_t length : {4096u, 4097u, 8191u, 12345u})
            for (std::size_t offset : {0u, 1u, 6u}) CheckCopy(c, length, offset, 5);
    }
}

void PackReference(BYTE* d, const BYTE* s, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) std::memcpy(d + 3 * i, s + 4 * i, 3);
}

TEST(CopyKernels, PackersWriteExactlyThreeBytesPerPixelForEveryCountAndAlignment) {
    const PackFn packers[] = {KrnPack32To24, KrnPack32To24Mmx, KrnPack32To24Amd, KrnPack32To24AmdExt,
                              KrnPack32To24Sse};
    for (PackFn pack : packers) {
        for (std::int32_t count = 0; count <= 70; ++count) {
            const std::vector<BYTE> src = Noise(4 * std::size_t(count) + 4, unsigned(count));
            std::vector<BYTE> want(3 * std::size_t(count));
            PackReference(want.data(), src.data(), count);
            for (std::size_t offset = 0; offset < 8; ++offset) {
                alignas(16) BYTE buffer[256 + 16];
                std::memset(buffer, kGuard, sizeof buffer);
                BYTE* dest = buffer + 8 + offset;
                pack(dest, src.data(), src.data(), count);
                ASSERT_TRUE(std::equal(want.begin(), want.end(), dest)) << count << " at " << offset;
                for (BYTE* p = buffer; p < dest; ++p) ASSERT_EQ(*p, kGuard);
                for (BYTE* p = dest + want.size(); p < buffer + sizeof buffer; ++p) ASSERT_EQ(*p, kGuard);
            }
        }
    }
}

TEST(CopyKernels, RowPackersAndExpandersMatchThePlainLoops) {
    using RowFn = void (*)(BYTE*, const BYTE*, std::int32_t);
    struct Kernel {
        RowFn fn;
        int in, out;
    };
    const Kernel kernels[] = {{KrnPackRow32To24Mmx, 4, 3}, {KrnPackRow32To24MmxNt, 4, 3}, {KrnExpand24To32Amd, 3, 4},
                              {KrnExpand24To32Sse, 3, 4}, {KrnExpand24To32Mmx, 3, 4}};
    for (const Kernel& k : kernels) {
        for (std::int32_t count = 0; count <= 70; ++count) {
            // The source ends at an inaccessible page: nothing past it is read.
            test::GuardedBytes src(std::size_t(count) * std::size_t(k.in));
            src.Fill(Noise(src.size(), unsigned(count)).data());
            std::vector<BYTE> want(std::size_t(count) * std::size_t(k.out), 0);
            for (std::int32_t i = 0; i < count; ++i) std::memcpy(&want[std::size_t(i) * k.out], src.data() + std::size_t(i) * k.in, 3);
            for (std::size_t offset = 0; offset < 8; ++offset) {
                alignas(16) BYTE buffer[70 * 4 + 16];
                std::memset(buffer, kGuard, sizeof buffer);
                BYTE* dest = buffer + 8 + offset;
                k.fn(dest, src.data(), count);
                ASSERT_TRUE(std::equal(want.begin(), want.end(), dest)) << count << " at " << offset;
                for (BYTE* p = buffer; p < dest; ++p) ASSERT_EQ(*p, kGuard);
                for (BYTE* p = dest + want.size(); p < buffer + sizeof buffer; ++p) ASSERT_EQ(*p, kGuard);
            }
        }
    }
}

class CopyKernelChoice : public ::testing::Test {
protected:
    void SetUp() override { host::SetDebuggerPresent(false); }
    void TearDown() override {
        host::SetDebuggerPresent(std::nullopt);
        test::UseRealCpu();
    }
};

TEST_F(CopyKernelChoice, EveryProfilePicksItsMembers) {
    struct Want {
        RowCopyFn copy;
        PackFn pack;
    };
    const Want wants[] = {
        {UtilPlainCopy, KrnPack32To24},          // no MMX
        {UtilPlainCopy, KrnPack32To24Mmx},       // MMX only
        {KrnCopyBlockSse, KrnPack32To24Sse},     // Intel SSE
        {KrnCopyBlockAmd, KrnPack32To24Amd},     // AMD 3DNow
        {KrnCopyBlockAmdExt, KrnPack32To24AmdExt},  // AMD 3DNow, family 6
    };
    const auto& profiles = test::CpuProfiles();
    ASSERT_EQ(profiles.size(), std::size(wants));
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        test::UseCpuProfile(profiles[i]);
        EXPECT_EQ(UtilPickRowCopy(), wants[i].copy) << profiles[i].name;
        EXPECT_EQ(KrnPickPack32To24(), wants[i].pack) << profiles[i].name;
    }
}

}  // namespace
