#include "host/kernel/handles.h"

#include <map>
#include <mutex>
#include <vector>

#include "host/kernel/errors.h"

namespace host {
namespace {

// Kernel handles count up in steps of 4 below the file service's range
// (which starts at 0x00F00000) and wrap around within their own range.
constexpr HANDLE kFirstHandle = 0x00100000u;
constexpr HANDLE kLastHandle = 0x00EFFFFCu;

// Another service's range of values and its closer.
struct ForeignRange {
    HANDLE first = 0, last = 0;
    BOOL (*close)(HANDLE handle) = nullptr;
};

struct HandleTable {
    std::mutex mutex;
    std::map<HANDLE, std::shared_ptr<KernelObject>> objects;
    HANDLE next = kFirstHandle;
    std::vector<ForeignRange> ranges;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

HANDLE HandleAdd(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    while (t.objects.count(t.next)) t.next = t.next >= kLastHandle ? kFirstHandle : t.next + 4;
    HANDLE handle = t.next;
    t.objects.emplace(handle, std::move(object));
    t.next = t.next >= kLastHandle ? kFirstHandle : t.next + 4;
    return handle;
}

std::shared_ptr<KernelObject> HandleGet(HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> HandleTake(HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    t.objects.erase(it);
    return object;
}

void HandleSetRange(HANDLE first, HANDLE last, BOOL (*close)(HANDLE handle)) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    std::erase_if(t.ranges, [&](const ForeignRange& r) { return r.first == first; });
    t.ranges.push_back(ForeignRange{first, last, close});
}

namespace {

// The closer of the range a handle lies in; null when none.
BOOL (*RangeCloser(HANDLE handle))(HANDLE) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    for (const ForeignRange& r : t.ranges)
        if (handle >= r.first && handle <= r.last) return r.close;
    return nullptr;
}

}  // namespace

int HandleCount() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    return int(t.objects.size());
}

}  // namespace host

BOOL CloseHandle(HANDLE handle) {
    // The object goes outside the table's lock: its destructor may take
    // other locks.
    if (std::shared_ptr<host::KernelObject> object = host::HandleTake(handle)) return TRUE;
    if (BOOL (*close)(HANDLE) = host::RangeCloser(handle)) return close(handle);
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
