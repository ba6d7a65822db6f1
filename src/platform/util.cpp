#include "platform/util.h"

#include <atomic>

#include "host/kernel/memory.h"
#include "host/kernel/process.h"
#include "host/kernel/time.h"

namespace {

// 255 until the version class is first asked for.
std::atomic<int> gWinVersion{255};

unsigned char UpperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

template <bool NoCase>
int Compare(const char* a, const char* b, int count) {
    for (int i = 0; i < count; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (NoCase) {
            x = UpperAscii(x);
            y = UpperAscii(y);
        }
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

}  // namespace

int UtilWinVersionOf(DWORD version) {
    int major = int(version & 0xFF);
    int minor = int((version >> 8) & 0xFF);
    if (!(version & 0x80000000u)) return major <= 4 ? WinVerNt4 : WinVerNt5;
    if (major < 3 || (major == 3 && minor <= 79)) return WinVer32s;
    if (major == 4 && minor == 0) return WinVer95;
    if (major == 4 && minor <= 89) return WinVer98;
    return WinVerMe;
}

int UtilGetWinVersion() {
    int known = gWinVersion.load();
    if (known == 255) {
        known = UtilWinVersionOf(GetVersion());
        gWinVersion.store(known);
    }
    return known;
}

int UtilCompareText(const char* a, const char* b, int count) { return Compare<false>(a, b, count); }
int UtilCompareTextNoCase(const char* a, const char* b, int count) { return Compare<true>(a, b, count); }

std::int32_t UtilFitSize(std::int32_t sw, std::int32_t sh, std::int32_t bw, std::int32_t bh, int wantHeight) {
    if (sw == 0 || sh == 0) return 0;
    // 16.16 fixed point in 64 bits, so large boxes do not overflow.
    std::int64_t s = (std::int64_t(sw) / 2 + std::int64_t(bw) * 65536) / sw;
    std::int64_t h = (std::int64_t(sh) * s + 32768) / 65536;
    std::int64_t w = bw;
    if (h > bh) {
        std::int64_t t = (std::int64_t(sh) / 2 + std::int64_t(bh) * 65536) / sh;
        w = (std::int64_t(sw) * t + 32768) / 65536;
        h = bh;
    }
    return std::int32_t(wantHeight ? h : w);
}

void UtilSwapBytes(void* a, void* b, std::int32_t length) {
    auto* x = static_cast<unsigned char*>(a);
    auto* y = static_cast<unsigned char*>(b);
    for (std::int32_t i = 0; i < length; ++i) {
        unsigned char t = x[i];
        x[i] = y[i];
        y[i] = t;
    }
}

long double UtilGetSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<long double>(count.QuadPart) / frequency;
}

const char* UtilGetText(const char* text) { return text; }

void* MemAlGlobal(std::uint32_t bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return nullptr;
    void* locked = GlobalLock(block);
    if (!locked) GlobalFree(block);
    return locked;
}

void MemFreeGlobal(void* locked) {
    HGLOBAL block = GlobalHandle(locked);
    if (!block) return;
    GlobalUnlock(block);
    GlobalFree(block);
}

void* MemReAlGlobal(void* locked, std::uint32_t bytes) {
    HGLOBAL block = GlobalHandle(locked);
    if (!block) return nullptr;
    GlobalUnlock(block);
    HGLOBAL grown = GlobalReAlloc(block, bytes, GMEM_MOVEABLE);
    if (!grown) {
        // Like realloc: null, and the old block stays valid and locked.
        GlobalLock(block);
        return nullptr;
    }
    return GlobalLock(grown);
}

HGLOBAL MemUnlockGlobal(void* locked) {
    HGLOBAL block = GlobalHandle(locked);
    if (block) GlobalUnlock(block);
    return block;
}

void* MemLockGlobal(HGLOBAL handle) { return GlobalLock(handle); }

void MemShutdown() {}
