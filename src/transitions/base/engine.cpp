#include "transitions/base/engine.h"

#include <algorithm>
#include <mutex>

#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "transitions/base/registry.h"
#include "transitions/base/span_kernels.h"

const DisplayOps* EngDisplayOps() {
    static const DisplayOps* ops = DispGetOps();
    return ops;
}

void SpanFillLockList(LockList* lockList, const Frame* frame) {
    *lockList = LockList{};
    for (std::int32_t i = 0; i < frame->pieceCount; ++i) lockList->entries[i].key = frame->pieces[i].key;
    lockList->count = frame->pieceCount;
}

void EngCopyFrameLocked(const Frame* frame, DisplayContext* display, const LockList* lockList) {
    const DisplayOps* ops = EngDisplayOps();
    KeyMap keys;
    ops->ListLockKeys(&keys, lockList);
    ops->GetClipLists(display, &keys);
    for (std::int32_t i = 0; i < lockList->count; ++i) {
        const LockEntry& entry = lockList->entries[i];
        if (!entry.locked) continue;
        const MonitorEntry* monitor = ops->FindMonitor(display, entry.key);
        const ClipSegments* clip = ops->LookupKey(&keys, entry.key);
        PixelRef pointer;
        LONG pitch = 0;
        if (!ops->GetLockedPointer(lockList, entry.key, &pointer, &pitch) || !monitor) continue;
        DWORD table[768];
        for (int c = 0; c < 3; ++c) {
            const std::int32_t b = monitor->bitCounts[c], s = monitor->shifts[c];
            for (DWORD v = 0; v < 256; ++v) {
                const DWORD reduced = frame->encoding16 ? v : b >= 1 && b <= 8 ? v >> (8 - b) : 0;
                table[c * 256 + v] = reduced << s;
            }
        }
        ops->SetViewport(display, std::max(0, display->viewportX), std::max(0, display->viewportY), frame->width,
                         frame->height);
        SpanCopyFrame(frame->pixels, frame->pitch, frame->width, frame->height, clip, pointer, pitch,
                      monitor->bitsPerPixel, monitor->shifts, monitor->bitCounts, table);
    }
}

void EngPaintBorder(DisplayContext* display, std::int32_t width, std::int32_t height) {
    if (!display->window) return;
    std::int32_t vx, vy;
    {
        std::lock_guard<std::recursive_mutex> hold(display->guard.mutex);
        vx = display->viewportX;
        vy = display->viewportY;
    }
    RECT client{};
    if (!GetClientRect(display->window, &client)) return;
    // The four bands reach the client's edges, whatever its size.
    const LONG cw = client.right, ch = client.bottom;
    const RECT bands[4] = {{0, 0, cw, vy},
                           {0, vy, vx, vy + height},
                           {vx + width, vy, cw, vy + height},
                           {0, vy + height, cw, ch}};
    HDC dc = GetDC(display->window);
    if (!dc) return;
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (const RECT& band : bands) FillRect(dc, &band, black);
    ReleaseDC(display->window, dc);
}

void EngShowFrame(Frame* frame, DisplayContext* display, std::int32_t draw, std::int32_t select) {
    if (!frame) return;
    const DisplayOps* ops = EngDisplayOps();
    if (draw && select) {
        HMONITOR keys[kFrameMaxPieces] = {};
        for (std::int32_t i = 0; i < frame->pieceCount; ++i) keys[i] = frame->pieces[i].key;
        ops->SelectMonitors(display, frame->pieceCount, keys);
    }
    ops->SetViewport(display, (display->clientWidth - frame->width) >> 1,
                     (display->clientHeight - frame->height) >> 1, frame->width, frame->height);
    if (draw) {
        LockList lockList;
        SpanFillLockList(&lockList, frame);
        if (ops->Lock(display, &lockList)) {
            EngCopyFrameLocked(frame, display, &lockList);
            ops->Present(display, &lockList);
        }
    }
    EngPaintBorder(display, frame->width, frame->height);
}

std::int32_t EngScreenDepth() {
    HDC dc = GetDC(0);
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(0, dc);
    return bits;
}

std::int32_t EngCanTransition() {
    if (EngScreenDepth() <= 8) return 0;
    const TransitionRegistry* registry = TransRegistry();
    for (std::int32_t i = 0; i < registry->count; ++i) {
        if (TransEntryIsEnabled(registry, i)) return 1;
    }
    return 0;
}
