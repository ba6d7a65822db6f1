// The resampler's line cache emptied between requests, and a row wide enough
// to pass the reach of 16-bit offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/resampler.h"
#include "rsmp_testing.h"

TEST(ResamplerLines, ResetLinesMakesEveryRequestAskForItsWholeWindow) {
    struct Case { std::int32_t kind, sh, dh; };
    const Case cases[] = {{RsmpLinear, 5, 9}, {RsmpCubic, 5, 20}, {RsmpHermite, 20, 7}, {RsmpLanczos3, 20, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.sh << "->" << c.dh);
        const rsmptest::Image src = rsmptest::Smooth(6, c.sh, 3);
        const rsmptest::Image want = rsmptest::Scale(c.kind, c.kind, src, 6, c.dh);
        Resampler* r = RsmpCreateUniform(c.kind);
        ASSERT_EQ(RsmpSetup(r, 6, c.sh, 6, c.dh, 3, 3, nullptr, nullptr, 0, nullptr), 0);
        std::vector<BYTE> row(6 * 3);
        std::int32_t cachedRequests = 0;
        for (std::int32_t y = 0; y < c.dh; ++y) {
            // Every other row starts from an empty cache; the rows between
            // show that without the reset the cache spares some puts.
            const bool reset = y % 2 == 0;
            if (reset) RsmpResetLines(r);
            const std::int32_t* rows = nullptr;
            std::int32_t count = 0, first = 0, last = 0;
            RsmpNeedRows(r, y, &rows, &count, &first, &last);
            if (reset) {
                EXPECT_EQ(count, last - first) << "row " << y;
            } else if (count < last - first) {
                ++cachedRequests;
            }
            for (std::int32_t k = 0; k < count; ++k) RsmpPutRow(r, rows[k], src.Row(rows[k]));
            RsmpGetRow(r, row.data());
            ASSERT_EQ(row, std::vector<BYTE>(want.Row(y), want.Row(y) + row.size())) << "row " << y;
        }
        EXPECT_GT(cachedRequests, 0);
        RsmpClose(r);
        RsmpFree(r);
    }
    RsmpResetLines(nullptr);  // harmless
}

// Growing a 12,000-pixel row (past the reach of 16-bit offsets for 3-byte
// pixels) to 2w - 1 pixels puts every even output exactly on source pixel
// i / 2 and every odd one between its two neighbours.
TEST(ResamplerLinear, Growing12000PixelRowKeepsEveryOffset) {
    const std::int32_t w = 12000;
    rsmptest::Image src(w, 1, 3);
    std::uint32_t state = 12345;
    for (BYTE& b : src.pixels) {
        state = state * 1103515245u + 12345u;
        b = BYTE(state >> 16);
    }
    const rsmptest::Image out = rsmptest::Scale(RsmpLinear, RsmpLinear, src, 2 * w - 1, 1);
    for (std::int32_t i = 0; i < 2 * w - 1; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int got = out.At(i, 0)[k];
            if (i % 2 == 0) {
                ASSERT_EQ(got, src.At(i / 2, 0)[k]) << "output " << i;
            } else {
                const int a = src.At(i / 2, 0)[k], b = src.At(i / 2 + 1, 0)[k];
                ASSERT_GE(got, std::min(a, b)) << "output " << i;
                ASSERT_LE(got, std::max(a, b)) << "output " << i;
            }
        }
    }
}
