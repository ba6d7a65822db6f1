// Block decoding: Huffman decoding, dequantisation and the inverse DCT of the
// blocks of one MCU, written as 8-bit samples into the MCU-row buffer. Two
// variants share the Huffman decoding: the accurate integer transform and the
// 8x8 cosine-matrix transform chosen on processors with MMX.
#pragma once

#include <cstdint>
#include <memory>

struct DecodeContext;

// Where one 8x8 block of an MCU goes.
struct BlockRecord {
    const DecodeContext* context = nullptr;
    std::int32_t* predictor = nullptr;   // the DC predictor of its component
    std::uint8_t* out = nullptr;         // where the next block's samples go
    std::int32_t baseOffset = 0;         // block start within the MCU
    std::int32_t rowStride = 0;          // bytes between sample rows
    std::int32_t mcuAdvance = 0;         // bytes from one MCU to the next
    BlockRecord* next = nullptr;
};

// The bit reader and block list handed to the block decoder for one MCU. The
// next bits are (previous, current) shifted left by the bit offset; the read
// pointer is the next unread word.
struct McuState {
    BlockRecord* first = nullptr;
    const std::uint32_t* readPtr = nullptr;
    std::uint32_t previous = 0;
    std::uint32_t current = 0;
    std::int32_t bitOffset = 0;
    std::int32_t idctMode = 0;
};

// The accurate integer inverse DCT of `coef` (natural order, cleared as it is
// read). Bit c of `columns` marks a column with coefficients other than the
// DC; column 0 without its bit takes the DC alone. `row(n, values)` receives
// the 8 descaled results of row n, before the level shift.
template <class RowSink>
void IdctAccurate(std::int32_t coef[64], unsigned columns, RowSink&& row);

// The matrix inverse DCT of `coef` (transposed order: index 8 x column + row,
// cleared as it is read) with `mask` bit 8c + r set for each coefficient
// present. Writes 64 samples, 8 per row, rows `stride` bytes apart.
void IdctMatrixForm(std::int32_t coef[64], std::uint64_t mask, std::uint8_t* out, std::int32_t stride);
#if defined(__SSE2__)
// IdctMatrixForm computed eight lanes at a time: the same samples for every
// input (absent coefficients must be 0, as the block decoder keeps them).
void IdctMatrixFormSse2(std::int32_t coef[64], std::uint64_t mask, std::uint8_t* out, std::int32_t stride);
#endif
// The accurate inverse DCT stored as level-shifted, clamped samples.
void IdctAccurateStore(std::int32_t coef[64], unsigned columns, std::uint8_t* out, std::int32_t stride);

class BlockDecoder {
public:
    virtual ~BlockDecoder() = default;
    // 0 when the MCU was decoded (state moved on), 1 for a code the tables
    // do not define (state untouched).
    virtual int DecodeMcu(McuState& state) = 0;
};

// The block decoder for the settings: header-only 1042; mode 5, and any mode
// but 0, 1044; the matrix variant with MMX, else the accurate one.
std::unique_ptr<BlockDecoder> MakeBlockDecoder(bool headerOnly, std::int32_t idctMode, bool mmx);

// ---- template body -------------------------------------------------------------

namespace idct_detail {

// One 8-point transform in 13-bit fixed point; unsigned arithmetic makes any
// overflow of hostile input wrap instead of being undefined.
inline void Transform8(const std::uint32_t x[8], std::uint32_t y[8]) {
    const std::uint32_t z = (x[2] + x[6]) * 4433u;
    const std::uint32_t e3 = z + x[2] * 6270u;
    const std::uint32_t e2 = z - x[6] * 15137u;
    const std::uint32_t e0 = (x[0] + x[4]) * 8192u;
    const std::uint32_t e1 = (x[0] - x[4]) * 8192u;
    const std::uint32_t a0 = e0 + e3, a3 = e0 - e3, a1 = e1 + e2, a2 = e1 - e2;
    const std::uint32_t z5 = (x[7] + x[3] + x[5] + x[1]) * 9633u;
    const std::uint32_t z3 = z5 - (x[7] + x[3]) * 16069u;
    const std::uint32_t z4 = z5 - (x[5] + x[1]) * 3196u;
    const std::uint32_t z1 = (x[7] + x[1]) * 7373u;
    const std::uint32_t z2 = (x[5] + x[3]) * 20995u;
    const std::uint32_t o0 = x[7] * 2446u - z1 + z3;
    const std::uint32_t o1 = x[5] * 16819u - z2 + z4;
    const std::uint32_t o2 = x[3] * 25172u - z2 + z3;
    const std::uint32_t o3 = x[1] * 12299u - z1 + z4;
    y[0] = a0 + o3;
    y[7] = a0 - o3;
    y[1] = a1 + o2;
    y[6] = a1 - o2;
    y[2] = a2 + o1;
    y[5] = a2 - o1;
    y[3] = a3 + o0;
    y[4] = a3 - o0;
}

// (y + round) >> shift on the two's-complement value of y.
inline std::int32_t Descale(std::uint32_t y, std::uint32_t round, int shift) {
    return static_cast<std::int32_t>(y + round) >> shift;
}

}  // namespace idct_detail

template <class RowSink>
void IdctAccurate(std::int32_t coef[64], unsigned columns, RowSink&& row) {
    using idct_detail::Descale;
    std::uint32_t work[64];
    for (int c = 0; c < 8; ++c) {
        if (columns & (1u << c)) {
            std::uint32_t x[8], y[8];
            for (int r = 0; r < 8; ++r) {
                x[r] = static_cast<std::uint32_t>(coef[8 * r + c]);
                coef[8 * r + c] = 0;
            }
            idct_detail::Transform8(x, y);
            for (int n = 0; n < 8; ++n) work[8 * n + c] = static_cast<std::uint32_t>(Descale(y[n], 1024u, 11));
        } else {
            std::uint32_t dc = 0;
            if (c == 0) {
                dc = static_cast<std::uint32_t>(coef[0]) * 4u;
                coef[0] = 0;
            }
            for (int n = 0; n < 8; ++n) work[8 * n + c] = dc;
        }
    }
    for (int n = 0; n < 8; ++n) {
        std::uint32_t y[8];
        idct_detail::Transform8(work + 8 * n, y);
        std::int32_t values[8];
        for (int i = 0; i < 8; ++i) values[i] = Descale(y[i], 131072u, 18);
        row(n, values);
    }
}
