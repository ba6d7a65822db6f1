#include <gtest/gtest.h>

#include <cstring>

#include "host/kernel/clock.h"
#include "platform/util.h"

namespace {

TEST(UtilFitSize, FitsInsideTheBoxKeepingTheAspect) {
    struct Case {
        int sw, sh, bw, bh, w, h;
    };
    const Case cases[] = {
        {400, 300, 200, 200, 200, 150},
        {300, 400, 200, 200, 150, 200},
        {100, 50, 400, 400, 400, 200},   // enlarged
        {640, 480, 100, 100, 100, 75},
        {16, 9, 1920, 1200, 1920, 1080},
        // Products that overflow 32 bits: 60000 * 65536 and sh * scale.
        {60000, 40000, 60000, 60000, 60000, 40000},
        {3000, 100000, 50000, 50000, 1500, 50000},
        {0, 300, 200, 200, 0, 0},
        {400, 0, 200, 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " into " << c.bw << "x" << c.bh);
        EXPECT_EQ(UtilFitSize(c.sw, c.sh, c.bw, c.bh, 0), c.w);
        EXPECT_EQ(UtilFitSize(c.sw, c.sh, c.bw, c.bh, 1), c.h);
    }
}

TEST(UtilWinVersion, ClassesFromTheVersionWord) {
    struct Case {
        DWORD version;
        int expected;
    };
    const Case cases[] = {
        {0x80000003u | (10u << 8), WinVer32s},  // Win32s 3.10
        {0x80000003u | (79u << 8), WinVer32s},
        {0x80000003u | (80u << 8), WinVerMe},
        {0x80000004u, WinVer95},                // 4.0
        {0x80000004u | (10u << 8), WinVer98},  // 4.10
        {0x80000004u | (89u << 8), WinVer98},
        {0x80000004u | (90u << 8), WinVerMe},  // 4.90
        {0x80000005u, WinVerMe},
        {0x00000003u | (51u << 8), WinVerNt4},  // NT 3.51
        {0x00000004u, WinVerNt4},               // NT 4.0
        {0x00000005u, WinVerNt5},               // 2000
        {0x0A280105u, WinVerNt5},               // XP
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtilWinVersionOf(c.version), c.expected) << std::hex << c.version;
    }
}

TEST(UtilText, BoundedComparisons) {
    EXPECT_EQ(UtilCompareText("abc", "abd", 2), 0);
    EXPECT_EQ(UtilCompareText("abc", "abd", 3), -1);
    EXPECT_EQ(UtilCompareText("ab", "abc", 5), -1);
    EXPECT_EQ(UtilCompareText("\xE9", "e", 1), 1);  // unsigned bytes
    EXPECT_EQ(UtilCompareTextNoCase("Hello", "hELLO", 10), 0);
    EXPECT_EQ(UtilCompareTextNoCase("a[", "A{", 2), -1);  // only letters fold
    const char* text = "";
    EXPECT_EQ(UtilGetText(text), text);
}

TEST(UtilSwapBytes, ExchangesTheRanges) {
    char a[] = "abcdef", b[] = "uvwxyz";
    UtilSwapBytes(a + 1, b + 2, 3);
    EXPECT_STREQ(a, "awxyef");
    EXPECT_STREQ(b, "uvbcdz");
}

TEST(UtilGetSeconds, CountsSecondsOfThePerformanceCounter) {
    host::UseVirtualClock(5000);
    long double first = UtilGetSeconds();
    host::ClockAdvance(1500);
    long double second = UtilGetSeconds();
    host::UseRealClock();
    // A reading may itself move the virtual clock by a millisecond.
    EXPECT_NEAR(double(second - first), 1.5, 0.0021);
}

TEST(MemGlobal, AllocateGrowAndFree) {
    auto* p = static_cast<char*>(MemAlGlobal(16));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789abcdef", 16);
    auto* q = static_cast<char*>(MemReAlGlobal(p, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "0123456789abcdef", 16), 0);
    HGLOBAL h = MemUnlockGlobal(q);
    ASSERT_NE(h, 0u);
    q = static_cast<char*>(MemLockGlobal(h));
    ASSERT_NE(q, nullptr);
    MemFreeGlobal(q);
}

}  // namespace
