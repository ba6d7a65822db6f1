#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "host/kernel/errors.h"
#include "host/kernel/faults.h"
#include "host/kernel/memory.h"

namespace {

TEST(KernelGlobalMemory, BlocksLockResizeAndFree) {
    int before = host::GlobalBlockCount();
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), 16u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
    std::memcpy(p, "0123456789abcdef", 16);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_FALSE(GlobalUnlock(h));  // no lock left

    ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    for (int i = 16; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    EXPECT_FALSE(GlobalUnlock(h));

    EXPECT_EQ(GlobalFree(h), 0u);
    EXPECT_EQ(host::GlobalBlockCount(), before);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalHandle(p), 0u);
}

TEST(KernelGlobalMemory, InjectedAllocationFailuresKeepTheOldBlock) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(h, 0u);
    std::memcpy(GlobalLock(h), "kalidor", 8);
    GlobalUnlock(h);

    host::KernelAddFault(host::KernelFault::Allocation, 0, 2);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalReAlloc(h, 1024, GMEM_MOVEABLE), 0u);
    HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE, 8);
    host::KernelClearFaults();

    EXPECT_NE(third, 0u);
    EXPECT_EQ(GlobalSize(h), 8u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "kalidor");
    GlobalUnlock(h);
    GlobalFree(h);
    GlobalFree(third);
}

TEST(KernelGlobalMemory, StatusReportsTheMachineOrTheChosenSize) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long kb = 0;
    ASSERT_TRUE(meminfo >> key >> kb);
    ASSERT_EQ(key, "MemTotal:");

    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    // /proc/meminfo and the page count describe the same memory.
    EXPECT_EQ(status.dwTotalPhys / 1024, kb);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);

    host::SetPhysicalMemory(48ull << 20);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwTotalPhys, 48ull << 20);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    host::SetPhysicalMemory(std::nullopt);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwTotalPhys / 1024, kb);
}

}  // namespace
