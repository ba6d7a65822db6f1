#include "transitions/command/command_base.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "display/low/copy_kernels.h"
#include "display/low/cpu_caps.h"
#include "host/gdi/gdi.h"
#include "platform/alloc.h"
#include "transitions/base/animator.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"

namespace {

// Finish keeps the pending commands aside as plain bytes.
static_assert(std::is_trivially_copyable_v<DrawCommand>);

CommandTransition* Cmd(Transition* t) { return static_cast<CommandTransition*>(t); }
const CommandClass* ClassOf(const Transition* t) { return static_cast<const CommandClass*>(t->cls); }

// A rectangle of the classes' window coordinates in client coordinates.
RECT Placed(const CommandTransition* t, const RECT& r) {
    return RECT{r.left + t->shiftX, r.top + t->shiftY, r.right + t->shiftX, r.bottom + t->shiftY};
}

DisplayBuffer* SlotBuffer(const CommandTransition* t, std::int32_t slot) {
    if (!t->slots || slot < 0 || slot >= kCmdSlotCount) return nullptr;
    return t->slots[slot];
}

// The window's client rectangle on the screen reaches onto the monitor: a
// command transition refuses to begin across two monitors.
bool ClientOverlaps(const DisplayContext* d, const MonitorEntry& m) {
    return d->clientX < m.right && d->clientX + d->clientWidth > m.left && d->clientY < m.bottom &&
           d->clientY + d->clientHeight > m.top;
}

void FillChannelTables(ChannelTables* tables, const std::int32_t shifts[3], const std::int32_t widths[3]) {
    for (int c = 0; c < 3; ++c) {
        // A width above 8 keeps every bit; a shift beyond the word places nothing.
        const int drop = 8 - std::clamp(widths[c], 0, 8);
        const int shift = shifts[c];
        for (std::uint32_t v = 0; v < 256; ++v) {
            const bool placed = shift >= 0 && shift < 32;
            tables->reduced[256 * c + v] = placed ? (v >> drop) << shift : 0;
            tables->unreduced[256 * c + v] = placed ? v << shift : 0;
        }
    }
}

std::int32_t BytesPerPixel(std::int32_t bitsPerPixel) {
    return bitsPerPixel == 32 ? 4 : bitsPerPixel == 24 ? 3 : bitsPerPixel == 16 ? 2 : 0;
}

std::int32_t DoAlloc(CommandTransition* t, const DrawCommand& c) {
    if (!t->slots || c.slot < 0 || c.slot >= kCmdSlotCount || t->slots[c.slot]) return 1;
    const DisplayOps* ops = EngDisplayOps();
    auto* record = new (std::nothrow) DisplayBuffer{};
    if (!record) return 1;
    std::int32_t r = ops->CreateBuffer(t->display, c.width, c.height, record, t->monitorKey);
    if (r) {
        delete record;
        return r;
    }
    BufferLock lock;
    r = ops->LockBuffer(t->display, record, &lock, t->monitorKey);
    if (r) {
        ops->FreeBuffer(t->display, record, t->monitorKey);
        delete record;
        return r;
    }
    const std::size_t rowBytes = std::size_t(lock.pitch < 0 ? -lock.pitch : lock.pitch);
    for (std::int32_t y = 0; y < c.height; ++y) std::memset(lock.pointer + std::ptrdiff_t(y) * lock.pitch, 0, rowBytes);
    ops->UnlockBuffer(t->display, record, &lock, t->monitorKey);
    t->slots[c.slot] = record;
    return 0;
}

std::int32_t DoFree(CommandTransition* t, const DrawCommand& c) {
    DisplayBuffer* record = SlotBuffer(t, c.slot);
    if (!record) return 1;
    EngDisplayOps()->FreeBuffer(t->display, record, t->monitorKey);
    delete record;
    t->slots[c.slot] = nullptr;
    return 0;
}

// The part of a w x h rectangle at (sx, sy) in a source of sw x sh that also
// fits at (tx, ty) in a target of tw x th; false when nothing is left. Keeps
// a faulty command from writing or reading outside the two pictures.
bool ClipPair(std::int32_t& sx, std::int32_t& sy, std::int32_t& tx, std::int32_t& ty, std::int32_t& w,
              std::int32_t& h, std::int32_t sw, std::int32_t sh, std::int32_t tw, std::int32_t th) {
    const std::int32_t dx = std::max({0, -sx, -tx}), dy = std::max({0, -sy, -ty});
    sx += dx, tx += dx, w -= dx;
    sy += dy, ty += dy, h -= dy;
    w = std::min({w, sw - sx, tw - tx});
    h = std::min({h, sh - sy, th - ty});
    return w > 0 && h > 0;
}

void ConvertRow(const CommandTransition* t, const Frame* f, BYTE* target, const BYTE* source, const BYTE* next,
                std::int32_t w, PackFn pack) {
    switch (t->bitsPerPixel) {
        case 32: std::memcpy(target, source, std::size_t(w) * 4); break;
        case 24: pack(target, source, next, w); break;
        case 16: {
            const std::uint32_t* table = f->encoding16 ? t->channels.unreduced : t->channels.reduced;
            for (std::int32_t x = 0; x < w; ++x) {
                const BYTE* p = source + 4 * x;
                const auto v = std::uint16_t(table[p[0]] + table[256 + p[1]] + table[512 + p[2]]);
                std::memcpy(target + 2 * x, &v, 2);
            }
            break;
        }
        default: break;
    }
}

std::int32_t DoFrame(CommandTransition* t, const DrawCommand& c) {
    DisplayBuffer* record = SlotBuffer(t, c.slot);
    if (!record) return 1;
    const Frame* f = c.frame;
    if (!f || !f->pixels) return 1;
    const DisplayOps* ops = EngDisplayOps();
    BufferLock lock;
    if (const std::int32_t r = ops->LockBuffer(t->display, record, &lock, t->monitorKey)) return r;
    std::int32_t sx = c.source.left, sy = c.source.top, tx = c.target.left, ty = c.target.top;
    std::int32_t w = c.source.right - c.source.left, h = c.source.bottom - c.source.top;
    if (ClipPair(sx, sy, tx, ty, w, h, f->width, f->height, record->width, record->height)) {
        const PackFn pack = KrnPickPack32To24();
        const std::int32_t bytes = BytesPerPixel(t->bitsPerPixel);
        const BYTE* pixels = reinterpret_cast<const BYTE*>(f->pixels);
        for (std::int32_t row = 0; row < h; ++row) {
            const BYTE* source = pixels + std::ptrdiff_t(sy + row) * f->pitch + std::ptrdiff_t(sx) * 4;
            // The next row, for the packers' read-ahead; the last row names itself.
            const BYTE* next = sy + row + 1 < f->height ? source + f->pitch : source;
            BYTE* target = lock.pointer + std::ptrdiff_t(ty + row) * lock.pitch + std::ptrdiff_t(tx) * bytes;
            ConvertRow(t, f, target, source, next, w, pack);
        }
    }
    ops->UnlockBufferRect(t->display, record, &lock, c.target.left, c.target.top, c.source.right - c.source.left,
                          c.source.bottom - c.source.top, t->monitorKey);
    return 0;
}

std::int32_t DoClear(CommandTransition* t, const DrawCommand& c) {
    DisplayBuffer* record = SlotBuffer(t, c.slot);
    if (!record) return 1;
    const DisplayOps* ops = EngDisplayOps();
    BufferLock lock;
    if (const std::int32_t r = ops->LockBuffer(t->display, record, &lock, t->monitorKey)) return r;
    const std::int32_t bytes = BytesPerPixel(t->bitsPerPixel);
    const std::int32_t left = std::max<std::int32_t>(c.target.left, 0);
    const std::int32_t right = std::min<std::int32_t>(c.target.right, record->width);
    const std::int32_t top = std::max<std::int32_t>(c.target.top, 0);
    const std::int32_t bottom = std::min<std::int32_t>(c.target.bottom, record->height);
    if (bytes && left < right)
        for (std::int32_t y = top; y < bottom; ++y)
            std::memset(lock.pointer + std::ptrdiff_t(y) * lock.pitch + std::ptrdiff_t(left) * bytes, 0,
                        std::size_t(right - left) * std::size_t(bytes));
    ops->UnlockBufferRect(t->display, record, &lock, c.target.left, c.target.top, c.target.right - c.target.left,
                          c.target.bottom - c.target.top, t->monitorKey);
    return 0;
}

}  // namespace

std::int32_t TransCmdBegin(Transition* transition, std::int32_t mode, Frame* from, Frame* to,
                           DisplayContext* display, TransitionRun* run) {
    CommandTransition* t = Cmd(transition);
    const DisplayOps* ops = EngDisplayOps();
    if (from->pieceCount != 1) return 1;
    const HMONITOR key = from->pieces[0].key;
    for (std::int32_t i = 0; i < display->monitorCount; ++i)
        if (display->monitors[i].key != key && ClientOverlaps(display, display->monitors[i])) return 1;
    t->mode = mode;
    t->display = display;
    t->run = run;
    t->width = from->width;
    t->height = from->height;
    t->from = from;
    t->to = to;
    t->monitorKey = key;
    CpuCaps caps;
    CpuGetCaps(&caps);
    t->mmx = std::int32_t(caps.mmx);
    t->amd3dNow = std::int32_t(caps.amd3dNow);
    t->sse = std::int32_t(caps.intelSse);
    t->pending = 0;
    const MonitorEntry* monitor = ops->FindMonitor(display, key);
    if (!monitor) return 1;
    SpanBuildBlendTables(&t->blendTables, monitor->bitsPerPixel, monitor->shifts, monitor->bitCounts);
    ops->TrackClientRect(display);
    ops->SetViewport(display, 0, 0, display->clientWidth, display->clientHeight);
    t->shiftX = std::min(0, (display->clientWidth - t->width) >> 1);
    t->shiftY = std::min(0, (display->clientHeight - t->height) >> 1);
    t->slots = new (std::nothrow) DisplayBuffer* [kCmdSlotCount] {};
    if (!t->slots) return 1;
    t->slotCount = kCmdSlotCount;
    t->bitsPerPixel = monitor->bitsPerPixel;
    std::copy_n(monitor->shifts, 3, t->shifts);
    std::copy_n(monitor->bitCounts, 3, t->widths);
    FillChannelTables(&t->channels, t->shifts, t->widths);
    t->built = 1;
    return ClassOf(t)->Build(t);
}

void TransCmdEnd(Transition* transition) {
    CommandTransition* t = Cmd(transition);
    if (t->built) ClassOf(t)->Release(t);
    t->built = 0;
    if (!t->slots) return;
    // Classes free their slots in Release; a buffer still held is released
    // here, so that a class that missed one leaks nothing.
    for (std::int32_t i = 0; i < kCmdSlotCount; ++i) {
        if (!t->slots[i]) continue;
        EngDisplayOps()->FreeBuffer(t->display, t->slots[i], t->monitorKey);
        delete t->slots[i];
    }
    delete[] t->slots;
    t->slots = nullptr;
    t->slotCount = 0;
}

std::int32_t TransCmdDraw(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t) {
    CommandTransition* t = Cmd(transition);
    const DisplayOps* ops = EngDisplayOps();
    std::int32_t r = 0;
    if (t->pending) {
        ops->WaitFrame(t->display, t->monitorKey);
        if (!final && t->run && t->run->animator) AnimStampDraw(t->run->animator);
        ops->TrackClientRect(t->display);
        r = TransCmdRun(t, t->pendingList);
    }
    if (final) {
        t->pending = 0;
        return r;
    }
    const std::int32_t result = ClassOf(t)->CommandsAt(t, position, &t->pendingList);
    t->preparedPosition = position;
    t->pending = 1;
    return result;
}

void TransCmdDrawSlot(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t timed) {
    TransCmdDraw(transition, position, final, timed);
}

void TransCmdConfigure(Transition*, const std::int32_t*) {}

void TransCmdFinish(Transition* transition, std::int32_t position) {
    CommandTransition* t = Cmd(transition);
    EngDisplayOps()->TrackClientRect(t->display);
    if (!t->pending) {
        ClassOf(t)->FinalCommands(t, position);
        return;
    }
    const CommandList list = t->pendingList;
    DrawCommand* saved = nullptr;
    if (list.count > 0) {
        saved = static_cast<DrawCommand*>(PlatAlloc(sizeof(DrawCommand) * std::size_t(list.count)));
        // Without room to keep the pending commands the repaint is skipped:
        // FinalCommands could overwrite them.
        if (!saved) return;
        std::memcpy(saved, list.commands, sizeof(DrawCommand) * std::size_t(list.count));
    }
    ClassOf(t)->FinalCommands(t, t->preparedPosition);
    if (saved) {
        std::memcpy(list.commands, saved, sizeof(DrawCommand) * std::size_t(list.count));
        PlatFree(saved);
    }
}

std::int32_t TransCmdRun(CommandTransition* transition, const CommandList& list) {
    for (std::int32_t i = 0; i < list.count; ++i)
        if (const std::int32_t r = TransCmdExec(transition, list.commands[i])) return r;
    return 0;
}

std::int32_t TransCmdExec(CommandTransition* t, const DrawCommand& c) {
    const DisplayOps* ops = EngDisplayOps();
    switch (c.type) {
        case CmdCopy: {
            DisplayBuffer* record = SlotBuffer(t, c.slot);
            if (!record) return 1;
            const RECT target = Placed(t, c.target);
            return ops->BlitBuffer(t->display, record, &target, &c.source, t->monitorKey);
        }
        case CmdFill: {
            const RECT target = Placed(t, c.target);
            return ops->FillBlack(t->display, SlotBuffer(t, c.slot), &target, &c.colour, t->monitorKey);
        }
        case CmdAlloc: return DoAlloc(t, c);
        case CmdFree: return DoFree(t, c);
        case CmdFrame: return DoFrame(t, c);
        case CmdClear: return DoClear(t, c);
        default: return 1;
    }
}

void TransCmdBlackOut(CommandTransition* t, LONG left, LONG top, LONG right, LONG bottom) {
    const HWND window = t->display->window;
    if (!window) return;
    constexpr int kFar = 10000;
    const RECT keep = Placed(t, RECT{left, top, right, bottom});
    const HRGN outside = CreateRectRgn(-kFar, -kFar, kFar, kFar);
    const HRGN inside = CreateRectRgn(keep.left, keep.top, keep.right, keep.bottom);
    CombineRgn(outside, outside, inside, RGN_DIFF);
    const HDC dc = GetDC(window);
    if (dc) {
        SelectClipRgn(dc, outside);
        const RECT all{-kFar, -kFar, kFar, kFar};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(window, dc);
    }
    DeleteObject(inside);
    DeleteObject(outside);
}

std::int32_t TransCmdLoadFrame(CommandTransition* t, const Frame* frame, std::int32_t width, std::int32_t height,
                               std::int32_t slot) {
    if (!EngDisplayOps()->HasBuffers(t->display)) return 1;
    DrawCommand commands[2];
    CmdMakeAlloc(&commands[0], slot, width, height);
    CmdMakeFrame(&commands[1], slot, frame, RECT{0, 0, width, height}, RECT{0, 0, width, height});
    return TransCmdRun(t, CommandList{2, commands});
}

std::int32_t TransCmdBandHeight(const CommandTransition* t) {
    const DisplayContext* d = t->display;
    return d->ddrawInUse ? 16 : std::max<std::int32_t>(d->unionHeight, 1);
}

void CmdMakeAlloc(DrawCommand* c, std::int32_t slot, std::int32_t width, std::int32_t height) {
    c->type = CmdAlloc;
    c->slot = slot;
    c->width = width;
    c->height = height;
}

void CmdMakeFrame(DrawCommand* c, std::int32_t slot, const Frame* frame, const RECT& target, const RECT& source) {
    c->type = CmdFrame;
    c->slot = slot;
    c->frame = frame;
    c->target = target;
    c->source = source;
}

void CmdMakeClear(DrawCommand* c, std::int32_t slot, const RECT& rect) {
    c->type = CmdClear;
    c->slot = slot;
    c->target = rect;
}

void CmdMakeCopy(DrawCommand* c, std::int32_t slot, const RECT& windowRect, const RECT& slotRect) {
    c->type = CmdCopy;
    c->slot = slot;
    c->target = windowRect;
    c->source = slotRect;
}

void CmdMakeFill(DrawCommand* c, std::int32_t slot, const RECT& windowRect, const COLORREF* colour) {
    c->type = CmdFill;
    c->slot = slot;
    c->target = windowRect;
    std::memcpy(&c->colour, colour, sizeof c->colour);
}

void CmdMakeFree(DrawCommand* c, std::int32_t slot) {
    c->type = CmdFree;
    c->slot = slot;
}

void TransCmdFreeSlots(CommandTransition* t, std::int32_t count) {
    for (std::int32_t slot = 0; slot < count; ++slot) {
        DrawCommand free{};
        CmdMakeFree(&free, slot);
        TransCmdExec(t, free);
    }
}

std::int32_t TransCmdStrip(const Frame* frame, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                           std::int32_t px, std::int32_t py, std::int32_t pw, std::int32_t ph, DrawCommand* out) {
    std::int32_t n = 0;
    if (y0 >= y1 || x0 >= x1) return 0;
    if (y0 < py) {
        const std::int32_t end = std::min(y1, py);
        CmdMakeClear(&out[n++], 0, RECT{x0, y0, x1, end});
        y0 = end;
        if (y0 >= y1) return n;
    }
    if (y0 < py + ph) {
        const std::int32_t y2 = std::min(y1, py + ph);
        std::int32_t x = x0;
        if (x < px) {
            const std::int32_t end = std::min(x1, px);
            CmdMakeClear(&out[n++], 0, RECT{x, y0, end, y2});
            x = end;
        }
        if (x < x1 && x < px + pw) {
            const std::int32_t xe = std::min(x1, px + pw);
            CmdMakeFrame(&out[n++], 0, frame, RECT{x, y0, xe, y2}, RECT{x - px, y0 - py, xe - px, y2 - py});
            x = xe;
        }
        if (x < x1) CmdMakeClear(&out[n++], 0, RECT{x, y0, x1, y2});
        y0 = y2;
    }
    if (y0 < y1) CmdMakeClear(&out[n++], 0, RECT{x0, y0, x1, y1});
    return n;
}
