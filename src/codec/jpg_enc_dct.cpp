#include "codec/jpg_enc_dct.h"

#include <algorithm>
#include <utility>

#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_quant.h"

namespace jpgenc {

namespace {

// One 1-D pass of the accurate transform over x[0..7]; `first` selects the
// descale of the row pass, else of the column pass.
void AccuratePass(const std::int32_t x[8], std::int32_t y[8], bool first) {
    const std::int32_t t0 = x[0] + x[7], t7 = x[0] - x[7];
    const std::int32_t t1 = x[1] + x[6], t6 = x[1] - x[6];
    const std::int32_t t2 = x[2] + x[5], t5 = x[2] - x[5];
    const std::int32_t t3 = x[3] + x[4], t4 = x[3] - x[4];
    const std::int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    const int shift = first ? 11 : 18;
    const std::int32_t round = 1 << (shift - 1);
    if (first) {
        y[0] = (t10 + t11) * 4;
        y[4] = (t10 - t11) * 4;
    } else {
        y[0] = (t10 + t11 + 16) >> 5;
        y[4] = (t10 - t11 + 16) >> 5;
    }
    std::int32_t z1 = (t12 + t13) * 4433;
    y[2] = (z1 + t13 * 6270 + round) >> shift;
    y[6] = (z1 - t12 * 15137 + round) >> shift;
    z1 = t4 + t7;
    std::int32_t z2 = t5 + t6, z3 = t4 + t6, z4 = t5 + t7;
    const std::int32_t z5 = (z3 + z4) * 9633;
    z1 *= -7373;
    z2 *= -20995;
    z3 = z3 * -16069 + z5;
    z4 = z4 * -3196 + z5;
    y[7] = (t4 * 2446 + z1 + z3 + round) >> shift;
    y[5] = (t5 * 16819 + z2 + z4 + round) >> shift;
    y[3] = (t6 * 25172 + z2 + z3 + round) >> shift;
    y[1] = (t7 * 12299 + z1 + z4 + round) >> shift;
}

void FastPass(std::int32_t* d, int step) {
    const auto at = [d, step](int i) -> std::int32_t& { return d[i * step]; };
    const std::int32_t t0 = at(0) + at(7), t7 = at(0) - at(7);
    const std::int32_t t1 = at(1) + at(6), t6 = at(1) - at(6);
    const std::int32_t t2 = at(2) + at(5), t5 = at(2) - at(5);
    const std::int32_t t3 = at(3) + at(4), t4 = at(3) - at(4);
    const std::int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    at(0) = t10 + t11;
    at(4) = t10 - t11;
    const std::int32_t z1 = ((t12 + t13) * 181) >> 8;
    at(2) = t13 + z1;
    at(6) = t13 - z1;
    const std::int32_t u10 = t4 + t5, u11 = t5 + t6, u12 = t6 + t7;
    const std::int32_t z5 = ((u10 - u12) * 98) >> 8;
    const std::int32_t z2 = ((u10 * 139) >> 8) + z5;
    const std::int32_t z4 = ((u12 * 334) >> 8) + z5;
    const std::int32_t z3 = (u11 * 181) >> 8;
    const std::int32_t z11 = t7 + z3, z13 = t7 - z3;
    at(5) = z13 + z2;
    at(3) = z13 - z2;
    at(1) = z11 + z4;
    at(7) = z11 - z4;
}

}  // namespace

void FdctAccurate(const std::uint8_t* samples, std::int32_t stride, WorkBlock out) {
    std::int32_t rows[8][8];  // [u][row]
    for (int r = 0; r < 8; ++r) {
        std::int32_t x[8], y[8];
        for (int i = 0; i < 8; ++i) x[i] = samples[r * stride + i] - 128;
        AccuratePass(x, y, true);
        for (int u = 0; u < 8; ++u) rows[u][r] = y[u];
    }
    for (int u = 0; u < 8; ++u) {
        std::int32_t y[8];
        AccuratePass(rows[u], y, false);
        for (int v = 0; v < 8; ++v) out[8 * v + u] = y[v];
    }
}

void FdctFast(const std::uint8_t* samples, std::int32_t stride, WorkBlock out) {
    for (int r = 0; r < 8; ++r) {
        for (int i = 0; i < 8; ++i) out[8 * r + i] = samples[r * stride + i] - 128;
        FastPass(out + 8 * r, 1);
    }
    for (int u = 0; u < 8; ++u) FastPass(out + u, 8);
}

void Fdct(std::int32_t mode, const std::uint8_t* samples, std::int32_t stride, WorkBlock out) {
    if (mode == 0)
        FdctAccurate(samples, stride, out);
    else
        FdctFast(samples, stride, out);
}

void QuantiseZigzag(const WorkBlock work, CoefBlock out, const Quantisers& q) {
    for (int k = 0; k < 64; ++k) {
        const std::int32_t c = work[EncNatural(k)];
        const std::int32_t d = q.divisor[static_cast<std::size_t>(k)], h = q.half[static_cast<std::size_t>(k)];
        // Most coefficients quantise to 0; they need no division.
        if (c + h < d && h - c < d) {
            out[k] = 0;
            continue;
        }
        std::int32_t value = QuantiseOne(c, d, h);
        // The fast transform's divisors round its scale factors down; where a
        // divisor of 1 or 2 results, a coefficient can exceed the 10 bits an
        // AC value may have in 8-bit JPEG.
        if (k > 0) value = std::clamp(value, -kMaxAcValue, kMaxAcValue);
        out[k] = static_cast<std::int16_t>(value);
    }
}

namespace {

// Natural index of each zigzag position, as constants the copy unrolls over.
constexpr std::uint8_t kZigzagNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

template <std::size_t... K>
void CopyToZigzag(const std::int16_t* natural, CoefBlock out, std::index_sequence<K...>) {
    ((out[K] = natural[kZigzagNatural[K]]), ...);
}

void DctQuantiser(std::int32_t mode, const std::uint8_t* samples, std::int32_t stride, WorkBlock work, CoefBlock out,
                  const Quantisers& q) {
    Fdct(mode, samples, stride, work);
    QuantiseZigzag(work, out, q);
}

void MmxDctQuantiser(std::int32_t mode, const std::uint8_t* samples, std::int32_t stride, WorkBlock work,
                     CoefBlock out, const Quantisers& q) {
    if (mode == 0)
        FdctMmx(samples, stride, work);
    else
        FdctFast(samples, stride, work);
    alignas(16) std::int16_t natural[64];
    QuantiseMmx(work, natural, q);
    CopyToZigzag(natural, out, std::make_index_sequence<64>());
}

}  // namespace

BlockQuantiser CreateTransform(std::int32_t useMmx) { return useMmx == 1 ? MmxDctQuantiser : DctQuantiser; }

void ReadStoredBlock(const std::uint8_t* block, StoredView* out) {
    const auto value16 = [](const std::uint8_t* p) {
        return static_cast<std::int32_t>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
    };
    out->dc = value16(block);
    out->count = block[2];
    if (out->dc < -1024 || out->dc > 1023 || out->count > 63) JpgRaise(JpgCode::OutOfRange);
    std::int32_t previous = 1;
    const std::uint8_t* p = block + 3;
    for (std::int32_t i = 0; i < out->count; ++i, p += 3) {
        const std::int32_t position = p[0];
        const std::int32_t value = value16(p + 1);
        if (position <= previous || position > 64 || value == 0 || value < -kMaxAcValue || value > kMaxAcValue)
            JpgRaise(JpgCode::OutOfRange);
        out->entries[i] = {position - 1, value};
        previous = position;
    }
}

void ExpandStoredBlock(const std::uint8_t* block, CoefBlock out) {
    StoredView view;
    ReadStoredBlock(block, &view);
    for (int k = 0; k < 64; ++k) out[k] = 0;
    out[0] = static_cast<std::int16_t>(view.dc);
    for (std::int32_t i = 0; i < view.count; ++i)
        out[view.entries[i].zigzag] = static_cast<std::int16_t>(view.entries[i].value);
}

}  // namespace jpgenc
