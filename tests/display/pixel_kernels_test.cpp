// The box average, the single-pixel interpolations and the 24-bit box
// reductions against their per-byte formulas.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/low/pixel_kernels.h"

namespace {

BYTE Byte(DWORD v, int k) { return BYTE(v >> (8 * k)); }

DWORD Bytes(int b0, int b1, int b2, int b3) { return DWORD(b0) | DWORD(b1) << 8 | DWORD(b2) << 16 | DWORD(b3) << 24; }

}  // namespace

TEST(PixelKernels, BoxReduce4AveragesEachByteOfSixteenPixels) {
    std::mt19937 rng(4);
    for (std::int32_t count : {0, 1, 2, 5}) {
        std::vector<std::vector<DWORD>> rows(4, std::vector<DWORD>(std::size_t(count) * 4 + 1));
        for (auto& r : rows)
            for (DWORD& v : r) v = DWORD(rng());
        std::vector<DWORD> out(std::size_t(count) + 1, 0xDEADBEEF);
        KrnBoxReduce4(out.data(), rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), count);
        for (std::int32_t i = 0; i < count; ++i) {
            for (int k = 0; k < 4; ++k) {
                int sum = 0;
                for (const auto& r : rows)
                    for (int j = 0; j < 4; ++j) sum += Byte(r[std::size_t(4 * i + j)], k);
                EXPECT_EQ(Byte(out[std::size_t(i)], k), sum / 16) << "pixel " << i << " byte " << k;
            }
        }
        EXPECT_EQ(out[std::size_t(count)], 0xDEADBEEFu) << "wrote past " << count;
    }
    // A block of 255 stays 255; fifteen 0 and one 255 give 15.
    std::vector<DWORD> full(4, 0xFFFFFFFF), zero(4, 0), one = {0, 0, 0xFFFFFFFF, 0};
    DWORD out = 0;
    KrnBoxReduce4(&out, full.data(), full.data(), full.data(), full.data(), 1);
    EXPECT_EQ(out, 0xFFFFFFFFu);
    KrnBoxReduce4(&out, zero.data(), one.data(), zero.data(), zero.data(), 1);
    EXPECT_EQ(out, 0x0F0F0F0Fu);
}

TEST(PixelKernels, LerpPixelShiftsTowardMinusInfinity) {
    EXPECT_EQ(KrnLerpPixel(0, 0xFFFFFFFF, 64), 0x7F7F7F7Fu);
    EXPECT_EQ(KrnLerpPixel(0xFFFFFFFF, 0, 64), 0x7F7F7F7Fu);
    EXPECT_EQ(KrnLerpPixel(0xFFFFFFFF, 0, 1), 0xFDFDFDFDu);
    const DWORD a = Bytes(10, 200, 0, 255), b = Bytes(250, 3, 128, 0);
    EXPECT_EQ(KrnLerpPixel(a, b, 0), a);
    EXPECT_EQ(KrnLerpPixel(a, b, 128), b);
    for (int w = 0; w <= 128; w += 7) {
        const DWORD got = KrnLerpPixel(a, b, w);
        for (int k = 0; k < 4; ++k) {
            const int x = Byte(a, k), y = Byte(b, k);
            EXPECT_EQ(Byte(got, k), x + (((y - x) * w) >> 7)) << "weight " << w << " byte " << k;
        }
    }
}

TEST(PixelKernels, BilerpPixelWeighsTheFourNeighboursInEighths) {
    // Rows of two pixels, a pitch of 12 bytes.
    BYTE block[24] = {};
    auto put = [&](int at, DWORD v) {
        for (int k = 0; k < 4; ++k) block[at + k] = Byte(v, k);
    };
    put(0, 0), put(4, 0xFFFFFFFF), put(12, 0xFFFFFFFF), put(16, 0);
    EXPECT_EQ(KrnBilerpPixel(block, 12, 4, 4), 0x7F7F7F7Fu);
    EXPECT_EQ(KrnBilerpPixel(block, 12, 0, 0), 0u);
    EXPECT_EQ(KrnBilerpPixel(block, 12, 8, 0), 0xFFFFFFFFu);
    std::mt19937 rng(6);
    for (int n = 0; n < 200; ++n) {
        const DWORD p[4] = {DWORD(rng()), DWORD(rng()), DWORD(rng()), DWORD(rng())};
        put(0, p[0]), put(4, p[1]), put(12, p[2]), put(16, p[3]);
        const int fx = int(rng() % 9), fy = int(rng() % 9);
        const DWORD got = KrnBilerpPixel(block, 12, fx, fy);
        for (int k = 0; k < 4; ++k) {
            const int t = 8 * Byte(p[0], k) + (Byte(p[1], k) - Byte(p[0], k)) * fx;
            const int b = 8 * Byte(p[2], k) + (Byte(p[3], k) - Byte(p[2], k)) * fx;
            EXPECT_EQ(Byte(got, k), (8 * t + (b - t) * fy) >> 6);
        }
    }
}

TEST(PixelKernels, BoxReductionsOf24BitRowsAverageTheirBlocks) {
    std::mt19937 rng(2);
    std::vector<std::vector<BYTE>> rows(4, std::vector<BYTE>(5 * 4 * 3));
    for (auto& r : rows)
        for (BYTE& b : r) b = BYTE(rng());
    const BYTE* pointers[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
    struct Routine {
        void (*fn)(const BYTE* const*, BYTE*, std::int32_t);
        int factor, outBytes;
    };
    const Routine routines[] = {{BoxReduce2To24, 2, 3}, {BoxReduce2To32, 2, 4}, {BoxReduce4To24, 4, 3}, {BoxReduce4To32, 4, 4}};
    for (const Routine& r : routines) {
        std::vector<BYTE> out(5 * 4 + 1, 0xCD);
        r.fn(pointers, out.data(), 5);
        for (int i = 0; i < 5; ++i) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = 0; y < r.factor; ++y)
                    for (int x = 0; x < r.factor; ++x) sum += rows[std::size_t(y)][std::size_t((i * r.factor + x) * 3 + c)];
                EXPECT_EQ(out[std::size_t(i * r.outBytes + c)], sum / (r.factor * r.factor))
                    << "factor " << r.factor << " pixel " << i;
            }
            if (r.outBytes == 4) {
                EXPECT_EQ(out[std::size_t(i * 4 + 3)], 0);
            }
        }
        EXPECT_EQ(out[std::size_t(5 * r.outBytes)], 0xCD) << "wrote past the row";
    }
}
