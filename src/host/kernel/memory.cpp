#include "host/kernel/memory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "host/kernel/errors.h"
#include "host/kernel/faults.h"

namespace {

// Global blocks have their own handle range, apart from the kernel objects
// and the files: GlobalFree, not CloseHandle, ends them.
constexpr HGLOBAL kFirstBlock = 0x00010000u;
constexpr HGLOBAL kLastBlock = 0x000FFFFCu;

struct Block {
    void* memory = nullptr;
    SIZE_T size = 0;
    int locks = 0;
};

struct Blocks {
    std::mutex mutex;
    std::map<HGLOBAL, Block> byHandle;
    std::map<const void*, HGLOBAL> byMemory;
    HGLOBAL next = kFirstBlock;
    std::optional<std::uint64_t> totalPhys;
};

Blocks& State() {
    static Blocks* blocks = new Blocks;
    return *blocks;
}

HGLOBAL NewHandle(Blocks& b) {
    auto step = [](HGLOBAL h) { return h >= kLastBlock ? kFirstBlock : h + 4; };
    while (b.byHandle.count(b.next)) b.next = step(b.next);
    HGLOBAL h = b.next;
    b.next = step(b.next);
    return h;
}

// malloc(0) may give null; a block always has an address.
void* AllocateBytes(SIZE_T bytes, bool zero) {
    SIZE_T n = bytes ? bytes : 1;
    return zero ? std::calloc(n, 1) : std::malloc(n);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    void* memory = host::KernelFaultHit(host::KernelFault::Allocation)
                       ? nullptr
                       : AllocateBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    HGLOBAL h = NewHandle(b);
    b.byHandle[h] = Block{memory, bytes, 0};
    b.byMemory[memory] = h;
    return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    auto it = b.byHandle.find(block);
    if (it == b.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Block& old = it->second;
    void* memory = host::KernelFaultHit(host::KernelFault::Allocation)
                       ? nullptr
                       : std::realloc(old.memory, bytes ? bytes : 1);
    if (!memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > old.size)
        std::memset(static_cast<char*>(memory) + old.size, 0, bytes - old.size);
    b.byMemory.erase(old.memory);
    old.memory = memory;
    old.size = bytes;
    b.byMemory[memory] = block;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    auto it = b.byHandle.find(block);
    if (it == b.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++it->second.locks;
    return it->second.memory;
}

BOOL GlobalUnlock(HGLOBAL block) {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    auto it = b.byHandle.find(block);
    if (it == b.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (it->second.locks > 0) --it->second.locks;
    SetLastError(0);
    return it->second.locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalHandle(const void* memory) {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    auto it = b.byMemory.find(memory);
    if (it == b.byMemory.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    auto it = b.byHandle.find(block);
    if (it == b.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    b.byMemory.erase(it->second.memory);
    std::free(it->second.memory);
    b.byHandle.erase(it);
    return 0;
}

SIZE_T GlobalSize(HGLOBAL block) {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    auto it = b.byHandle.find(block);
    return it == b.byHandle.end() ? 0 : it->second.size;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    std::uint64_t page = std::uint64_t(sysconf(_SC_PAGESIZE));
    std::uint64_t total = page * std::uint64_t(sysconf(_SC_PHYS_PAGES));
    std::uint64_t avail = page * std::uint64_t(sysconf(_SC_AVPHYS_PAGES));
    {
        Blocks& b = State();
        std::lock_guard<std::mutex> g(b.mutex);
        if (b.totalPhys) {
            total = *b.totalPhys;
            avail = total / 2;
        }
    }
    *status = MEMORYSTATUS{};
    status->dwMemoryLoad = total ? DWORD(100 - avail * 100 / total) : 0;
    status->dwTotalPhys = total;
    status->dwAvailPhys = avail;
    status->dwTotalPageFile = total;
    status->dwAvailPageFile = avail;
    // The address space of a 32-bit program.
    status->dwTotalVirtual = 0x7FFE0000u;
    status->dwAvailVirtual = 0x7FFE0000u;
}

namespace host {

void SetPhysicalMemory(std::optional<std::uint64_t> totalBytes) {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    b.totalPhys = totalBytes;
}

int GlobalBlockCount() {
    Blocks& b = State();
    std::lock_guard<std::mutex> g(b.mutex);
    return int(b.byHandle.size());
}

}  // namespace host
