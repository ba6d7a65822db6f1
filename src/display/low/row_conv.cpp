// Row converters into the screen layouts and the tables behind them.
#include "display/low/row_conv.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/low/conv_kernels.h"
#include "display/low/cpu_caps.h"
#include "host/kernel/heap.h"

namespace {

// The 2x2 dither matrix by channel (blue, green, red) and position.
constexpr int kDither[3][4] = {{3, 1, 0, 2}, {0, 3, 2, 1}, {3, 0, 1, 2}};

bool ValidChannel(std::int32_t shift, std::int32_t width) {
    return width >= 4 && width <= 6 && shift >= 0 && shift <= 16 - width;
}

// The channel's field for value v at dither position p.
DWORD Field(int channel, int p, std::int32_t shift, std::int32_t width, int v) {
    const int add = kDither[channel][p] << (6 - width);
    const int q = std::min((v + add) >> (8 - width), (1 << width) - 1);
    return DWORD(q) << shift;
}

int DitherPos(std::int32_t x, std::int32_t y) { return 2 * (y & 1) + (x & 1); }

void Store16(BYTE* d, DWORD v) {
    d[0] = BYTE(v);
    d[1] = BYTE(v >> 8);
}

// Output byte k of a pixel is source byte Order[k], or 0 where Order[k] < 0.
template <int SrcBytes, int DstBytes, int O0, int O1, int O2, int O3>
void ConvPlain(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState*, std::int32_t,
               std::int32_t) {
    constexpr int order[4] = {O0, O1, O2, O3};
    for (std::int32_t i = 0; i < count; ++i, src += SrcBytes, dest += DstBytes) {
        for (int k = 0; k < DstBytes; ++k) dest[k] = order[k] < 0 ? 0 : src[order[k]];
    }
}

void ConvCopy24(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState*, std::int32_t,
                std::int32_t) {
    if (count > 0) std::memcpy(dest, src, std::size_t(count) * 3);
}

template <int SrcBytes>
void ConvTo16(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* s, std::int32_t x,
              std::int32_t y) {
    // Every second pixel has the other column parity.
    const int p = DitherPos(x, y);
    for (std::int32_t i = 0; i < count; ++i, src += SrcBytes, dest += 2) {
        const auto& t = s->chanTable[p ^ (i & 1)];
        Store16(dest, t[0][src[0]] + t[1][src[1]] + t[2][src[2]]);
    }
}

template <int DstBytes>
void ConvIndexPixel(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* s,
                    std::int32_t, std::int32_t) {
    for (std::int32_t i = 0; i < count; ++i, dest += DstBytes) {
        const DWORD v = s->palPixel[src[i]];
        for (int k = 0; k < DstBytes; ++k) dest[k] = BYTE(v >> (8 * k));
    }
}

void ConvIndexTo16(BYTE* dest, const BYTE* src, std::int32_t count, const ConvState* s,
                   std::int32_t x, std::int32_t y) {
    const int p = DitherPos(x, y);
    for (std::int32_t i = 0; i < count; ++i, dest += 2) {
        Store16(dest, s->palIndexTable[p ^ (i & 1)][src[i]]);
    }
}

// The portable routine of a cell and its SIMD members.
struct ConvFamily {
    RowConverter portable, amd, sse, mmx;
};

// The member for this processor: portable without MMX, else 3DNow, SSE or MMX.
RowConverter ConvPick(const ConvFamily& f, const CpuCaps& caps) {
    if (!caps.mmx) return f.portable;
    if (caps.amd3dNow) return f.amd;
    if (caps.intelSse) return f.sse;
    return f.mmx;
}

constexpr ConvFamily kCopy24 = {ConvCopy24, KrnCopyBytesAmd, KrnCopyBytesSse, KrnCopyBytesMmx};
constexpr ConvFamily k24To32 = {ConvPlain<3, 4, 0, 1, 2, -1>, KrnConv24To32Amd, KrnConv24To32Sse, KrnConv24To32Mmx};
constexpr ConvFamily k24To16 = {ConvTo16<3>, KrnConv24To16Amd, KrnConv24To16Sse, KrnConv24To16Mmx};
constexpr ConvFamily k32To16 = {ConvTo16<4>, KrnConv32To16Mmx, KrnConv32To16Mmx, KrnConv32To16Mmx};
constexpr ConvFamily kIndexTo24 = {ConvIndexPixel<3>, KrnConv8To24Amd, KrnConv8To24Sse, KrnConv8To24Mmx};
constexpr ConvFamily kIndexTo32 = {ConvIndexPixel<4>, KrnConv8To32Amd, KrnConv8To32Sse, KrnConv8To32Mmx};
constexpr ConvFamily kIndexTo16 = {ConvIndexTo16, KrnConv8To16Amd, KrnConv8To16Sse, KrnConv8To16Mmx};

// The converter of a format and source kind (kinds 7 and 8 alike); null when
// the pair is not supported.
RowConverter Lookup(std::int32_t format, int kind, const CpuCaps& caps) {
    const bool index = kind == kConvSrcBits || kind == kConvSrcIndex;
    if (index) {
        switch (format) {
        case PixBgr24:
        case PixRgb24: return ConvPick(kIndexTo24, caps);
        case PixBgrx32:
        case PixRgbx32:
        case PixXbgr32:
        case PixXrgb32: return ConvPick(kIndexTo32, caps);
        case Pix16: return ConvPick(kIndexTo16, caps);
        default: return nullptr;
        }
    }
    if (kind == kConvSrc24) {
        switch (format) {
        case PixBgr24: return ConvPick(kCopy24, caps);
        case PixRgb24: return ConvPlain<3, 3, 2, 1, 0, -1>;
        case PixBgrx32: return ConvPick(k24To32, caps);
        case PixRgbx32: return ConvPlain<3, 4, 2, 1, 0, -1>;
        case PixXbgr32: return ConvPlain<3, 4, -1, 0, 1, 2>;
        case PixXrgb32: return ConvPlain<3, 4, -1, 2, 1, 0>;
        case Pix16: return ConvPick(k24To16, caps);
        default: return nullptr;
        }
    }
    if (kind == kConvSrc32) {
        switch (format) {
        case PixRgb24: return ConvPlain<4, 3, 2, 1, 0, -1>;
        case PixRgbx32: return ConvPlain<4, 4, 2, 1, 0, -1>;
        case PixXbgr32: return ConvPlain<4, 4, -1, 0, 1, 2>;
        case PixXrgb32: return ConvPlain<4, 4, -1, 2, 1, 0>;
        case Pix16: return ConvPick(k32To16, caps);  // one member for every MMX processor
        default: return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

int ConvValid16Layout(const std::int32_t shifts[3], const std::int32_t widths[3]) {
    for (int c = 0; c < 3; ++c) {
        if (!ValidChannel(shifts[c], widths[c])) return 0;
    }
    return 1;
}

void ConvClear(ConvState* state) {
    if (state) state->bitRow = nullptr;
}

void ConvFree(ConvState* state) {
    if (state == nullptr) return;
    host::HeapRelease(state->bitRow);
    state->bitRow = nullptr;
}

void ConvBuild16Tables(ConvState* state, const std::int32_t shifts[3], const std::int32_t widths[3]) {
    for (int c = 0; c < 3; ++c) {
        const std::int32_t s = shifts[c], w = widths[c];
        const bool valid = ValidChannel(s, w);
        state->quantMul[c] = valid ? std::uint16_t(256 << w) : 0;
        state->shiftMul[c] = valid ? std::uint16_t(1u << s) : 0;
        for (int p = 0; p < 4; ++p) {
            state->ditherAdd[p][c] = valid ? BYTE(kDither[c][p] << (6 - w)) : 0;
            for (int v = 0; v < 256; ++v) state->chanTable[p][c][v] = valid ? Field(c, p, s, w, v) : 0;
        }
    }
    for (int p = 0; p < 4; ++p) state->ditherAdd[p][3] = 0;
}

void ConvBuildPal16Tables(ConvState* state, const std::int32_t shifts[3], const std::int32_t widths[3],
                          const BYTE* palette) {
    std::memset(state->palIndexTable, 0, sizeof state->palIndexTable);
    for (int c = 0; c < 3; ++c) {
        if (!ValidChannel(shifts[c], widths[c])) continue;
        for (int p = 0; p < 4; ++p) {
            for (int j = 0; j < 256; ++j) {
                state->palIndexTable[p][j] += Field(c, p, shifts[c], widths[c], palette[4 * j + c]);
            }
        }
    }
}

void ConvBuildPalTable(ConvState* state, const BYTE* palette, std::int32_t format) {
    if (format < PixBgr24 || format > PixXrgb32) return;
    for (int j = 0; j < 256; ++j) {
        const DWORD b = palette[4 * j], g = palette[4 * j + 1], r = palette[4 * j + 2];
        DWORD v = 0;
        switch (format) {
        case PixBgr24:
        case PixBgrx32: v = b | g << 8 | r << 16; break;
        case PixRgb24:
        case PixRgbx32: v = r | g << 8 | b << 16; break;
        case PixXbgr32: v = b << 8 | g << 16 | r << 24; break;
        default: v = r << 8 | g << 16 | b << 24; break;
        }
        state->palPixel[j] = v;
    }
}

RowConverter ConvChoose(std::int32_t format, const std::int32_t shifts[3], const std::int32_t widths[3],
                        int sourceKind, const BYTE* palette, ConvState* state, std::int32_t,
                        std::int32_t, std::int32_t sourceWidth, std::int32_t) {
    if (state == nullptr) return nullptr;
    CpuCaps caps;
    CpuGetCaps(&caps);
    const RowConverter conv = Lookup(format, sourceKind, caps);
    if (conv == nullptr) return nullptr;
    const bool index = sourceKind == kConvSrcBits || sourceKind == kConvSrcIndex;
    if (index && palette == nullptr) return nullptr;
    if (format == Pix16 && (shifts == nullptr || widths == nullptr || !ConvValid16Layout(shifts, widths))) {
        return nullptr;
    }

    if (sourceKind == kConvSrcBits) {
        // A previous buffer goes first; a 1-bit row is never converted without one.
        ConvFree(state);
        state->bitSource = 1;
        if (sourceWidth < 0) return nullptr;
        state->bitRow = static_cast<BYTE*>(host::HeapAllocate(std::size_t(sourceWidth) + 1));
        if (state->bitRow == nullptr) return nullptr;
    } else {
        state->bitSource = 0;
    }

    if (format == Pix16) {
        ConvBuild16Tables(state, shifts, widths);
        if (index) ConvBuildPal16Tables(state, shifts, widths, palette);
    } else if (index) {
        ConvBuildPalTable(state, palette, format);
    }
    return conv;
}

void ConvExpandBits(BYTE* dest, const BYTE* src, std::int32_t count) {
    // Four bytes per 4-bit value, most significant bit first.
    static const auto kNibbles = [] {
        struct Table { BYTE b[16][4]; } t{};
        for (int v = 0; v < 16; ++v) {
            for (int k = 0; k < 4; ++k) t.b[v][k] = BYTE((v >> (3 - k)) & 1);
        }
        return t;
    }();
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8, ++src, dest += 8) {
        std::memcpy(dest, kNibbles.b[*src >> 4], 4);
        std::memcpy(dest + 4, kNibbles.b[*src & 15], 4);
    }
    for (int k = 0; i < count; ++i, ++k) *dest++ = BYTE((*src >> (7 - k)) & 1);
}

void ConvBgr24To565(WORD* dest, const BYTE* src, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, src += 3) {
        dest[i] = WORD((src[2] >> 3) << 11 | (src[1] >> 2) << 5 | src[0] >> 3);
    }
}
