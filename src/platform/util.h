// Small shared services: the Windows version class, bounded text comparison,
// fitting a picture into a box, byte-range swapping, a seconds clock, the text
// hook of display names, and movable global memory wrappers.
#pragma once

#include <cstdint>

#include "host/base.h"

// Windows version classes, computed once from GetVersion.
enum WinVersion : std::uint8_t {
    WinVer32s = 0,
    WinVer95 = 1,
    WinVer98 = 2,
    WinVerMe = 3,
    WinVerNt4 = 4,
    WinVerNt5 = 5,
};

// The version class of the running system, 0 to 5.
int UtilGetWinVersion();
// The class a GetVersion value belongs to (the rule behind UtilGetWinVersion).
int UtilWinVersionOf(DWORD version);

// Compare at most `count` characters as unsigned bytes, stopping after a
// terminator: -1, 0 or 1. The NoCase form upper-cases a to z first.
int UtilCompareText(const char* a, const char* b, int count);
int UtilCompareTextNoCase(const char* a, const char* b, int count);

// The width (wantHeight 0) or height (wantHeight non-zero) of a source of
// sw x sh fitted into a bw x bh box with its aspect ratio kept; the result
// may be larger than the source. 0 when the source width or height is 0.
std::int32_t UtilFitSize(std::int32_t sw, std::int32_t sh, std::int32_t bw, std::int32_t bh,
                         int wantHeight);

// Exchanges the contents of two byte ranges of `length` bytes.
void UtilSwapBytes(void* a, void* b, std::int32_t length);

// Seconds from the performance counter; only differences mean anything.
long double UtilGetSeconds();

// The text hook of display names: returns its argument.
const char* UtilGetText(const char* text);

// Movable global memory, returned locked; null on failure.
void* MemAlGlobal(std::uint32_t bytes);
void MemFreeGlobal(void* locked);
// Null on failure, with the old block still valid and locked.
void* MemReAlGlobal(void* locked, std::uint32_t bytes);
HGLOBAL MemUnlockGlobal(void* locked);
void* MemLockGlobal(HGLOBAL handle);
// Shut-down hook of the memory module; does nothing.
void MemShutdown();
