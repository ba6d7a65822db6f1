// Window surfaces: clippers that follow a window, clip lists fetched when
// they change, and the row segments built from them.
#include "display/devices/window_surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/devices/ddraw_surface.h"
#include "display/devices/monitors.h"
#include "host/desktop/user.h"
#include "platform/alloc.h"

namespace {

constexpr LONG kFar = 1000000;
enum Buffer { kCurrent = 0, kFetched = 1, kSorted = 2 };
constexpr int kBufferCount = 3;

bool Ready() {
    const DDrawState* state = DDrawGetState();
    return state->initialised && !state->unavailable;
}

DWORD RectCount(const BYTE* buffer) { return ReadRgnDataHeader(buffer).nCount; }

// Each buffer replaced by one of twice the size holding the old contents;
// false at the largest size or when memory runs out (nothing changed).
bool GrowBuffers(WindowSurface* s) {
    if (s->bufferSize >= kWsClipBufferMax) return false;
    const DWORD size = s->bufferSize * 2;
    BYTE* grown[kBufferCount] = {};
    for (int i = 0; i < kBufferCount; ++i) {
        grown[i] = static_cast<BYTE*>(PlatAlloc(size));
        if (!grown[i]) {
            for (int j = 0; j < i; ++j) PlatFree(grown[j]);
            return false;
        }
    }
    for (int i = 0; i < kBufferCount; ++i) {
        std::memcpy(grown[i], s->buffers[i], s->bufferSize);
        PlatFree(s->buffers[i]);
        s->buffers[i] = grown[i];
    }
    s->bufferSize = size;
    return true;
}

void CopyList(const BYTE* from, BYTE* to) {
    std::memcpy(to, from, kRgnDataHeaderBytes + 16 * std::size_t(RectCount(from)));
}

// The fetched list becomes the current one (and its sorted copy) unless it
// equals the current one: 1 when it changed.
int TakeList(WindowSurface* s) {
    const BYTE* fetched = s->buffers[kFetched];
    const DWORD count = RectCount(fetched);
    if (s->havePrevious && count == RectCount(s->buffers[kCurrent])) {
        DWORD i = 0;
        while (i < count && ReadRgnDataRect(fetched, i) == ReadRgnDataRect(s->buffers[kCurrent], i)) ++i;
        if (i == count) return 0;
    }
    CopyList(fetched, s->buffers[kCurrent]);
    CopyList(fetched, s->buffers[kSorted]);
    std::vector<RECT> rects(count);
    for (DWORD i = 0; i < count; ++i) rects[i] = ReadRgnDataRect(fetched, i);
    std::stable_sort(rects.begin(), rects.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    for (DWORD i = 0; i < count; ++i) WriteRgnDataRect(rects[i], s->buffers[kSorted], i);
    return 1;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return RECT{};
    return r;
}

// The window's client area on the screen cut to the monitor, in surface
// coordinates; empty when the client area cannot be read.
RECT QueryRect(HWND window, const RECT& monitor) {
    RECT client;
    POINT origin{0, 0};
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return RECT{};
    const RECT screen{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    RECT r = Intersect(screen, monitor);
    if (r.right <= r.left) return RECT{};
    return {r.left - monitor.left, r.top - monitor.top, r.right - monitor.left, r.bottom - monitor.top};
}

// Fetches the window's clip list into the fetched buffer, growing the buffers
// while it does not fit: 1 when it was taken and changed, 0 when it was
// equal, -1 when it could not be fetched (the previous list stays).
int FetchList(WindowSurface* s, const DDrawDevice* device) {
    RECT query = QueryRect(s->window, device->monitorRect);
    for (;;) {
        WriteRgnDataHeader(RGNDATAHEADER{}, s->buffers[kFetched]);
        DWORD size = s->bufferSize;
        const int r = ClipGetList(s->clipper, &query, s->buffers[kFetched], &size);
        if (r == 0) {
            const DWORD count = RectCount(s->buffers[kFetched]);
            if (kRgnDataHeaderBytes + 16 * std::size_t(count) > s->bufferSize) return -1;
            for (DWORD i = 0; i < count; ++i) {
                RECT rect = ReadRgnDataRect(s->buffers[kFetched], i);
                rect = {rect.left + device->monitorRect.left, rect.top + device->monitorRect.top,
                        rect.right + device->monitorRect.left, rect.bottom + device->monitorRect.top};
                WriteRgnDataRect(rect, s->buffers[kFetched], i);
            }
            return TakeList(s);
        }
        if (r != 3 || !GrowBuffers(s)) return -1;
    }
}

// Bounds, viewport rectangles and (when wanted) row segments of the sorted list.
bool BuildFromSorted(WindowSurface* s, const DDrawDevice* device, LONG x, LONG y, LONG w, LONG h) {
    ClipSegments& c = s->segments;
    const BYTE* sorted = s->buffers[kSorted];
    const DWORD count = RectCount(sorted);
    std::vector<RECT> rects(count);
    for (DWORD i = 0; i < count; ++i) rects[i] = ReadRgnDataRect(sorted, i);

    RECT box{kFar, kFar, -kFar, -kFar};
    for (const RECT& r : rects) {
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
    }
    c.bounds = count > 0 && box.left < box.right && box.top < box.bottom ? Intersect(box, device->monitorRect) : RECT{};

    PlatFree(c.rects);
    c.rects = nullptr;
    c.rectCount = 0;
    if (count > 0) {
        c.rects = static_cast<RECT*>(PlatAlloc(sizeof(RECT) * count));
        if (!c.rects) return false;
    }
    for (const RECT& r : rects)
        if (r.left < r.right && r.top < r.bottom)
            c.rects[c.rectCount++] = {r.left - x, r.top - y, r.right - x, r.bottom - y};

    if (!s->buildSegments) return true;
    return WsBuildRowSegments(&c, rects.data(), std::int32_t(count), x, y, w, h);
}

// Spans of one row as a chain of nodes in a pool that grows as needed.
struct SpanNode {
    std::int32_t next, first, end;
};
struct RowSpans {
    std::int32_t head = -1, tail = -1, count = 0;
};

class SpanPool {
public:
    ~SpanPool() { PlatFree(nodes_); }
    // The index of a new node, -1 when memory runs out.
    std::int32_t Add(std::int32_t first, std::int32_t end) {
        if (used_ == capacity_) {
            const std::size_t capacity = capacity_ ? std::size_t(capacity_) * 2 : 1024;
            if (capacity > std::size_t(INT32_MAX)) return -1;
            void* grown = PlatRealloc(nodes_, capacity * sizeof(SpanNode));
            if (!grown) return -1;
            nodes_ = static_cast<SpanNode*>(grown);
            capacity_ = std::int32_t(capacity);
        }
        nodes_[used_] = {-1, first, end};
        return used_++;
    }
    SpanNode& operator[](std::int32_t i) { return nodes_[i]; }

private:
    SpanNode* nodes_ = nullptr;
    std::int32_t used_ = 0, capacity_ = 0;
};

bool SameSpans(SpanPool& pool, const RowSpans& a, const RowSpans& b) {
    if (a.count != b.count) return false;
    for (std::int32_t i = a.head, j = b.head; i >= 0; i = pool[i].next, j = pool[j].next)
        if (pool[i].first != pool[j].first || pool[i].end != pool[j].end) return false;
    return true;
}

bool CoversRow(SpanPool& pool, const RowSpans& row, LONG w) {
    for (std::int32_t i = row.head; i >= 0; i = pool[i].next)
        if (pool[i].first <= 0 && pool[i].end >= w) return true;
    return false;
}

}  // namespace

bool WsBuildRowSegments(ClipSegments* clip, const RECT* sorted, std::int32_t count, LONG x, LONG y, LONG width,
                        LONG height) {
    PlatFree(clip->data);
    PlatFree(clip->rows);
    clip->data = clip->rows = nullptr;
    clip->allVisible = 1;
    const LONG w = width, h = std::max<LONG>(height, 0);
    std::vector<RowSpans> rows;
    SpanPool pool;
    try {
        rows.resize(std::size_t(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        const RECT& r = sorted[k];
        const LONG first = std::max<LONG>(0, r.left - x), end = std::min<LONG>(w, r.right - x);
        const LONG top = std::max<LONG>(0, r.top - y), bottom = std::min<LONG>(h, r.bottom - y);
        if (first >= end || top >= bottom) continue;
        for (LONG i = top; i < bottom; ++i) {
            RowSpans& row = rows[std::size_t(i)];
            if (row.tail >= 0 && pool[row.tail].end == first) {
                pool[row.tail].end = end;
                continue;
            }
            const std::int32_t node = pool.Add(first, end);
            if (node < 0) return false;
            if (row.tail >= 0) pool[row.tail].next = node;
            else row.head = node;
            row.tail = node;
            ++row.count;
        }
    }
    std::size_t words = 0;
    for (LONG i = 0; i < h; ++i) {
        const RowSpans& row = rows[std::size_t(i)];
        if (i > 0 && SameSpans(pool, row, rows[std::size_t(i - 1)])) continue;
        if (row.count > 0 && !CoversRow(pool, row, w)) words += 2 * std::size_t(row.count) + 1;
    }
    clip->rows = static_cast<std::int32_t*>(PlatAlloc(sizeof(std::int32_t) * std::max<std::size_t>(1, std::size_t(h))));
    clip->data = static_cast<std::int32_t*>(PlatAlloc(sizeof(std::int32_t) * std::max<std::size_t>(1, words)));
    if (!clip->rows || !clip->data) {
        PlatFree(clip->data);
        PlatFree(clip->rows);
        clip->data = clip->rows = nullptr;
        return false;
    }
    std::size_t at = 0;
    for (LONG i = 0; i < h; ++i) {
        const RowSpans& row = rows[std::size_t(i)];
        std::int32_t entry;
        if (i > 0 && SameSpans(pool, row, rows[std::size_t(i - 1)])) {
            entry = clip->rows[i - 1];
        } else if (row.count == 0) {
            entry = kClipRowHidden;
        } else if (CoversRow(pool, row, w)) {
            entry = kClipRowVisible;
        } else {
            entry = kClipRowList + std::int32_t(at);
            clip->data[at++] = row.count;
            for (std::int32_t n = row.head; n >= 0; n = pool[n].next) {
                clip->data[at++] = pool[n].first;
                clip->data[at++] = pool[n].end;
            }
        }
        clip->rows[i] = entry;
        if (entry != kClipRowVisible) clip->allVisible = 0;
    }
    return true;
}

void WsFreeSegments(ClipSegments* clip) {
    PlatFree(clip->data);
    PlatFree(clip->rows);
    PlatFree(clip->rects);
    clip->data = clip->rows = nullptr;
    clip->rects = nullptr;
    clip->rectCount = 0;
    clip->allVisible = 0;
    clip->changed = 0;
}

WindowSurface* WsNew() {
    void* block = PlatAlloc(sizeof(WindowSurface));
    return block ? new (block) WindowSurface{} : nullptr;
}

void WsFree(WindowSurface* surface) {
    if (!surface) return;
    surface->~WindowSurface();
    PlatFree(surface);
}

int WsInit(HMONITOR monitor, WindowSurface* surface, HWND window, std::int32_t buildFlag) {
    if (!Ready()) return DDrawNotReady;
    std::shared_lock<std::shared_mutex> reader = DDrawDevicesReader();
    DDrawDevice* device = DDrawFindDevice(monitor);
    if (!device) return DDrawNoDevice;
    surface->monitor = monitor;
    surface->window = window;
    if (DDrawNewClipperRecord(device, &surface->clipper) != 0) return DDrawFailed;
    // A failed set-up gives back what it made: the holder may free the
    // surface without releasing it, and a later build finds no buffers.
    if (ClipSetWindow(surface->clipper, window) != DD_OK) {
        WsRelease(surface);
        return DDrawFailed;
    }
    surface->lastX = surface->lastY = -kFar;
    surface->lastWidth = surface->lastHeight = kFar;
    surface->havePrevious = 0;
    surface->segments = ClipSegments{};
    surface->buildSegments = buildFlag;
    for (BYTE*& b : surface->buffers) {
        b = static_cast<BYTE*>(PlatAlloc(kWsClipBufferStart));
        if (!b) {
            WsRelease(surface);
            return DDrawFailed;
        }
        WriteRgnDataHeader(RGNDATAHEADER{}, b);
    }
    surface->bufferSize = kWsClipBufferStart;
    return DDrawDone;
}

void WsRelease(WindowSurface* surface) {
    DDrawFreeClipperRecord(surface->clipper);
    surface->clipper = nullptr;
    surface->window = 0;
    for (BYTE*& b : surface->buffers) {
        PlatFree(b);
        b = nullptr;
    }
    surface->bufferSize = 0;
    WsFreeSegments(&surface->segments);
    surface->segments.valid = 0;
}

int DDrawBuildClipSegments(WindowSurface* s, LONG x, LONG y, LONG width, LONG height, std::int32_t* changedOut) {
    if (!Ready()) return DDrawNotReady;
    if (DDrawGetState()->allLost) return DDrawLost;
    std::shared_lock<std::shared_mutex> reader = DDrawDevicesReader();
    DDrawDevice* device = DDrawFindDevice(s->monitor);
    if (!device) return DDrawNoDevice;
    if (!s->buffers[0]) return DDrawFailed;
    const int attach = DDrawAttachClipper(device->primary, s->clipper);
    if (attach == 2) {
        DDrawMarkAllLost();
        return DDrawLost;
    }
    if (attach != 0) return DDrawFailed;
    BOOL answer = FALSE;
    if (ClipIsChanged(s->clipper, &answer) != DD_OK) return DDrawFailed;
    std::int32_t changed = answer == TRUE ? 1 : 0;
    const bool hadPrevious = s->havePrevious != 0;
    if (changed || !hadPrevious) {
        const int taken = FetchList(s, device);
        if (taken >= 0) changed = taken;
    }
    const bool viewportChanged = x != s->lastX || y != s->lastY || width != s->lastWidth || height != s->lastHeight;
    if (changed || !hadPrevious || viewportChanged) {
        if (!BuildFromSorted(s, device, x, y, width, height)) {
            s->segments.valid = 0;
            s->lastX = s->lastY = -kFar;
            return DDrawFailed;
        }
        s->lastX = x, s->lastY = y, s->lastWidth = width, s->lastHeight = height;
    }
    s->havePrevious = 1;
    if (changedOut) *changedOut = changed;
    if (changed) s->segments.changed = 1;
    s->segments.valid = 1;
    return DDrawDone;
}

const ClipSegments* WsClipSegments(const WindowSurface* surface) { return &surface->segments; }

WsListEntry* WsListFind(WsList* list, HMONITOR key) {
    for (int i = 0; i < list->count; ++i)
        if (list->entries[i].monitor == key) return &list->entries[i];
    if (list->count == kWsListMax) return nullptr;
    list->entries[list->count] = {key, 0, nullptr};
    return &list->entries[list->count++];
}

void WsListFree(WsList* list) {
    for (int i = 0; i < list->count; ++i) {
        if (list->entries[i].surface) {
            WsRelease(list->entries[i].surface);
            WsFree(list->entries[i].surface);
        }
        list->entries[i] = WsListEntry{};
    }
    list->count = 0;
}

WsList* DDrawWsList(int which) {
    static WsList lists[2];
    static const bool registered = (DDrawSetSurfaceRelease(&DDrawFreeWsLists), true);
    (void)registered;
    return &lists[which & 1];
}

void DDrawFreeWsLists() {
    WsListFree(DDrawWsList(0));
    WsListFree(DDrawWsList(1));
}

namespace {

template <class... Args>
void Append(std::string* out, const char* format, Args... args) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) out->append(line, std::size_t(std::min(n, int(sizeof line) - 1)));
}

}  // namespace

std::string WsFormatDump(const WindowSurface* surface) {
    std::string out;
    const ClipSegments& clip = surface->segments;
    Append(&out, "nr of rectangles = %d\n", int(clip.rectCount));
    for (std::int32_t i = 0; i < clip.rectCount; ++i) {
        const RECT& r = clip.rects[i];
        Append(&out, "  rect[%4d] = {%4d,%4d,%4d,%4d}\n", int(i), int(r.left), int(r.top), int(r.right),
               int(r.bottom));
    }
    if (!clip.valid || clip.rows == nullptr) return out;
    for (LONG y = 0; y < surface->lastHeight; ++y) {
        const std::int32_t entry = clip.rows[y];
        if (entry == kClipRowHidden) {
            Append(&out, "  line[%4d], #segments = %d\n", int(y), 0);
            continue;
        }
        const std::int32_t whole[3] = {1, 0, std::int32_t(surface->lastWidth)};
        const std::int32_t* spans = entry == kClipRowVisible ? whole : ClipRowSpans(&clip, entry);
        Append(&out, "  line[%4d], #segments = %d", int(y), int(spans[0]));
        for (std::int32_t k = 0; k < spans[0]; ++k) Append(&out, " [%4d,%4d]", int(spans[1 + 2 * k]), int(spans[2 + 2 * k]));
        out += '\n';
    }
    return out;
}

void WsDump(const WindowSurface* surface) { (void)WsFormatDump(surface); }
