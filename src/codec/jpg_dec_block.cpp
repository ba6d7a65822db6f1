#include "codec/jpg_dec_block.h"

#include <algorithm>

#include "codec/jpg_dec_tables.h"
#include "codec/jpg_tables.h"
#include "codec/jpg_result.h"

namespace {

// The entropy bits as the McuState holds them, kept in locals while an MCU
// is decoded.
struct BitReader {
    const std::uint32_t* readPtr;
    std::uint32_t previous;
    std::uint32_t current;
    std::int32_t offset;

    // The next k bits, 1 <= k <= 32.
    std::uint32_t Peek(int k) const {
        const std::uint64_t bits = ((std::uint64_t{previous} << 32) | current) << offset;
        return static_cast<std::uint32_t>(bits >> (64 - k));
    }
    // Consumes n bits, n <= 32.
    void Consume(int n) {
        offset += n;
        if (offset >= 32) {
            offset -= 32;
            previous = current;
            current = *readPtr++;
        }
    }
    // The signed value of the next s magnitude bits (s = 0..15), consumed.
    std::int32_t Magnitude(int s) {
        if (s == 0) return 0;
        const std::int32_t v = ExtendValue(Peek(s), s);
        Consume(s);
        return v;
    }
};

// Decodes a code longer than the lookahead from the next 16 bits, bit by bit
// from `length`: the symbol and in `used` its length, or -1 when no code of
// up to 16 bits matches. (The bit reader stays with the caller, in registers.)
std::int32_t DecodeLongCode(std::uint32_t bits, const DecodeHuffArea& area, int length, int& used) {
    for (int l = length; l <= 16; ++l) {
        const auto code = static_cast<std::int32_t>(bits >> (16 - l));
        if (code <= area.maxcode[l]) {
            const std::int32_t index = code - area.mincode[l] + area.valptr[l];
            if (index < 0 || index >= area.total) return -1;
            used = l;
            return area.values[index];
        }
    }
    return -1;
}

[[gnu::always_inline]] inline std::int32_t DecodeLongCode(BitReader& br, const DecodeHuffArea& area, int length) {
    int used = 0;
    const std::int32_t symbol = DecodeLongCode(br.Peek(16), area, length, used);
    if (symbol >= 0) br.Consume(used);
    return symbol;
}

inline std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Coefficients in natural order with a column mask, for the accurate
// transform. The presence of a block's coefficients is kept by the block
// decoder (in a register) and handed to Finish.
struct AccurateKernel {
    using Presence = unsigned;
    static constexpr Presence kDcOnly = 0;
    std::int32_t coef[64] = {};

    void StoreDc(std::int32_t v) { coef[0] = v; }
    void StoreAc(int q, std::int32_t v, Presence& columns) {
        coef[NaturalOrder[static_cast<std::size_t>(q)]] = v;
        columns |= ColumnFlags[static_cast<std::size_t>(q)];
    }
    void Finish(std::uint8_t* out, std::int32_t stride, Presence columns) {
        IdctAccurateStore(coef, columns, out, stride);
    }
    void Abort() { std::fill(std::begin(coef), std::end(coef), 0); }
};

// Coefficients in transposed order with a 64-bit presence mask, for the matrix transform.
struct MatrixKernel {
    using Presence = std::uint64_t;
    static constexpr Presence kDcOnly = 1;
    std::int32_t coef[64] = {};

    void StoreDc(std::int32_t v) { coef[0] = v; }
    void StoreAc(int q, std::int32_t v, Presence& mask) {
        const auto t = static_cast<std::size_t>(TransposedOrder[static_cast<std::size_t>(q)]);
        coef[t] = v;
        mask |= std::uint64_t{1} << t;
    }
    void Finish(std::uint8_t* out, std::int32_t stride, Presence mask) {
#if defined(__SSE2__)
        IdctMatrixFormSse2(coef, mask, out, stride);
#else
        IdctMatrixForm(coef, mask, out, stride);
#endif
    }
    void Abort() { std::fill(std::begin(coef), std::end(coef), 0); }
};

constexpr int kMaxMagnitude = 15;

// The DC difference of the next block; false for an undefined code or size.
[[gnu::always_inline]] inline bool DecodeDc(BitReader& br, const DecodeContext& ctx, std::int32_t& diff) {
    const std::int32_t e = ctx.dcLookahead[br.Peek(8)];
    const int n = e & 0xFF;
    if (n < 32) {
        br.Consume(n);
        diff = e >> 8;
        return true;
    }
    std::int32_t s;
    if (n == 32) {
        s = DecodeLongCode(br, ctx.dc, 9);
        if (s < 0) return false;
    } else {
        br.Consume(n - 32);
        s = e >> 8;
    }
    if (s > kMaxMagnitude) return false;
    diff = br.Magnitude(s);
    return true;
}

template <class Kernel>
bool DecodeBlock(BitReader& br, const DecodeContext& ctx, std::int32_t& predictor, Kernel& k,
                 typename Kernel::Presence& present) {
    present = Kernel::kDcOnly;
    std::int32_t diff = 0;
    if (!DecodeDc(br, ctx, diff)) return false;
    predictor = WrapAdd(predictor, diff);
    k.StoreDc(WrapMul(predictor, ctx.quant[0]));
    int q = 0;
    for (;;) {
        const std::int32_t e = ctx.acLookahead[br.Peek(10)];
        const int n = e & 0xFF;
        int step = (e >> 8) & 0xFF;
        bool hasValue = true;
        std::int32_t value = 0;
        if (n < 32) {
            br.Consume(n);
            value = e >> 16;
        } else if (n < 64) {
            br.Consume(n - 32);
            hasValue = false;
        } else {
            int s;
            if (n == 64) {
                const std::int32_t symbol = DecodeLongCode(br, ctx.ac, 11);
                if (symbol < 0) return false;
                step = symbol & 0xFF;
                s = symbol >> 8;
            } else {
                br.Consume(n - 64);
                s = e >> 16;
            }
            hasValue = s != 0;
            value = br.Magnitude(s);
        }
        q += step >> 2;
        if (q >= 63) {
            // A run past the last coefficient lands on it.
            if (hasValue) k.StoreAc(63, WrapMul(value, ctx.quant[63]), present);
            return true;
        }
        if (hasValue) k.StoreAc(q, WrapMul(value, ctx.quant[q]), present);
    }
}

template <class Kernel>
class BlockDecoderOf final : public BlockDecoder {
public:
    int DecodeMcu(McuState& state) override {
        BitReader br{state.readPtr, state.previous, state.current, state.bitOffset};
        for (BlockRecord* rec = state.first; rec; rec = rec->next) {
            typename Kernel::Presence present;
            if (!DecodeBlock(br, *rec->context, *rec->predictor, kernel_, present)) {
                kernel_.Abort();
                return 1;
            }
            kernel_.Finish(rec->out, rec->rowStride, present);
            rec->out += rec->mcuAdvance;
        }
        state.readPtr = br.readPtr;
        state.previous = br.previous;
        state.current = br.current;
        state.bitOffset = br.offset;
        return 0;
    }

private:
    Kernel kernel_;
};

inline std::int32_t Saturate16(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }

}  // namespace

void IdctAccurateStore(std::int32_t coef[64], unsigned columns, std::uint8_t* out, std::int32_t stride) {
    IdctAccurate(coef, columns, [&](int n, const std::int32_t values[8]) {
        std::uint8_t* p = out + static_cast<std::ptrdiff_t>(n) * stride;
        for (int i = 0; i < 8; ++i) p[i] = ClampSample(values[i] + 128);
    });
}

void IdctMatrixForm(std::int32_t coef[64], std::uint64_t mask, std::uint8_t* out, std::int32_t stride) {
    using idct_detail::Descale;
    int columns = 1;
    for (int c = 7; c > 0; --c) {
        if ((mask >> (8 * c)) & 0xFF) {
            columns = c + 1;
            break;
        }
    }
    std::int32_t work[64];
    for (int c = 0; c < columns; ++c) {
        const unsigned m = static_cast<unsigned>(mask >> (8 * c)) & 0xFF;
        const int rows = m <= 3 ? 2 : m <= 15 ? 4 : m <= 63 ? 6 : 8;
        std::int32_t x[8];
        for (int r = 0; r < 8; ++r) {
            x[r] = r < rows ? Saturate16(coef[8 * c + r]) : 0;
            coef[8 * c + r] = 0;
        }
        for (int n = 0; n < 8; ++n) {
            std::uint32_t sum = 0;
            if (m != 0) {
                for (int r = 0; r < rows; ++r) sum += static_cast<std::uint32_t>(x[r] * IdctMatrix[r][n]);
            }
            work[8 * n + c] = m != 0 ? Descale(sum, 1024u, 11) : 0;
        }
    }
    constexpr std::uint32_t kRound = (128u << 18) + (1u << 17);
    for (int n = 0; n < 8; ++n) {
        std::int32_t v[8];
        for (int c = 0; c < columns; ++c) v[c] = Saturate16(work[8 * n + c]);
        std::uint8_t* p = out + static_cast<std::ptrdiff_t>(n) * stride;
        for (int x = 0; x < 8; ++x) {
            std::uint32_t sum = 0;
            for (int c = 0; c < columns; ++c) sum += static_cast<std::uint32_t>(v[c] * IdctMatrix[c][x]);
            p[x] = ClampSample(Descale(sum, kRound, 18));
        }
    }
}

std::unique_ptr<BlockDecoder> MakeBlockDecoder(bool headerOnly, std::int32_t idctMode, bool mmx) {
    if (headerOnly) JpgRaise(JpgCode::NotImplemented);
    // Only the full-size transform exists; reduced modes are refused.
    if (idctMode != 0) JpgRaise(JpgCode::BadScale);
    if (mmx) return std::make_unique<BlockDecoderOf<MatrixKernel>>();
    return std::make_unique<BlockDecoderOf<AccurateKernel>>();
}
