// Global memory blocks and the memory status.
#pragma once

#include <cstdint>
#include <optional>

#include "host/base.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
// Shareable memory (the clipboard asks for it); every block is, so it changes nothing.
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GMEM_SHARE = GMEM_DDESHARE;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Blocks never move in memory; a movable block is still reached only through
// GlobalLock. Failures return 0 / null with ERROR_NOT_ENOUGH_MEMORY or
// ERROR_INVALID_HANDLE.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Keeps the block's contents up to the smaller size; with GMEM_ZEROINIT the
// added bytes are 0. On failure the old block stays valid.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
void* GlobalLock(HGLOBAL block);
// TRUE while the block is still locked after this unlock.
BOOL GlobalUnlock(HGLOBAL block);
// The block a pointer from GlobalLock belongs to; 0 when none.
HGLOBAL GlobalHandle(const void* memory);
// 0 on success, else the block.
HGLOBAL GlobalFree(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);

struct MEMORYSTATUS {
    DWORD dwLength = sizeof(MEMORYSTATUS);
    DWORD dwMemoryLoad = 0;  // percent in use
    SIZE_T dwTotalPhys = 0;
    SIZE_T dwAvailPhys = 0;
    SIZE_T dwTotalPageFile = 0;
    SIZE_T dwAvailPageFile = 0;
    SIZE_T dwTotalVirtual = 0;
    SIZE_T dwAvailVirtual = 0;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

namespace host {

// Replaces the machine's total (and available) physical memory in
// GlobalMemoryStatus; nullopt restores the machine's values.
void SetPhysicalMemory(std::optional<std::uint64_t> totalBytes);
// Number of global blocks allocated and not freed (for leak checks).
int GlobalBlockCount();

}  // namespace host
