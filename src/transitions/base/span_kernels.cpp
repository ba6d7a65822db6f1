#include "transitions/base/span_kernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/low/cpu_caps.h"
#include "display/devices/window_surface.h"

namespace {

// One listed element while compiling.
struct CompileRecord {
    std::int32_t state;
    DWORD colour;
    std::int32_t alpha;
    const WORD* rowCounts;
    const SpanEntry* cursor;
};

std::size_t ItemBytes(std::int32_t state) { return state == SpanStateNew ? 6 : state == SpanStateMix ? 10 : 2; }

void Put16(BYTE* p, std::size_t& at, WORD v) {
    std::memcpy(p + at, &v, 2);
    at += 2;
}
void Put32(BYTE* p, std::size_t& at, DWORD v) {
    std::memcpy(p + at, &v, 4);
    at += 4;
}
bool SameGroup(const CompileRecord& a, const CompileRecord& b) {
    return a.state == b.state && (a.state != SpanStateMix || a.alpha == b.alpha);
}

// Bytes row y needs: its header, every group header and every item.
std::size_t RowBytes(const std::vector<CompileRecord>& records, std::int32_t groups, std::int32_t y) {
    std::size_t bytes = 4 + static_cast<std::size_t>(groups) * 12;
    for (const CompileRecord& r : records) bytes += r.rowCounts[y] * ItemBytes(r.state);
    return bytes;
}

// The compile kernels' prefetch of the entries still to copy: none, the AMD
// form (into every cache level) or the SSE form. A prefetch never faults; the
// address stays a number, so no pointer past the entries is formed.
enum class Fetch { None, Amd, Sse };

template <Fetch F>
void PrefetchEntries(const SpanEntry* cursor) {
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(cursor) + 256;
    if constexpr (F == Fetch::Amd) __builtin_prefetch(reinterpret_cast<const void*>(ahead), 0, 3);
    if constexpr (F == Fetch::Sse) __builtin_prefetch(reinterpret_cast<const void*>(ahead), 0, 2);
}

template <Fetch F>
BYTE* CompileStream(std::vector<CompileRecord>& records, std::int32_t rows, std::int32_t groups,
                    BufferPool* pool) {
    auto* buffer = static_cast<BYTE*>(BufPoolReserve(pool, 3, kSpanStreamStart));
    if (!buffer) return nullptr;
    std::size_t at = 0;
    Put32(buffer, at, 0);
    Put32(buffer, at, static_cast<DWORD>(rows));
    for (std::int32_t y = 0; y < rows; ++y) {
        // Room for the whole row before it starts, so no item checks for space.
        const std::size_t need = at + RowBytes(records, groups, y);
        if (need > BufPoolSize(pool, 3)) {
            buffer = static_cast<BYTE*>(BufPoolGrow(pool, 3, need + 100000));
            if (!buffer) return nullptr;
        }
        Put16(buffer, at, static_cast<WORD>(groups));
        Put16(buffer, at, static_cast<WORD>(y));
        for (std::size_t first = 0; first < records.size();) {
            const CompileRecord& head = records[first];
            const std::size_t countAt = at;
            Put32(buffer, at, 0);
            Put32(buffer, at, static_cast<DWORD>(head.state));
            if (head.state == SpanStateMix) Put32(buffer, at, static_cast<DWORD>(head.alpha));
            if (head.state == SpanStateColour) Put32(buffer, at, head.colour);
            DWORD items = 0;
            std::size_t next = first;
            for (; next < records.size() && SameGroup(head, records[next]); ++next) {
                CompileRecord& r = records[next];
                if (r.rowCounts[y]) PrefetchEntries<F>(r.cursor);
                for (WORD k = 0; k < r.rowCounts[y]; ++k, ++r.cursor) {
                    Put16(buffer, at, r.cursor->x);
                    if (head.state != SpanStateColour) Put32(buffer, at, r.cursor->newPixel);
                    if (head.state == SpanStateMix) Put32(buffer, at, r.cursor->oldPixel);
                }
                items += r.rowCounts[y];
            }
            std::memcpy(buffer + countAt, &items, 4);
            first = next;
        }
    }
    return buffer;
}

// The compile kernel and its two prefetching forms, which write the same stream.
BYTE* KrnSpanCompile(std::vector<CompileRecord>& records, std::int32_t rows, std::int32_t groups, BufferPool* pool) {
    return CompileStream<Fetch::None>(records, rows, groups, pool);
}
BYTE* KrnSpanCompileAmd(std::vector<CompileRecord>& records, std::int32_t rows, std::int32_t groups,
                        BufferPool* pool) {
    return CompileStream<Fetch::Amd>(records, rows, groups, pool);
}
BYTE* KrnSpanCompileSse(std::vector<CompileRecord>& records, std::int32_t rows, std::int32_t groups,
                        BufferPool* pool) {
    return CompileStream<Fetch::Sse>(records, rows, groups, pool);
}

}  // namespace

const BYTE* SpanCompile(StepRunList* const* list, std::int32_t count, BufferPool* pool) {
    if (count <= 0) {
        auto* buffer = static_cast<BYTE*>(BufPoolReserve(pool, 3, kSpanStreamStart));
        if (!buffer) return nullptr;
        std::size_t at = 0;
        Put32(buffer, at, 0);
        Put32(buffer, at, 0);
        return buffer;
    }
    std::vector<const StepRunList*> sorted(list, list + count);
    std::sort(sorted.begin(), sorted.end(), [](const StepRunList* a, const StepRunList* b) {
        if (a->state != b->state) return a->state < b->state;
        return a->state == SpanStateMix && a->alpha < b->alpha;
    });
    std::vector<CompileRecord> records;
    records.reserve(sorted.size());
    std::int32_t groups = 0;
    for (const StepRunList* e : sorted) {
        CompileRecord r{e->state, e->colour, e->alpha, e->rowCounts, e->entries};
        if (records.empty() || !SameGroup(records.back(), r)) ++groups;
        records.push_back(r);
    }
    CpuCaps caps;
    CpuGetCaps(&caps);
    const auto kernel = caps.amd3dNow ? &KrnSpanCompileAmd : caps.intelSse ? &KrnSpanCompileSse : &KrnSpanCompile;
    return kernel(records, sorted.front()->rows, groups, pool);
}

namespace {

// A 16-bit channel reduced the wide renderers' way: the multiply by
// 2^(width + 8) keeping the high 16 bits, which gives 0 for widths 0 and 8.
DWORD ReduceWide(DWORD byte, std::int32_t width) {
    return width >= 1 && width <= 7 ? byte >> (8 - width) : 0;
}

DWORD MixWide(DWORD n, DWORD o, DWORD a) {
    DWORD out = 0;
    for (int s = 0; s < 32; s += 8) {
        const DWORD nb = (n >> s) & 0xFF, ob = (o >> s) & 0xFF;
        out |= (((nb * a + ob * (256 - a)) >> 8) & 0xFF) << s;
    }
    return out;
}

DWORD MixPlain(DWORD n, DWORD o, DWORD a, const SpanBlendTables* t) {
    const DWORD l = std::min<DWORD>(a >> 4, 16);
    DWORD out = 0;
    for (int s = 0; s < 32; s += 8) {
        out |= DWORD(t->t8[l][(n >> s) & 0xFF] + t->t8[16 - l][(o >> s) & 0xFF]) << s;
    }
    return out;
}

DWORD PackPlain(DWORD p, const SpanBlendTables* t) {
    return t->t16[16][0][p & 63] + t->t16[16][1][(p >> 8) & 63] + t->t16[16][2][(p >> 16) & 63];
}

DWORD MixPackPlain(DWORD n, DWORD o, DWORD a, const SpanBlendTables* t) {
    const DWORD l = std::min<DWORD>(a >> 4, 16);
    DWORD out = 0;
    for (int c = 0; c < 3; ++c) {
        out += t->t16[l][c][(n >> (8 * c)) & 63] + t->t16[16 - l][c][(o >> (8 * c)) & 63];
    }
    return out;
}

struct Target {
    PixelRef pointer;
    LONG pitch;
    std::int32_t bitsPerPixel;
};

// Writes a pixel value at x of the row at `row` bytes from the target's
// first pixel: 4 bytes, bytes 0 to 2, or a packed 16-bit pixel.
template <int Bytes>
void Put(const Target& t, std::ptrdiff_t row, std::int32_t x, DWORD value) {
    BYTE* p = t.pointer.At(row + static_cast<std::ptrdiff_t>(x) * Bytes);
    if constexpr (Bytes == 4) {
        std::memcpy(p, &value, 4);
    } else if constexpr (Bytes == 3) {
        p[0] = static_cast<BYTE>(value);
        p[1] = static_cast<BYTE>(value >> 8);
        p[2] = static_cast<BYTE>(value >> 16);
    } else {
        const WORD w = static_cast<WORD>(value);
        std::memcpy(p, &w, 2);
    }
}

// Whether item x of a row with clip entry `entry` is drawn.
bool Visible(const ClipSegments* clip, std::int32_t entry, std::int32_t x) {
    if (entry == kClipRowVisible) return true;
    if (entry == kClipRowHidden) return false;
    const std::int32_t* spans = ClipRowSpans(clip, entry);
    for (std::int32_t i = 0; i < spans[0]; ++i) {
        if (x >= spans[1 + 2 * i] && x < spans[2 + 2 * i]) return true;
    }
    return false;
}

// The value a pixel of state 0 or 2 gets (the new pixel or the colour), and
// one of state 1 (the mix), in the kernel family and depth.
template <bool Wide, int Bytes>
DWORD Whole(DWORD n, const std::int32_t* shifts, const std::int32_t* widths, const SpanBlendTables* tables) {
    if constexpr (Bytes != 2) return n;
    else if constexpr (Wide) return SpanPackWide(n, shifts, widths);
    else return PackPlain(n, tables);
}

template <bool Wide, int Bytes>
DWORD Mixed(DWORD n, DWORD o, DWORD a, const std::int32_t* shifts, const std::int32_t* widths,
            const SpanBlendTables* tables) {
    if constexpr (Wide) return Whole<true, Bytes>(MixWide(n, o, a), shifts, widths, tables);
    else if constexpr (Bytes == 2) return MixPackPlain(n, o, a, tables);
    else return MixPlain(n, o, a, tables);
}

// One pass over the stream: per group one loop of its state, so that an
// item costs its reads, its mix and its store.
template <bool Wide, bool Clip, int Bytes>
void RenderRows(const BYTE* p, const ClipSegments* clip, const Target& target, const std::int32_t shifts[3],
                const std::int32_t widths[3], const SpanBlendTables* tables) {
    SpanRead32(p);
    const DWORD rows = SpanRead32(p);
    for (DWORD r = 0; r < rows; ++r) {
        const WORD groups = SpanRead16(p);
        const std::int32_t y = SpanRead16(p);
        const std::int32_t entry = Clip ? clip->rows[y] : kClipRowVisible;
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * target.pitch;
        auto draw = [&](std::int32_t x, DWORD value) {
            if (!Clip || Visible(clip, entry, x)) Put<Bytes>(target, row, x, value);
        };
        for (WORD g = 0; g < groups; ++g) {
            const DWORD items = SpanRead32(p);
            const DWORD state = SpanRead32(p);
            const DWORD extra = state == SpanStateNew ? 0 : SpanRead32(p);
            if (state == SpanStateMix) {
                for (DWORD i = 0; i < items; ++i) {
                    const std::int32_t x = SpanRead16(p);
                    const DWORD n = SpanRead32(p), o = SpanRead32(p);
                    draw(x, Mixed<Wide, Bytes>(n, o, extra, shifts, widths, tables));
                }
            } else if (state == SpanStateColour) {
                const DWORD value = Whole<Wide, Bytes>(extra, shifts, widths, tables);
                for (DWORD i = 0; i < items; ++i) draw(SpanRead16(p), value);
            } else {
                for (DWORD i = 0; i < items; ++i) {
                    const std::int32_t x = SpanRead16(p);
                    draw(x, Whole<Wide, Bytes>(SpanRead32(p), shifts, widths, tables));
                }
            }
        }
    }
}

template <bool Wide, bool Clip>
void RenderStream(const BYTE* stream, const ClipSegments* clip, const Target& target, const std::int32_t shifts[3],
                  const std::int32_t widths[3], const SpanBlendTables* tables) {
    switch (target.bitsPerPixel) {
        case 32: RenderRows<Wide, Clip, 4>(stream, clip, target, shifts, widths, tables); break;
        case 24: RenderRows<Wide, Clip, 3>(stream, clip, target, shifts, widths, tables); break;
        case 16: RenderRows<Wide, Clip, 2>(stream, clip, target, shifts, widths, tables); break;
        default: break;  // other depths draw nothing
    }
}

void KrnSpanRender(const BYTE* s, const Target& t, const std::int32_t* sh, const std::int32_t* w,
                   const SpanBlendTables* tb) {
    RenderStream<false, false>(s, nullptr, t, sh, w, tb);
}
void KrnSpanRenderClip(const BYTE* s, const ClipSegments* c, const Target& t, const std::int32_t* sh,
                       const std::int32_t* w, const SpanBlendTables* tb) {
    RenderStream<false, true>(s, c, t, sh, w, tb);
}
void KrnSpanRenderMmx(const BYTE* s, const Target& t, const std::int32_t* sh, const std::int32_t* w) {
    RenderStream<true, false>(s, nullptr, t, sh, w, nullptr);
}
void KrnSpanRenderMmxClip(const BYTE* s, const ClipSegments* c, const Target& t, const std::int32_t* sh,
                          const std::int32_t* w) {
    RenderStream<true, true>(s, c, t, sh, w, nullptr);
}

}  // namespace

DWORD SpanPackWide(DWORD pixel, const std::int32_t shifts[3], const std::int32_t widths[3]) {
    DWORD out = 0;
    for (int c = 0; c < 3; ++c) out += ReduceWide((pixel >> (8 * c)) & 0xFF, widths[c]) << shifts[c];
    return out;
}

void SpanRender(const BYTE* stream, const ClipSegments* clip, PixelRef pointer, LONG pitch, std::int32_t mmx,
                std::int32_t bitsPerPixel, const std::int32_t shifts[3], const std::int32_t widths[3],
                const SpanBlendTables* tables) {
    if (!stream) return;
    const Target target{pointer, pitch, bitsPerPixel};
    const bool clipped = clip && !clip->allVisible;
    if (mmx) {
        if (clipped) KrnSpanRenderMmxClip(stream, clip, target, shifts, widths);
        else KrnSpanRenderMmx(stream, target, shifts, widths);
    } else {
        if (clipped) KrnSpanRenderClip(stream, clip, target, shifts, widths, tables);
        else KrnSpanRender(stream, target, shifts, widths, tables);
    }
}

void SpanCopyFrame(const DWORD* pixels, std::int32_t sourcePitch, std::int32_t width, std::int32_t height,
                   const ClipSegments* clip, PixelRef target, LONG targetPitch, std::int32_t bitsPerPixel,
                   const std::int32_t*, const std::int32_t*, const DWORD* table) {
    const Target t{target, targetPitch, bitsPerPixel};
    const bool clipped = clip && !clip->allVisible;
    // A 32-bit span is the frame's words as they stand; 24 bits take bytes
    // 0 to 2, 16 bits the packed channels.
    auto copySpan = [&](std::int32_t y, const DWORD* row, std::int32_t first, std::int32_t end) {
        first = std::max(first, 0);
        end = std::min(end, width);
        if (first >= end) return;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * targetPitch;
        switch (bitsPerPixel) {
            case 32:
                std::memcpy(t.pointer.At(at + static_cast<std::ptrdiff_t>(first) * 4), row + first,
                            static_cast<std::size_t>(end - first) * 4);
                break;
            case 24:
                for (std::int32_t x = first; x < end; ++x) Put<3>(t, at, x, row[x]);
                break;
            case 16:
                for (std::int32_t x = first; x < end; ++x) {
                    const DWORD v = row[x];
                    Put<2>(t, at, x, table[v & 0xFF] + table[256 + ((v >> 8) & 0xFF)] + table[512 + ((v >> 16) & 0xFF)]);
                }
                break;
            default: break;
        }
    };
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(pixels) +
                                                         static_cast<std::ptrdiff_t>(y) * sourcePitch);
        const std::int32_t entry = clipped ? clip->rows[y] : kClipRowVisible;
        if (entry == kClipRowHidden) continue;
        if (entry == kClipRowVisible) {
            copySpan(y, row, 0, width);
            continue;
        }
        const std::int32_t* spans = ClipRowSpans(clip, entry);
        for (std::int32_t i = 0; i < spans[0]; ++i) copySpan(y, row, spans[1 + 2 * i], spans[2 + 2 * i]);
    }
}
