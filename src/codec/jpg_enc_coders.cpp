#include "codec/jpg_enc_coders.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>

#include "codec/jpg_enc_bits.h"
#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_huff.h"
#include "codec/jpg_enc_layout.h"
#include "codec/jpg_enc_script.h"

namespace jpgenc {

namespace {

constexpr std::size_t kChunkBytes = 32768;

// Record items of the gathering pass.
enum : std::uint8_t { kItemEnd = 0, kItemDc = 1, kItemAc = 2, kItemBits = 3 };

std::uint32_t ExtraBits(std::int32_t v, std::int32_t size) {
    return static_cast<std::uint32_t>(v >= 0 ? v : v - 1) & ((1u << size) - 1u);
}

// Appends symbols and bits to the scan's bit writer.
struct BitOut {
    BitWriter& w;
    void Dc(const TableSet& ts, std::int32_t s, std::uint32_t extra) {
        w.Put((ts.dc->codes[static_cast<std::size_t>(s)] << s) | extra, ts.dc->lengths[static_cast<std::size_t>(s)] + s);
    }
    void Ac(const TableSet& ts, std::int32_t s, std::uint32_t extra) {
        const std::int32_t n = s & 15;
        w.Put((ts.ac->codes[static_cast<std::size_t>(s)] << n) | extra, ts.ac->lengths[static_cast<std::size_t>(s)] + n);
    }
    void Bits(std::uint64_t bits, std::int32_t n) { w.PutLong(bits, n); }
    void EndBlock() {}
};

// Counts symbols only: the sequential emitting pass codes the stored
// coefficient blocks again.
struct CountOut {
    void Dc(const TableSet& ts, std::int32_t s, std::uint32_t) { ++ts.dc->counts[static_cast<std::size_t>(s)]; }
    void Ac(const TableSet& ts, std::int32_t s, std::uint32_t) { ++ts.ac->counts[static_cast<std::size_t>(s)]; }
    void EndBlock() {}
};

// Counts symbols and records them for the emitting pass.
struct GatherOut {
    SymbolBuffer& b;
    void Extra(std::uint32_t extra, std::int32_t n) {
        if (n == 0) return;
        b.Put(static_cast<std::uint8_t>(extra));
        if (n > 8) b.Put(static_cast<std::uint8_t>(extra >> 8));
    }
    void Dc(const TableSet& ts, std::int32_t s, std::uint32_t extra) {
        ++ts.dc->counts[static_cast<std::size_t>(s)];
        b.Put(kItemDc);
        b.Put(static_cast<std::uint8_t>(s));
        Extra(extra, s);
    }
    void Ac(const TableSet& ts, std::int32_t s, std::uint32_t extra) {
        ++ts.ac->counts[static_cast<std::size_t>(s)];
        b.Put(kItemAc);
        b.Put(static_cast<std::uint8_t>(s));
        Extra(extra, s & 15);
    }
    void Bits(std::uint64_t bits, std::int32_t n) {
        if (n == 0) return;
        b.Put(kItemBits);
        b.Put(static_cast<std::uint8_t>(n));
        for (std::int32_t i = 0; i < n; i += 8) b.Put(static_cast<std::uint8_t>(bits >> i));
    }
    void EndBlock() { b.Put(kItemEnd); }
};

template <class Out>
[[gnu::always_inline]] inline void CodeDc(Out& out, const BlockDescriptor& d, std::int32_t q) {
    const std::int32_t diff = q - *d.dcPredictor;
    *d.dcPredictor = q;
    const std::int32_t size = MagnitudeCategory(diff);
    out.Dc(*d.tableSet, size, ExtraBits(diff, size));
}

template <class Out>
[[gnu::always_inline]] inline void CodeRunValue(Out& out, const TableSet& ts, std::int32_t& run, std::int32_t value) {
    while (run >= 16) {
        out.Ac(ts, 0xF0, 0);
        run -= 16;
    }
    const std::int32_t size = MagnitudeCategory(value);
    out.Ac(ts, run * 16 + size, ExtraBits(value, size));
    run = 0;
}

// Bit k set for each non-zero coef[k].
std::uint64_t NonZeroMask(const CoefBlock coef) {
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 16 * i + 8));
        const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        zeros |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(z))) << (16 * i);
    }
    return ~zeros;
}

// A block from its DC, the mask of its non-zero AC positions and their
// values in order (`value(k)` for position k): runs are the gaps between set
// bits.
template <class Out, class Values>
[[gnu::always_inline]] inline void CodeMaskedBlock(Out& out, const BlockDescriptor& d, std::int32_t dc,
                                                   std::uint64_t mask, Values&& value) {
    CodeDc(out, d, dc);
    const TableSet& ts = *d.tableSet;
    std::int32_t last = 0;
    for (; mask != 0; mask &= mask - 1) {
        const std::int32_t k = std::countr_zero(mask);
        std::int32_t run = k - last - 1;
        CodeRunValue(out, ts, run, value(k));
        last = k;
    }
    if (last < 63) out.Ac(ts, 0, 0);
    out.EndBlock();
}

template <class Out>
void CodeSequentialBlock(Out& out, const BlockDescriptor& d, const CoefBlock coef) {
    CodeMaskedBlock(out, d, coef[0], NonZeroMask(coef) & ~std::uint64_t{1}, [coef](std::int32_t k) { return coef[k]; });
}

template <class Out>
Out MakeOut(CoderState& s);
template <>
BitOut MakeOut<BitOut>(CoderState& s) { return BitOut{*s.writer}; }
template <>
GatherOut MakeOut<GatherOut>(CoderState& s) { return GatherOut{*s.symbols}; }

template <class Out>
class SeqCoderKind final : public EntropyCoder {
public:
    explicit SeqCoderKind(std::int32_t inputMode) : inputMode_(inputMode) {}
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        Out out = MakeOut<Out>(s);
        for (BlockDescriptor& d : blocks) {
            TransformBlock(s, d, inputMode_, s.coef);
            CodeSequentialBlock(out, d, s.coef);
        }
    }

private:
    std::int32_t inputMode_;
};

// Two-pass sequential coding: the gathering pass transforms each block into
// the scan's coefficient store and counts its symbols; the emitting pass
// codes the stored blocks in the same order.
class SeqGatherKind final : public EntropyCoder {
public:
    explicit SeqGatherKind(std::int32_t inputMode) : inputMode_(inputMode) {}
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        CountOut out;
        for (BlockDescriptor& d : blocks) {
            TransformBlock(s, d, inputMode_, s.coef);
            const std::uint64_t mask = NonZeroMask(s.coef) & ~std::uint64_t{1};
            s.stored->Append(s.coef, mask);
            CodeMaskedBlock(out, d, s.coef[0], mask, [&s](std::int32_t k) { return s.coef[k]; });
        }
    }

private:
    std::int32_t inputMode_;
};

class SeqEmitKind final : public EntropyCoder {
public:
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        BitOut out{*s.writer};
        for (BlockDescriptor& d : blocks) {
            const StoredCoefficients::Block b = s.stored->Next();
            const std::int16_t* values = b.values;
            CodeMaskedBlock(out, d, b.dc, b.mask, [&values](std::int32_t) { return *values++; });
        }
    }
};

template <class Out>
class DcFirstKind final : public EntropyCoder {
public:
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        Out out = MakeOut<Out>(s);
        for (BlockDescriptor& d : blocks) {
            CodeDc(out, d, d.coefCursor[0] >> s.al);
            d.coefCursor += d.coefStep;
            out.EndBlock();
        }
    }
};

template <class Out>
class DcRefineKind final : public EntropyCoder {
public:
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        Out out = MakeOut<Out>(s);
        for (BlockDescriptor& d : blocks) {
            out.Bits(static_cast<std::uint32_t>((d.coefCursor[0] >> s.al) & 1), 1);
            d.coefCursor += d.coefStep;
            out.EndBlock();
        }
    }
};

template <class Out>
class AcFirstKind final : public EntropyCoder {
public:
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        Out out = MakeOut<Out>(s);
        BlockDescriptor& d = blocks.front();
        std::int32_t run = 0;
        for (std::int32_t k = s.ss; k <= s.se; ++k) {
            const std::int32_t c = d.coefCursor[k];
            const std::int32_t m = (c < 0 ? -c : c) >> s.al;
            if (m == 0) {
                ++run;
                continue;
            }
            CodeRunValue(out, *d.tableSet, run, c < 0 ? -m : m);
        }
        if (run > 0) out.Ac(*d.tableSet, 0, 0);
        d.coefCursor += d.coefStep;
        out.EndBlock();
    }
};

template <class Out>
class AcRefineKind final : public EntropyCoder {
public:
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        Out out = MakeOut<Out>(s);
        BlockDescriptor& d = blocks.front();
        const TableSet& ts = *d.tableSet;
        std::int32_t a[64];
        std::int32_t last = -1;  // last newly non-zero position
        for (std::int32_t k = s.ss; k <= s.se; ++k) {
            const std::int32_t c = d.coefCursor[k];
            a[k] = (c < 0 ? -c : c) >> s.al;
            if (a[k] == 1) last = k;
        }
        std::uint64_t pending = 0;
        std::int32_t pendingCount = 0;
        const auto flush = [&] {
            out.Bits(pending, pendingCount);
            pending = 0;
            pendingCount = 0;
        };
        const auto buffer = [&](std::int32_t bit) {
            pending = (pending << 1) | static_cast<std::uint64_t>(bit);
            ++pendingCount;
        };
        std::int32_t run = 0;
        for (std::int32_t k = s.ss; k <= last; ++k) {
            if (a[k] == 0) {
                if (run == 15) {
                    out.Ac(ts, 0xF0, 0);
                    flush();
                    run = 0;
                } else {
                    ++run;
                }
            } else if (a[k] >= 2) {
                buffer(a[k] & 1);
            } else {
                out.Ac(ts, run * 16 + 1, d.coefCursor[k] > 0 ? 1u : 0u);
                flush();
                run = 0;
            }
        }
        if (last < s.se) {
            out.Ac(ts, 0, 0);
            for (std::int32_t k = last < 0 ? s.ss : last + 1; k <= s.se; ++k)
                if (a[k] >= 2) buffer(a[k] & 1);
            flush();
        }
        d.coefCursor += d.coefStep;
        out.EndBlock();
    }
};

// Replays the recorded symbols of every block with the optimised tables.
class EmitCoder final : public EntropyCoder {
public:
    void Encode(CoderState& s, std::vector<BlockDescriptor>& blocks) override {
        BitOut out{*s.writer};
        SymbolBuffer& b = *s.symbols;
        b.OpenRecord();
        for (BlockDescriptor& d : blocks) {
            for (std::uint8_t item = b.Get(); item != kItemEnd; item = b.Get()) {
                const std::int32_t sym = b.Get();
                if (item == kItemBits) {
                    std::uint64_t bits = 0;
                    for (std::int32_t i = 0; i < sym; i += 8) bits |= static_cast<std::uint64_t>(b.Get()) << i;
                    out.Bits(bits, sym);
                    continue;
                }
                const std::int32_t n = item == kItemDc ? sym : (sym & 15);
                std::uint32_t extra = 0;
                if (n > 0) extra = b.Get();
                if (n > 8) extra |= static_cast<std::uint32_t>(b.Get()) << 8;
                if (item == kItemDc)
                    out.Dc(*d.tableSet, sym, extra);
                else
                    out.Ac(*d.tableSet, sym, extra);
            }
        }
    }
};

template <template <class> class Kind, class... Args>
std::unique_ptr<EntropyCoder> ForPass(std::int32_t pass, Args... args) {
    if (pass == 0) return std::make_unique<Kind<BitOut>>(args...);
    if (pass == 1) return std::make_unique<Kind<GatherOut>>(args...);
    return std::make_unique<EmitCoder>();
}

}  // namespace

void SymbolBuffer::BeginRecord() {
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < reserve_) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkBytes, reserve_));
    }
}

void SymbolBuffer::OpenRecord() {
    if (!reading_) {
        reading_ = true;
        readChunk_ = 0;
        readPos_ = 0;
    }
    while (readChunk_ < chunks_.size() && readPos_ == chunks_[readChunk_].size()) {
        ++readChunk_;
        readPos_ = 0;
    }
    if (readChunk_ == chunks_.size()) JpgRaise(JpgCode::MissingBuffer);
}

void TransformBlock(CoderState& s, BlockDescriptor& d, std::int32_t inputMode, CoefBlock out) {
    if (inputMode != 0) {
        ExpandStoredBlock(*d.storedCursor, out);
        d.storedCursor += d.storedStep;
        return;
    }
    s.transform(s.transformMode, d.sampleCursor, d.sampleStride, s.work, out, d.tableSet->quantisers);
    d.sampleCursor += d.sampleStep;
}

std::unique_ptr<EntropyCoder> CreateSequential(std::int32_t inputMode, std::int32_t pass) {
    if (pass == 0) return std::make_unique<SeqCoderKind<BitOut>>(inputMode);
    if (pass == 1) return std::make_unique<SeqGatherKind>(inputMode);
    return std::make_unique<SeqEmitKind>();
}

std::unique_ptr<EntropyCoder> CreateProgressive(const ScanSpec& spec, std::int32_t pass) {
    if (spec.ss == 0) return spec.ah == 0 ? ForPass<DcFirstKind>(pass) : ForPass<DcRefineKind>(pass);
    return spec.ah == 0 ? ForPass<AcFirstKind>(pass) : ForPass<AcRefineKind>(pass);
}

}  // namespace jpgenc
