// Direct blits into the primary surfaces.
#include "display/devices/direct_blit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "display/devices/monitors.h"
#include "display/palette/palette.h"
#include "display/resample/resampler.h"
#include "display/low/row_conv.h"
#include "host/desktop/user.h"

namespace {

// Direct drawing is off until a caller switches it on.
std::atomic<std::int32_t> gEnabled{0};

// A lost surface is restored and the preparation tried again this many times
// before the path declines.
constexpr int kLostRetries = 2;

// The first WsList serves BlitBegin, the second the bands.
constexpr int kLockList = 0;
constexpr int kBandList = 1;

// What a lock needs of a monitor's device, copied while the device table is held.
struct DeviceInfo {
    std::int32_t format = PixUnsupported;
    std::int32_t bitsPerPixel = 0;
    std::int32_t shifts[3] = {};
    std::int32_t widths[3] = {};
    RECT monitorRect{};
};

bool DeviceFor(HMONITOR key, DeviceInfo* out) {
    auto reader = DDrawDevicesReader();
    const DDrawDevice* d = DDrawDeviceForSlot(key, DDrawProgramSlot());
    if (d == nullptr) return false;
    out->format = d->format;
    out->bitsPerPixel = d->bitsPerPixel;
    std::copy(d->shifts, d->shifts + 3, out->shifts);
    std::copy(d->bitCounts, d->bitCounts + 3, out->widths);
    out->monitorRect = d->monitorRect;
    return true;
}

bool DirectBits(std::int32_t bits) { return bits == 16 || bits == 24 || bits == 32; }

bool Unavailable() { return DDrawGetState()->unavailable != 0; }

void StartDirectDraw() {
    if (!DDrawGetState()->initialised) DDrawInitDefault();
}

// The client origin of the context's window on the screen.
bool ClientOrigin(HDC dc, HWND* window, POINT* origin) {
    *window = WindowFromDC(dc);
    if (*window == 0) return false;
    *origin = POINT{0, 0};
    return ClientToScreen(*window, origin) != FALSE;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The entry's window surface for this window, made anew when it was made for
// another: the result of WsInit (0 ready).
int SurfaceFor(WsListEntry* entry, HMONITOR key, HWND window) {
    if (entry->surface != nullptr && entry->window == window) return 0;
    if (entry->surface != nullptr) {
        WsRelease(entry->surface);
        WsFree(entry->surface);
        entry->surface = nullptr;
        entry->window = 0;
    }
    WindowSurface* s = WsNew();
    if (s == nullptr) return DDrawFailed;
    const int r = WsInit(key, s, window, 1);
    if (r != 0) {
        WsFree(s);
        return r;
    }
    entry->surface = s;
    entry->window = window;
    return 0;
}

// Outcome of one attempt at a preparation.
enum class Attempt { Done, Lost, Declined };

// No device for the program slot because another client saw the surfaces
// lost: this client restores too, as every client must before its next use.
Attempt NoDevice() { return DDrawSlotIsLost(DDrawProgramSlot()) ? Attempt::Lost : Attempt::Declined; }

Attempt LockAttempt(HMONITOR key, HWND window, const RECT& screen, BlitLock* lock) {
    DeviceInfo device;
    if (!DeviceFor(key, &device)) return NoDevice();
    if (!DirectBits(device.bitsPerPixel)) return Attempt::Declined;
    WsListEntry* entry = WsListFind(DDrawWsList(kLockList), key);
    if (entry == nullptr) return Attempt::Declined;
    const int made = SurfaceFor(entry, key, window);
    if (made == DDrawLost) return Attempt::Lost;
    if (made != 0) return Attempt::Declined;
    if (!Inside(screen, device.monitorRect)) return Attempt::Declined;
    SurfaceLock surface;
    const int locked = DDrawLockMonitor(key, DDrawProgramSlot(), &surface);
    if (locked == DDrawLost) return Attempt::Lost;
    if (locked != DDrawDone) return Attempt::Declined;
    std::int32_t changed = 0;
    const int built = DDrawBuildClipSegments(entry->surface, screen.left, screen.top, screen.right - screen.left,
                                             screen.bottom - screen.top, &changed);
    const ClipSegments* clip = WsClipSegments(entry->surface);
    if (built != DDrawDone || clip == nullptr || !clip->valid) {
        DDrawUnlock(key, DDrawProgramSlot(), &surface);
        return built == DDrawLost ? Attempt::Lost : Attempt::Declined;
    }
    const std::int32_t bpp = (device.bitsPerPixel + 7) / 8;
    lock->bytesPerPixel = bpp;
    lock->format = device.format;
    std::copy(device.shifts, device.shifts + 3, lock->shifts);
    std::copy(device.widths, device.widths + 3, lock->widths);
    lock->surface = surface;
    lock->pitch = surface.pitch;
    lock->pointer = surface.first.At(std::ptrdiff_t(screen.top) * surface.pitch + std::ptrdiff_t(screen.left) * bpp);
    lock->clip = clip;
    lock->surfaceLocked = 1;
    lock->buffered = 0;
    lock->active = 1;
    lock->bufferMode = 0;
    return Attempt::Done;
}

std::int32_t BlitLockSurface(HMONITOR key, HDC dc, const RECT& rect, BlitLock* lock) {
    lock->active = 0;
    HWND window;
    POINT origin;
    if (!gEnabled || !ClientOrigin(dc, &window, &origin)) return 0;
    const RECT screen{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    StartDirectDraw();
    for (int attempt = 0; attempt <= kLostRetries && !Unavailable(); ++attempt) {
        switch (LockAttempt(key, window, screen, lock)) {
        case Attempt::Done: return 1;
        case Attempt::Declined: return 0;
        case Attempt::Lost: DDrawRestore(DDrawProgramSlot()); break;
        }
    }
    return 0;
}

std::int32_t BlitAllocBuffer(HMONITOR key, HDC dc, const RECT& rect, BlitLock* lock) {
    HWND window;
    POINT origin;
    RECT monitor;
    if (!ClientOrigin(dc, &window, &origin) || MonGetRect(key, &monitor) == 0) return 0;
    const RECT screen{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || !Inside(screen, monitor)) return 0;
    // A DIB's rows are padded to 4 bytes.
    const std::int32_t stride = (3 * width + 3) & ~3;
    BYTE* buffer = new (std::nothrow) BYTE[std::size_t(stride) * std::size_t(height)];
    if (buffer == nullptr) return 0;
    lock->bytesPerPixel = 3;
    lock->format = PixBgr24;
    lock->buffer = buffer;
    lock->bufferStride = stride;
    lock->pointer = buffer + std::size_t(height - 1) * std::size_t(stride);
    lock->pitch = -stride;
    lock->dc = dc;
    lock->left = rect.left;
    lock->top = rect.top;
    lock->width = width;
    lock->height = height;
    lock->header = BITMAPINFO{};
    lock->header.bmiHeader.biWidth = width;
    lock->header.bmiHeader.biHeight = height;
    lock->header.bmiHeader.biBitCount = 24;
    lock->clip = nullptr;
    lock->surfaceLocked = 0;
    lock->buffered = 1;
    lock->active = 1;
    lock->bufferMode = 1;
    return 1;
}

void BlitUnlock(HMONITOR key, BlitLock* lock) {
    if (lock->active && lock->surfaceLocked) {
        DDrawUnlock(key, DDrawProgramSlot(), &lock->surface);
        lock->active = 0;
        lock->surfaceLocked = 0;
        lock->pointer = nullptr;
        lock->pitch = 0;
        lock->clip = nullptr;
    }
}

void BlitFreeBuffer(BlitLock* lock) {
    delete[] lock->buffer;
    lock->buffer = nullptr;
    lock->pointer = nullptr;
    lock->buffered = 0;
    lock->active = 0;
}

void BlitFlushBuffer(BlitLock* lock, std::int32_t first, std::int32_t end) {
    if (lock->active && lock->buffered) {
        first = std::clamp<std::int32_t>(first, 0, lock->height);
        end = std::clamp<std::int32_t>(end, first, lock->height);
        const std::int32_t n = end - first;
        if (n > 0) {
            // Bands of at most 0xF800 bytes, an even number of rows each.
            const std::int32_t e = std::clamp<std::int32_t>((0xF800 / lock->bufferStride) & ~1, 1, n);
            BITMAPINFO header = lock->header;
            header.bmiHeader.biHeight = n;
            std::int32_t row = first;
            for (std::int32_t rows = n % e ? n % e : e; row < end; row += rows, rows = e) {
                PalBlitArgs a;
                a.dc = lock->dc;
                a.x = lock->left;
                a.y = lock->top + row;
                a.destWidth = a.srcWidth = lock->width;
                a.destHeight = a.srcHeight = rows;
                a.scanCount = UINT(rows);
                // The band's lowest row: the buffer is bottom-up.
                a.rows = lock->buffer + std::size_t(lock->height - row - rows) * std::size_t(lock->bufferStride);
                a.info = &header;
                a.dibRows = rows;
                a.dibStride = lock->bufferStride;
                PalBlitDib(a);
            }
        }
    }
    BlitFreeBuffer(lock);
}

void BlitFlushRects(BlitLock* lock, const RECT* rects, std::int32_t count) {
    if (lock->active && lock->buffered) {
        for (std::int32_t i = 0; i < count; ++i) {
            // Cut to the buffer, so that no row or column outside it is read.
            const LONG left = std::max<LONG>(rects[i].left, 0), top = std::max<LONG>(rects[i].top, 0);
            const LONG right = std::min<LONG>(rects[i].right, lock->width);
            const LONG bottom = std::min<LONG>(rects[i].bottom, lock->height);
            if (left >= right || top >= bottom) continue;
            BITMAPINFO header = lock->header;
            header.bmiHeader.biHeight = bottom - top;
            SetDIBitsToDevice(lock->dc, lock->left + left, lock->top + top, DWORD(right - left), DWORD(bottom - top),
                              0, 0, 0, UINT(bottom - top),
                              lock->buffer + std::size_t(lock->height - bottom) * std::size_t(lock->bufferStride) +
                                  3 * std::size_t(left),
                              &header, DIB_RGB_COLORS);
        }
    }
    BlitFreeBuffer(lock);
}

// Band-wise drawing: one record per monitor, all locked from the preparation
// to the end.
struct BandRecord {
    HMONITOR key = 0;
    SurfaceLock surface;
    const ClipSegments* clip = nullptr;
    std::int32_t bytesPerPixel = 0;
    RECT monitorRect{};
    ConvState conv;
    RowConverter converter = nullptr;
    std::int32_t prepared = 0;
    std::int32_t locked = 0;
};

struct BandState {
    std::int32_t active = 0;
    HWND window = 0;
    POINT origin{};
    POINT bandOrigin{};  // added to the dither coordinates
    RECT client{};  // on the screen
    std::int32_t srcBytes = 0;
    std::int32_t kind = 0;
    std::vector<BandRecord> records;
};
BandState gBands;

void BlitReleaseBands() {
    for (BandRecord& r : gBands.records) {
        if (r.prepared) ConvFree(&r.conv);
        if (r.locked) DDrawUnlock(r.key, DDrawProgramSlot(), &r.surface);
    }
    gBands.records.clear();
}

Attempt PrepareBand(BandRecord& r, HMONITOR key, std::int32_t kind, const BYTE* palette, std::int32_t srcWidth,
                    std::int32_t srcHeight) {
    r.key = key;
    DeviceInfo device;
    if (!DeviceFor(key, &device)) return NoDevice();
    WsListEntry* entry = WsListFind(DDrawWsList(kBandList), key);
    if (entry == nullptr) return Attempt::Declined;
    ConvClear(&r.conv);
    r.prepared = 1;
    if (Unavailable() || !DirectBits(device.bitsPerPixel)) return Attempt::Declined;
    r.bytesPerPixel = (device.bitsPerPixel + 7) / 8;
    r.monitorRect = device.monitorRect;
    r.converter = ConvChoose(device.format, device.shifts, device.widths, kind, palette, &r.conv, srcWidth, srcHeight,
                             srcWidth, srcHeight);
    if (r.converter == nullptr) return Attempt::Declined;
    const int made = SurfaceFor(entry, key, gBands.window);
    if (made == DDrawLost) return Attempt::Lost;
    if (made != 0) return Attempt::Declined;
    const int locked = DDrawLockMonitor(key, DDrawProgramSlot(), &r.surface);
    if (locked == DDrawLost) return Attempt::Lost;
    if (locked != DDrawDone) return Attempt::Declined;
    r.locked = 1;
    std::int32_t changed = 0;
    const RECT& c = gBands.client;
    const int built = DDrawBuildClipSegments(entry->surface, c.left, c.top, c.right - c.left, c.bottom - c.top, &changed);
    r.clip = WsClipSegments(entry->surface);
    if (built == DDrawLost) return Attempt::Lost;
    if (built != DDrawDone || r.clip == nullptr || !r.clip->valid) return Attempt::Declined;
    return Attempt::Done;
}

std::int32_t BlitPrepareBands(HDC dc, const BITMAPINFO* info, std::int32_t srcWidth, std::int32_t srcHeight,
                              std::int32_t destWidth, std::int32_t destHeight, const BYTE* palette) {
    if (!gEnabled || info == nullptr || srcWidth != destWidth || srcHeight != destHeight) return 0;
    HWND window;
    POINT origin;
    RECT client;
    if (!ClientOrigin(dc, &window, &origin) || !GetClientRect(window, &client)) return 0;
    gBands.window = window;
    gBands.origin = origin;
    gBands.bandOrigin = POINT{0, 0};
    gBands.client = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    StartDirectDraw();
    const int bits = info->bmiHeader.biBitCount;
    const std::int32_t kind = bits == 24 ? kConvSrc24 : bits == 8 ? kConvSrcIndex : bits == 1 ? kConvSrcBits : -1;
    if (kind < 0) return 0;
    gBands.srcBytes = (bits + 7) / 8;
    gBands.kind = kind;
    const MonitorList* monitors = MonGetList();
    for (int attempt = 0; attempt <= kLostRetries; ++attempt) {
        gBands.records.assign(std::size_t(monitors->count), BandRecord{});
        Attempt outcome = Attempt::Done;
        for (int i = 0; i < monitors->count && outcome == Attempt::Done; ++i)
            outcome = PrepareBand(gBands.records[std::size_t(i)], monitors->entries[i].handle, kind, palette, srcWidth,
                                  srcHeight);
        if (outcome == Attempt::Done) {
            gBands.active = 1;
            return 1;
        }
        BlitReleaseBands();
        if (outcome == Attempt::Declined) return 0;
        DDrawRestore(DDrawProgramSlot());
    }
    return 0;
}

// Runs of a client row that may be written: {first, end} in client columns.
template <class Span>
void VisibleSpans(const ClipSegments* clip, std::int32_t row, std::int32_t clientWidth, Span&& span) {
    const std::int32_t entry = clip->rows[row];
    if (entry == kClipRowHidden) return;
    if (entry == kClipRowVisible) {
        span(0, clientWidth);
        return;
    }
    const std::int32_t* list = ClipRowSpans(clip, entry);
    for (std::int32_t k = 0; k < list[0]; ++k)
        span(std::max(list[1 + 2 * k], 0), std::min(list[2 + 2 * k], clientWidth));
}

}  // namespace

std::int32_t BlitEnable(std::int32_t on) { return gEnabled.exchange(on ? 1 : 0); }

std::int32_t BlitBeginBands(HDC dc, const BITMAPINFO* info, std::int32_t srcWidth, std::int32_t srcHeight,
                            std::int32_t destWidth, std::int32_t destHeight, const BYTE* palette) {
    return BlitPrepareBands(dc, info, srcWidth, srcHeight, destWidth, destHeight, palette);
}

std::int32_t BlitSetBandOrigin(std::int32_t x, std::int32_t y) {
    if (!gBands.active) return 0;
    gBands.bandOrigin = POINT{x, y};
    return x;
}

std::int32_t BlitDrawRows(const PalBlitArgs& a) {
    if (!gBands.active) return 0;
    const std::int32_t clientWidth = gBands.client.right - gBands.client.left;
    const std::int32_t clientHeight = gBands.client.bottom - gBands.client.top;
    for (BandRecord& r : gBands.records) {
        DeviceInfo device;
        if (!DeviceFor(r.key, &device)) continue;
        for (std::int32_t j = 0; j < a.srcHeight; ++j) {
            const std::int32_t clientRow = a.y + j;
            if (clientRow < 0 || clientRow >= clientHeight) continue;
            const LONG screenY = gBands.origin.y + clientRow;
            if (screenY < r.monitorRect.top || screenY >= r.monitorRect.bottom) continue;
            const BYTE* row = a.rows + std::size_t(a.srcHeight - 1 - j) * std::size_t(a.dibStride);
            const BYTE* source = row;
            if (gBands.kind == kConvSrcBits) {
                ConvExpandBits(r.conv.bitRow, row, a.srcWidth);
                source = r.conv.bitRow;
            }
            // Spans of the client row, cut to the picture and to the monitor.
            const std::int32_t monitorFirst = r.monitorRect.left - gBands.origin.x;
            const std::int32_t monitorEnd = r.monitorRect.right - gBands.origin.x;
            VisibleSpans(r.clip, clientRow, clientWidth, [&](std::int32_t first, std::int32_t end) {
                first = std::max(first, monitorFirst);
                end = std::min(end, monitorEnd);
                const std::int32_t u = std::max(first - a.x, 0), t = std::min(end - a.x, a.srcWidth);
                if (u >= t) return;
                const LONG screenX = gBands.origin.x + a.x + u;
                BYTE* dest = r.surface.first.At(std::ptrdiff_t(screenY) * r.surface.pitch +
                                                std::ptrdiff_t(screenX) * r.bytesPerPixel);
                r.converter(dest, source + std::size_t(u) * std::size_t(gBands.srcBytes), t - u, &r.conv,
                            a.x + u + gBands.bandOrigin.x, clientRow + gBands.bandOrigin.y);
            });
        }
    }
    return 1;
}

std::int32_t BlitEndBands() {
    if (!gBands.active) return 0;
    BlitReleaseBands();
    gBands.active = 0;
    return 1;
}

std::int32_t BlitBegin(HMONITOR key, HDC dc, const RECT* rect, BlitLock* lock) {
    *lock = BlitLock{};
    if (BlitLockSurface(key, dc, *rect, lock)) return 1;
    return BlitAllocBuffer(key, dc, *rect, lock);
}

void BlitEnd(HMONITOR key, BlitLock* lock) {
    BlitUnlock(key, lock);
    BlitFreeBuffer(lock);
}

void BlitEndConvert(HMONITOR key, BlitLock* lock, std::int32_t first, std::int32_t end) {
    BlitUnlock(key, lock);
    BlitFlushBuffer(lock, first, end);
}

void BlitEndRects(HMONITOR key, BlitLock* lock, const RECT* rects, std::int32_t count) {
    BlitUnlock(key, lock);
    BlitFlushRects(lock, rects, count);
}

namespace {

// What one monitor of an enlarging draw needs besides the lock.
struct StretchSource {
    const PalBlitArgs* args = nullptr;
    std::int32_t bits = 0;
    std::int32_t srcBytes = 0;
    const BYTE* palette = nullptr;   // 256 entries of blue, green, red, 0 (8 bits or less)
    std::int32_t kind = RsmpLinear;
};

// 1 when the rows of the intersection (screen coordinates) were drawn.
std::int32_t StretchOnto(const StretchSource& src, HMONITOR key, const RECT& part, POINT origin) {
    const PalBlitArgs& a = *src.args;
    const double x0 = double(part.left - origin.x - a.x) * a.srcWidth / a.destWidth;
    const double y0 = double(part.top - origin.y - a.y) * a.srcHeight / a.destHeight;
    const double x1 = double(part.right - origin.x - a.x) * a.srcWidth / a.destWidth;
    const double y1 = double(part.bottom - origin.y - a.y) * a.srcHeight / a.destHeight;
    const RECT client{part.left - origin.x, part.top - origin.y, part.right - origin.x, part.bottom - origin.y};
    const std::int32_t width = part.right - part.left, height = part.bottom - part.top;
    BlitLock lock;
    if (!BlitBegin(key, a.dc, &client, &lock)) return 0;

    // The resampler writes the surface's layout itself, or 4-byte rows that a
    // converter puts into the surface.
    std::int32_t outBytes = 0;
    bool convert = false;
    switch (lock.format) {
    case PixBgr24: outBytes = 3; break;
    case Pix16: outBytes = 2; break;
    case PixBgrx32: outBytes = 4; break;
    case PixRgb24:
    case PixRgbx32:
    case PixXbgr32:
    case PixXrgb32: outBytes = 4, convert = true; break;
    default: break;
    }
    ConvState conv;
    ConvClear(&conv);
    RowConverter converter = nullptr;
    if (convert)
        converter = ConvChoose(lock.format, lock.shifts, lock.widths, kConvSrc32, nullptr, &conv, width, height,
                               width, height);
    Resampler* rsmp = outBytes != 0 && (!convert || converter) ? RsmpCreateUniform(src.kind) : nullptr;
    std::vector<std::uint64_t> rowBuffer(convert ? (std::size_t(width) * 4 + 7) / 8 : 0);
    std::vector<BYTE> bitRow(src.bits == 1 ? std::size_t(a.srcWidth) : 0);
    std::int32_t drawn = 0;
    const bool visible = lock.clip == nullptr || lock.clip->allVisible;
    if (rsmp != nullptr && visible &&
        RsmpSetupRect(rsmp, a.srcWidth, a.srcHeight, x0, y0, x1, y1, width, height, src.srcBytes, outBytes,
                      lock.shifts, lock.widths, 0, src.palette) == 0) {
        BYTE* buffer = reinterpret_cast<BYTE*>(rowBuffer.data());
        for (std::int32_t i = 0; i < height; ++i) {
            const std::int32_t* need = nullptr;
            std::int32_t count = 0;
            RsmpNeedRows(rsmp, i, &need, &count, nullptr, nullptr);
            for (std::int32_t k = 0; k < count; ++k) {
                const std::int32_t r = need[k];
                const BYTE* row = a.rows + std::size_t(a.dibRows - r - 1) * std::size_t(a.dibStride);
                if (src.bits == 1) {
                    ConvExpandBits(bitRow.data(), row, a.srcWidth);
                    row = bitRow.data();
                }
                RsmpPutRow(rsmp, r, row);
            }
            BYTE* target = lock.pointer + std::ptrdiff_t(i) * lock.pitch;
            if (convert) {
                RsmpGetRow(rsmp, buffer);
                converter(target, buffer, width, &conv, 0, i);
            } else {
                RsmpGetRow(rsmp, target);
            }
            ++drawn;
        }
        RsmpClose(rsmp);
    }
    if (rsmp != nullptr) RsmpFree(rsmp);
    BlitEndConvert(key, &lock, 0, drawn);
    ConvFree(&conv);
    return drawn > 0 ? 1 : 0;
}

}  // namespace

std::int32_t BlitStretchDib(const PalBlitArgs& a) {
    if (a.info == nullptr || a.rows == nullptr) return 0;
    if (a.srcWidth < 1 || a.destWidth < 1 || a.destWidth <= a.srcWidth || a.destHeight <= a.srcHeight) return 0;
    const std::int32_t bits = a.info->bmiHeader.biBitCount;
    // Depths the resampler reads, and a DIB that holds every source row.
    if ((bits != 1 && bits != 8 && bits != 24 && bits != 32) || a.dibRows < a.srcHeight ||
        a.srcWidth > a.info->bmiHeader.biWidth)
        return 0;
    HWND window;
    POINT origin;
    if (!ClientOrigin(a.dc, &window, &origin)) return 0;
    BYTE palette[256][4] = {};
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            if (a.colourUse == DIB_PAL_COLORS) {
                const COLORREF c = PalProgramColour(i);
                palette[i][0] = GetBValue(c), palette[i][1] = GetGValue(c), palette[i][2] = GetRValue(c);
            } else {
                const RGBQUAD& q = a.info->bmiColors[i];
                palette[i][0] = q.rgbBlue, palette[i][1] = q.rgbGreen, palette[i][2] = q.rgbRed;
            }
        }
    } else if (a.colourUse != DIB_RGB_COLORS) {
        return 0;
    }
    StretchSource src;
    src.args = &a;
    src.bits = bits;
    src.srcBytes = bits <= 8 ? 1 : bits / 8;
    src.palette = bits <= 8 ? &palette[0][0] : nullptr;
    src.kind = (2 * std::int64_t(a.destWidth) >= 5 * std::int64_t(a.srcWidth) ||
                2 * std::int64_t(a.destHeight) >= 5 * std::int64_t(a.srcHeight))
                   ? RsmpCubic
                   : RsmpLinear;
    const RECT dest{origin.x + a.x, origin.y + a.y, origin.x + a.x + a.destWidth, origin.y + a.y + a.destHeight};
    const MonitorList* monitors = MonGetList();
    for (int i = 0; i < monitors->count; ++i) {
        RECT part;
        if (!IntersectRect(&part, &dest, &monitors->entries[i].rect)) continue;
        if (!StretchOnto(src, monitors->entries[i].handle, part, origin)) return 0;
    }
    return 1;
}

void PalBlitDib(const PalBlitArgs& a) {
    if (BlitDrawRows(a) != 0) return;
    if (BlitStretchDib(a) != 0) return;
    PalBlitGdi(a);
}
