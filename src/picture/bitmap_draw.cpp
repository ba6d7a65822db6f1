// BitDraw: the direct path of scaled pictures and the GDI path.
#include "picture/bitmap_draw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/low/copy_kernels.h"
#include "display/devices/direct_blit.h"
#include "display/devices/monitors.h"
#include "display/palette/pal_blit.h"
#include "display/resample/resampler.h"
#include "display/low/row_conv.h"
#include "host/desktop/user.h"
#include "host/kernel/memory.h"

namespace {

// The window may move or be covered while a shrunk picture is resampled off
// the surface; after this many changed layouts the rows are written under the
// lock instead.
constexpr int kMaxRedraws = 3;

struct DrawSetup {
    const Bitmap* bitmap = nullptr;
    BITMAPINFO info;
    std::int32_t dibStride = 0;
    BYTE palette[256][4] = {};  // blue, green, red, 0 for the direct paths
};

void Describe(const Bitmap* b, DrawSetup* s) {
    s->bitmap = b;
    s->info = BITMAPINFO{};
    s->info.bmiHeader.biWidth = b->width;
    s->info.bmiHeader.biHeight = b->height;
    s->info.bmiHeader.biBitCount = WORD(b->bits);
    s->dibStride = (b->stride + 3) & ~3;
    if (b->bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const BitPaletteEntry& p = b->palette[i];
            s->info.bmiColors[i] = RGBQUAD{p.blue, p.green, p.red, 0};
            s->palette[i][0] = p.blue, s->palette[i][1] = p.green, s->palette[i][2] = p.red;
        }
    }
}

// The GDI path: the picture as a bottom-up DIB in movable global memory.
void DrawThroughGdi(const DrawSetup& s, HDC dc, const RECT& d) {
    const Bitmap* b = s.bitmap;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::size_t(b->height) * std::size_t(s.dibStride));
    if (block == 0) return;
    BYTE* dib = static_cast<BYTE*>(GlobalLock(block));
    if (dib != nullptr) {
        for (std::int32_t y = 0; y < b->height; ++y) {
            BYTE* row = dib + std::size_t(b->height - 1 - y) * std::size_t(s.dibStride);
            std::memcpy(row, b->rows[y], std::size_t(b->stride));
            std::memset(row + b->stride, 0, std::size_t(s.dibStride - b->stride));
        }
        PalBlitArgs a;
        a.dc = dc;
        a.x = d.left;
        a.y = d.top;
        a.destWidth = d.right - d.left;
        a.destHeight = d.bottom - d.top;
        a.srcWidth = b->width;
        a.srcHeight = b->height;
        a.scanCount = UINT(b->height);
        a.rows = dib;
        a.info = &s.info;
        a.dibRows = b->height;
        a.dibStride = s.dibStride;
        PalBlitDib(a);
        GlobalUnlock(block);
    }
    GlobalFree(block);
}

// The part of the picture a client rectangle shows, in picture pixels.
struct SourceRect {
    double x0, y0, x1, y1;
};

SourceRect SourceOf(const RECT& v, const RECT& d, const Bitmap* b) {
    // In doubles from the start: offsets into a large destination times the
    // picture size leave the range of an int.
    const double dw = d.right - d.left, dh = d.bottom - d.top;
    const double w = b->width, h = b->height;
    return {(v.left - d.left) * w / dw, (v.top - d.top) * h / dh, (v.right - d.left) * w / dw,
            (v.bottom - d.top) * h / dh};
}

std::int32_t KindFor(double dest, double source) {
    if (dest < source) return RsmpHermite;
    return 2 * dest >= 5 * source ? RsmpCubic : RsmpLinear;
}

// How the rows of one lock are written.
struct Output {
    std::int32_t bytes = 0;
    RowConverter converter = nullptr;  // 4-byte rows converted into the surface
    ConvState conv;
};

bool ChooseOutput(const BlitLock& lock, std::int32_t width, std::int32_t height, Output* out) {
    ConvClear(&out->conv);
    switch (lock.format) {
    case PixBgr24: out->bytes = 3; return true;
    case PixBgrx32: out->bytes = 4; return true;
    case Pix16: out->bytes = 2; return true;
    case PixRgb24:
    case PixRgbx32:
    case PixXbgr32:
    case PixXrgb32:
        out->bytes = 4;
        out->converter = ConvChoose(lock.format, lock.shifts, lock.widths, kConvSrc32, nullptr, &out->conv, width,
                                    height, width, height);
        return out->converter != nullptr;
    default: return false;
    }
}

// The visible pieces of the window within the monitor part m (client
// coordinates), each cut to v.
std::vector<RECT> PiecesOf(const BlitLock& lock, const RECT& m, const RECT& v) {
    std::vector<RECT> pieces;
    auto add = [&](const RECT& r) {
        RECT cut;
        if (IntersectRect(&cut, &r, &v)) pieces.push_back(cut);
    };
    if (lock.clip == nullptr) {
        add(m);
    } else {
        for (std::int32_t i = 0; i < lock.clip->rectCount; ++i) {
            RECT r = lock.clip->rects[i];
            OffsetRect(&r, m.left, m.top);
            add(r);
        }
    }
    return pieces;
}

// Resamples one piece; row i of the piece goes to put(i, row) after the
// resampler wrote it into `rowOut` (or into the target the put gives).
template <class Target>
bool ResamplePiece(const DrawSetup& s, const RECT& piece, const RECT& d, std::int32_t kx, std::int32_t ky,
                   const BlitLock& lock, std::int32_t outBytes, Target&& target) {
    const Bitmap* b = s.bitmap;
    SourceRect src = SourceOf(piece, d, b);
    src.x0 = std::clamp(src.x0, 0.0, double(b->width));
    src.x1 = std::clamp(src.x1, 0.0, double(b->width));
    src.y0 = std::clamp(src.y0, 0.0, double(b->height));
    src.y1 = std::clamp(src.y1, 0.0, double(b->height));
    const std::int32_t w = piece.right - piece.left, h = piece.bottom - piece.top;
    Resampler* rsmp = RsmpCreate(kx, ky);
    if (rsmp == nullptr) return false;
    const bool ready = RsmpSetupRect(rsmp, b->width, b->height, src.x0, src.y0, src.x1, src.y1, w, h, b->bits / 8,
                                     outBytes, lock.shifts, lock.widths, 0,
                                     b->bits == 8 ? &s.palette[0][0] : nullptr) == 0;
    if (ready) {
        RsmpSetOrigin(rsmp, piece.left - d.left, piece.top - d.top);
        for (std::int32_t i = 0; i < h; ++i) {
            const std::int32_t* need = nullptr;
            std::int32_t count = 0;
            RsmpNeedRows(rsmp, i, &need, &count, nullptr, nullptr);
            for (std::int32_t k = 0; k < count; ++k) RsmpPutRow(rsmp, need[k], b->rows[need[k]]);
            target(i, rsmp);
        }
        RsmpClose(rsmp);
    }
    RsmpFree(rsmp);
    return ready;
}

// Writes the pieces straight into the lock: the rectangles drawn, relative
// to m, or false when a piece could not be drawn.
bool DrawPieces(const DrawSetup& s, const BlitLock& lock, Output& out, const std::vector<RECT>& pieces,
                const RECT& m, const RECT& d, std::int32_t kx, std::int32_t ky, std::vector<RECT>* drawn) {
    std::vector<std::uint64_t> rowBuffer;
    for (const RECT& p : pieces) {
        const std::int32_t w = p.right - p.left;
        rowBuffer.assign((std::size_t(w) * 4 + 7) / 8, 0);
        BYTE* const buffer = reinterpret_cast<BYTE*>(rowBuffer.data());
        BYTE* const origin =
            lock.pointer + std::ptrdiff_t(p.top - m.top) * lock.pitch + std::ptrdiff_t(p.left - m.left) * lock.bytesPerPixel;
        const bool ok = ResamplePiece(s, p, d, kx, ky, lock, out.bytes, [&](std::int32_t i, Resampler* rsmp) {
            BYTE* row = origin + std::ptrdiff_t(i) * lock.pitch;
            if (out.converter) {
                RsmpGetRow(rsmp, buffer);
                out.converter(row, buffer, w, &out.conv, p.left - m.left, p.top - m.top + i);
            } else {
                RsmpGetRow(rsmp, row);
            }
        });
        if (!ok) return false;
        drawn->push_back(RECT{p.left - m.left, p.top - m.top, p.right - m.left, p.bottom - m.top});
    }
    return true;
}

bool SameRects(const ClipSegments* clip, const std::vector<RECT>& kept) {
    if (clip == nullptr || clip->rectCount != std::int32_t(kept.size())) return false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const RECT& a = clip->rects[i];
        const RECT& b = kept[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) return false;
    }
    return true;
}

// Shrinking onto a locked surface: the pieces are resampled into private
// buffers with the surface unlocked, then copied under a new lock when the
// window's visible rectangles did not change meanwhile.
bool ShrinkOffSurface(const DrawSetup& s, HMONITOR key, HDC dc, BlitLock& lock, Output& out, const RECT& m,
                      const RECT& v, const RECT& d, std::int32_t kx, std::int32_t ky) {
    for (int attempt = 0; attempt < kMaxRedraws; ++attempt) {
        std::vector<RECT> kept(lock.clip->rects, lock.clip->rects + lock.clip->rectCount);
        const std::vector<RECT> pieces = PiecesOf(lock, m, v);
        const std::int32_t bpp = lock.bytesPerPixel;
        BlitEnd(key, &lock);
        std::vector<std::vector<std::uint64_t>> buffers;
        std::vector<std::size_t> strides;
        for (const RECT& p : pieces) {
            const std::int32_t w = p.right - p.left, h = p.bottom - p.top;
            const std::size_t stride = (std::size_t(w) * std::size_t(bpp) + 7) & ~std::size_t{7};
            buffers.emplace_back(stride / 8 * std::size_t(h));
            strides.push_back(stride);
            BYTE* base = reinterpret_cast<BYTE*>(buffers.back().data());
            std::vector<std::uint64_t> rowBuffer((std::size_t(w) * 4 + 7) / 8);
            BYTE* const row4 = reinterpret_cast<BYTE*>(rowBuffer.data());
            BlitLock layout = lock;  // shifts and widths of the released lock
            if (!ResamplePiece(s, p, d, kx, ky, layout, out.bytes, [&](std::int32_t i, Resampler* rsmp) {
                    BYTE* row = base + std::size_t(i) * stride;
                    if (out.converter) {
                        RsmpGetRow(rsmp, row4);
                        out.converter(row, row4, w, &out.conv, p.left - m.left, p.top - m.top + i);
                    } else {
                        RsmpGetRow(rsmp, row);
                    }
                }))
                return false;
        }
        if (!BlitBegin(key, dc, &m, &lock)) return false;
        if (lock.bufferMode || lock.clip == nullptr) break;
        // Moved or covered meanwhile: again, from the new lock's rectangles.
        if (!SameRects(lock.clip, kept)) continue;
        const RowCopyFn copy = UtilPickRowCopy();
        std::vector<RECT> drawn;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const RECT& p = pieces[k];
            const std::size_t bytes = std::size_t(p.right - p.left) * std::size_t(bpp);
            const BYTE* base = reinterpret_cast<const BYTE*>(buffers[k].data());
            for (LONG y = p.top; y < p.bottom; ++y)
                copy(lock.pointer + std::ptrdiff_t(y - m.top) * lock.pitch + std::ptrdiff_t(p.left - m.left) * bpp,
                     base + std::size_t(y - p.top) * strides[k], bytes);
            drawn.push_back(RECT{p.left - m.left, p.top - m.top, p.right - m.left, p.bottom - m.top});
        }
        BlitEndRects(key, &lock, drawn.data(), std::int32_t(drawn.size()));
        return true;
    }
    // The window kept changing, or the surface is no longer offered: write
    // the rows under the lock now held.
    ConvFree(&out.conv);
    out = Output{};
    std::vector<RECT> drawn;
    const bool ok = ChooseOutput(lock, m.right - m.left, m.bottom - m.top, &out) &&
                    DrawPieces(s, lock, out, PiecesOf(lock, m, v), m, d, kx, ky, &drawn);
    if (ok) {
        BlitEndRects(key, &lock, drawn.data(), std::int32_t(drawn.size()));
    } else {
        BlitEnd(key, &lock);
    }
    return ok;
}

// The direct path of a scaled picture; false when any monitor gave up.
bool DrawDirect(const DrawSetup& s, HDC dc, HWND window, const RECT& d, const RECT& v) {
    POINT origin{0, 0};
    if (!ClientToScreen(window, &origin)) return false;
    const Bitmap* b = s.bitmap;
    const SourceRect part = SourceOf(v, d, b);
    const std::int32_t kx = KindFor(v.right - v.left, part.x1 - part.x0);
    const std::int32_t ky = KindFor(v.bottom - v.top, part.y1 - part.y0);
    const bool shrinking = d.right - d.left < b->width || d.bottom - d.top < b->height;
    const MonitorList* monitors = MonGetList();
    for (int i = 0; i < monitors->count; ++i) {
        RECT screen = v;
        OffsetRect(&screen, origin.x, origin.y);
        RECT mScreen;
        if (!IntersectRect(&mScreen, &screen, &monitors->entries[i].rect)) continue;
        RECT m = mScreen;
        OffsetRect(&m, -origin.x, -origin.y);
        const HMONITOR key = monitors->entries[i].handle;
        BlitLock lock;
        if (!BlitBegin(key, dc, &m, &lock)) return false;
        Output out;
        if (!ChooseOutput(lock, m.right - m.left, m.bottom - m.top, &out)) {
            BlitEnd(key, &lock);
            ConvFree(&out.conv);
            return false;
        }
        bool ok;
        if (shrinking && !lock.bufferMode && lock.clip != nullptr) {
            ok = ShrinkOffSurface(s, key, dc, lock, out, m, v, d, kx, ky);
        } else {
            std::vector<RECT> drawn;
            ok = DrawPieces(s, lock, out, PiecesOf(lock, m, v), m, d, kx, ky, &drawn);
            if (ok) {
                BlitEndRects(key, &lock, drawn.data(), std::int32_t(drawn.size()));
            } else {
                BlitEnd(key, &lock);
            }
        }
        ConvFree(&out.conv);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

void BitDraw(const Bitmap* bitmap, HDC dc, const RECT* dest) {
    if (bitmap == nullptr || dest == nullptr || bitmap->rows == nullptr || bitmap->width <= 0 || bitmap->height <= 0 ||
        (bitmap->bits != 8 && bitmap->bits != 24))
        return;
    const RECT& d = *dest;
    const std::int32_t dw = d.right - d.left, dh = d.bottom - d.top;
    if (dw <= 0 || dh <= 0) return;
    if (dw < bitmap->width || dh < bitmap->height) SetStretchBltMode(dc, COLORONCOLOR);
    DrawSetup s;
    Describe(bitmap, &s);
    const std::int32_t previous = BlitEnable(1);
    const HWND window = WindowFromDC(dc);
    RECT client{};
    RECT v{};
    if (window == 0 || !GetClientRect(window, &client)) {
        DrawThroughGdi(s, dc, d);
    } else if (!IntersectRect(&v, &d, &client)) {
        // Nothing of the destination is in the client area.
    } else if (dw == bitmap->width && dh == bitmap->height) {
        const bool whole = v.right - v.left == bitmap->width && v.bottom - v.top == bitmap->height;
        if (whole) BlitBeginBands(dc, &s.info, bitmap->width, bitmap->height, dw, dh, &s.palette[0][0]);
        DrawThroughGdi(s, dc, d);
        if (whole) BlitEndBands();
    } else if (!DrawDirect(s, dc, window, d, v)) {
        DrawThroughGdi(s, dc, d);
    }
    BlitEnable(previous);
}
