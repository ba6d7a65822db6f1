#include "transitions/command/roll_kernels.h"

#include <algorithm>
#include <cstring>

namespace {

// The wide kernels' prefetch: none, the 3DNow form (into every cache level)
// or the SSE form (non-temporal). A prefetch never faults, so it may name
// memory past the buffer; the address stays a number so that no pointer
// outside the buffer is formed.
enum class Fetch { None, Amd, Sse };

template <Fetch F>
void Prefetch(std::uintptr_t address) {
    if constexpr (F == Fetch::Amd) __builtin_prefetch(reinterpret_cast<const void*>(address), 0, 3);
    if constexpr (F == Fetch::Sse) __builtin_prefetch(reinterpret_cast<const void*>(address), 0, 0);
}

int BytesPerPixel(std::int32_t bitsPerPixel) {
    return bitsPerPixel == 32 ? 4 : bitsPerPixel == 24 ? 3 : bitsPerPixel == 16 ? 2 : 0;
}

DWORD LoadPixel(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

// Every byte of the pixel mixed with the colour's byte: s / 256 of the pixel,
// the rest of the colour. Shades lie in 0 to 256, where no sum leaves 16
// bits, so bytes 0 and 2, and 1 and 3, are mixed two at a time.
inline DWORD Darken(DWORD pixel, std::int32_t shade, DWORD colour) {
    const DWORD s = DWORD(std::clamp(shade, 0, 256)), r = 256 - s;
    const DWORD even = ((pixel & 0x00FF00FFu) * s + (colour & 0x00FF00FFu) * r) >> 8;
    const DWORD odd = ((pixel >> 8) & 0x00FF00FFu) * s + ((colour >> 8) & 0x00FF00FFu) * r;
    return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

// Writes result pixels at 32, 24 or 16 bits. The wide form reduces each
// 8-bit channel to its width by a multiply-high with 0x100 << width (widths
// 1 to 7; other widths give 0) and places it with a multiply by 1 << shift
// (shifts 0 to 15; others give 0), all in 16-bit lanes. The plain form takes
// channels the frame already holds reduced through the full-level packing
// tables; a channel is at most 6 bits wide, so an index keeps 6 bits.
template <bool Wide>
class PixelOut {
public:
    explicit PixelOut(const RollKernelParams& k) : bits_(k.bitsPerPixel), tables_(k.tables) {
        for (int c = 0; c < 3; ++c) {
            const std::int32_t w = k.bitCounts[c], s = k.shifts[c];
            reduce_[c] = w >= 1 && w <= 7 ? 0x100u << w : 0u;
            place_[c] = s >= 0 && s <= 15 ? 1u << s : 0u;
        }
        bytes_ = BytesPerPixel(bits_);
        if (!Wide && bits_ == 16 && !tables_) bytes_ = 0;
    }
    int Bytes() const { return bytes_; }
    void Put(BYTE* p, DWORD v) const {
        if (bytes_ == 4) {
            std::memcpy(p, &v, 4);
        } else if (bytes_ == 3) {
            p[0] = BYTE(v);
            p[1] = BYTE(v >> 8);
            p[2] = BYTE(v >> 16);
        } else {
            const WORD w = Pack16(v);
            std::memcpy(p, &w, 2);
        }
    }

private:
    WORD Pack16(DWORD v) const {
        DWORD sum = 0;
        for (int c = 0; c < 3; ++c) {
            const DWORD channel = (v >> (8 * c)) & 0xFF;
            if constexpr (Wide) {
                const DWORD reduced = (channel * reduce_[c]) >> 16;
                sum += (reduced * place_[c]) & 0xFFFF;
            } else {
                sum += tables_->t16[kBlendLevels - 1][c][channel & 63];
            }
        }
        return static_cast<WORD>(sum);
    }

    std::int32_t bits_;
    const SpanBlendTables* tables_;
    DWORD reduce_[3];
    DWORD place_[3];
    int bytes_;
};

// Prefetches of the row kernels: one per 32 source bytes.
constexpr std::int32_t kRowFetchAhead = 512;

template <Fetch F, bool Wide>
void RollRow(BYTE* target, const BYTE* source, const RollKernelParams* k) {
    const PixelOut<Wide> out(*k);
    const int bytes = out.Bytes();
    if (k->count <= 0 || !bytes) return;
    // A 32-bit row at full brightness (or unshaded) is the source row itself.
    if (bytes == 4 && (!Wide || k->shade >= 256)) {
        std::memcpy(target, source, std::size_t(k->count) * 4);
        return;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(source);
    for (std::int32_t i = 0; i < k->count; ++i) {
        if ((i & 7) == 0) Prefetch<F>(base + 4u * static_cast<std::uintptr_t>(i) + kRowFetchAhead);
        DWORD v = LoadPixel(source + 4 * static_cast<std::ptrdiff_t>(i));
        if constexpr (Wide) v = Darken(v, k->shade, k->colour);
        out.Put(target + bytes * static_cast<std::ptrdiff_t>(i), v);
    }
}

template <Fetch F, bool Wide>
void RollGather(BYTE* target, const BYTE* source, const RollKernelParams* k) {
    const PixelOut<Wide> out(*k);
    const int bytes = out.Bytes();
    if (k->count <= 0 || !bytes) return;
    BYTE* at = target + bytes * static_cast<std::ptrdiff_t>(k->firstColumn);
    const auto base = reinterpret_cast<std::uintptr_t>(source);
    // One prefetch of the next row per cache line the gather moves into,
    // not one per pixel: neighbouring pixels mostly share their line.
    std::intptr_t fetchedLine = -1;
    for (std::int32_t i = 0; i < k->count; ++i) {
        const std::int32_t offset = Wide ? k->pairs[i].offset : k->offsets[i];
        if constexpr (F != Fetch::None) {
            const std::intptr_t line = (static_cast<std::intptr_t>(offset) + k->sourcePitch) >> 6;
            if (line != fetchedLine) {
                Prefetch<F>(base + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(offset) + k->sourcePitch));
                fetchedLine = line;
            }
        }
        DWORD v = LoadPixel(source + offset);
        if constexpr (Wide) v = Darken(v, static_cast<std::int32_t>(k->pairs[i].shadePair & 0xFFFF), k->colour);
        out.Put(at + bytes * static_cast<std::ptrdiff_t>(i), v);
    }
}

}  // namespace

void KrnRollRowMmx(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollRow<Fetch::None, true>(target, source, params);
}
void KrnRollRowAmd(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollRow<Fetch::Amd, true>(target, source, params);
}
void KrnRollRowSse(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollRow<Fetch::Sse, true>(target, source, params);
}
void KrnRollRow(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollRow<Fetch::None, false>(target, source, params);
}

void KrnRollGatherMmx(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollGather<Fetch::None, true>(target, source, params);
}
void KrnRollGatherAmd(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollGather<Fetch::Amd, true>(target, source, params);
}
void KrnRollGatherSse(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollGather<Fetch::Sse, true>(target, source, params);
}
void KrnRollGather(BYTE* target, const BYTE* source, const RollKernelParams* params) {
    RollGather<Fetch::None, false>(target, source, params);
}

RollKernelFn KrnPickRollRow(std::uint32_t mmx, std::uint32_t amd3dNow, std::uint32_t intelSse) {
    if (!mmx) return KrnRollRow;
    return amd3dNow ? KrnRollRowAmd : intelSse ? KrnRollRowSse : KrnRollRowMmx;
}

RollKernelFn KrnPickRollGather(std::uint32_t mmx, std::uint32_t amd3dNow, std::uint32_t intelSse) {
    if (!mmx) return KrnRollGather;
    return amd3dNow ? KrnRollGatherAmd : intelSse ? KrnRollGatherSse : KrnRollGatherMmx;
}

DWORD KrnAverage16(const BYTE* record) {
    DWORD sums[4] = {};
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 4; ++b) sums[b] += record[8 + 4 * i + b];
    return (sums[0] >> 4) | (sums[1] >> 4) << 8 | (sums[2] >> 4) << 16 | (sums[3] >> 4) << 24;
}

void KrnListPush(void** array, std::int32_t count, void** head, std::int32_t* number) {
    const auto base = reinterpret_cast<std::uintptr_t>(array);
    for (std::int32_t i = 0; i < count; ++i) {
        Prefetch<Fetch::Amd>(base + sizeof(void*) * std::uintptr_t(i) + 128);
        void* item = array[i];
        if (!item) continue;
        std::memcpy(item, head, sizeof(void*));
        *head = item;
        *number += 1;
        array[i] = nullptr;
    }
}
