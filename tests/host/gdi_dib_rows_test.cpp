// The DIB transfers' row writers against the one-pixel encoder: every
// depth they take and every layout, runs of 0 to 70 pixels from columns 0
// to 7 of rows that end at an inaccessible page, into destinations at every
// misalignment; stretched runs through a column table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/gdi/dib_rows.h"
#include "support/guard_page.h"

namespace {

using host::PixelLayout;

const PixelLayout kLayouts[] = {PixelLayout::Bgrx32, PixelLayout::Rgbx32, PixelLayout::Xbgr32,
                                PixelLayout::Xrgb32, PixelLayout::Bgr24,  PixelLayout::Rgb24,
                                PixelLayout::Rgb565, PixelLayout::Rgb555};

int BytesOf(PixelLayout l) {
    switch (l) {
    case PixelLayout::Bgr24:
    case PixelLayout::Rgb24: return 3;
    case PixelLayout::Rgb565:
    case PixelLayout::Rgb555: return 2;
    default: return 4;
    }
}

std::vector<BYTE> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v) b = BYTE(rng());
    return v;
}

constexpr BYTE kGuard = 0xA5;

}  // namespace

TEST(DibRows, WritersStoreWhatThePixelEncoderStores) {
    std::array<COLORREF, 256> colours{};
    const std::vector<BYTE> c = Noise(256 * 3, 1);
    for (std::size_t i = 0; i < 256; ++i) colours[i] = RGB(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    const std::array<COLORREF, 256> noPalette{};
    for (const host::gdi::DibSimd simd : {host::gdi::DibSimd::Sse2, host::gdi::DibSimd::Best}) {
    for (PixelLayout layout : kLayouts) {
        const int out = BytesOf(layout);
        for (int depth : {8, 24, 32}) {
            host::gdi::DibRowTables tables;
            const host::gdi::DibRows rows = host::gdi::DibRowsFor(depth, layout, colours, &tables, simd);
            ASSERT_NE(rows.run, nullptr);
            ASSERT_NE(rows.stretch, nullptr);
            const int in = depth / 8;
            for (LONG first = 0; first < 8; ++first) {
                for (LONG count = 0; count <= 70; ++count) {
                    test::GuardedBytes row(std::size_t(first + count) * std::size_t(in));
                    tables.width = first + count;  // the row ends at the page
                    row.Fill(Noise(row.size(), unsigned(first * 100 + count)).data());
                    auto colourAt = [&](LONG x) {
                        const BYTE* p = row.data() + std::size_t(x) * std::size_t(in);
                        return depth == 8 ? colours[*p] : RGB(p[2], p[1], p[0]);
                    };
                    std::vector<BYTE> want(std::size_t(count) * std::size_t(out));
                    for (LONG i = 0; i < count; ++i)
                        host::EncodePixel(layout, noPalette, colourAt(first + i), &want[std::size_t(i) * std::size_t(out)]);
                    // Stretched: every column taken from the table, backwards.
                    std::vector<std::int32_t> columns(static_cast<std::size_t>(count));
                    std::vector<BYTE> wantStretch(want.size());
                    for (LONG i = 0; i < count; ++i) {
                        columns[std::size_t(i)] = first + count - 1 - i;
                        host::EncodePixel(layout, noPalette, colourAt(columns[std::size_t(i)]),
                                          &wantStretch[std::size_t(i) * std::size_t(out)]);
                    }
                    const std::size_t misalign = std::size_t(first + count) % 8;
                    alignas(16) BYTE buffer[70 * 4 + 32];
                    std::memset(buffer, kGuard, sizeof buffer);
                    BYTE* dest = buffer + 8 + misalign;
                    rows.run(dest, row.data(), first, count, tables);
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), dest))
                        << "layout " << int(layout) << " depth " << depth << " first " << first << " count " << count;
                    for (BYTE* p = buffer; p < dest; ++p) ASSERT_EQ(*p, kGuard);
                    for (BYTE* p = dest + want.size(); p < buffer + sizeof buffer; ++p) ASSERT_EQ(*p, kGuard);
                    rows.stretch(dest, row.data(), columns.data(), count, tables);
                    ASSERT_TRUE(std::equal(wantStretch.begin(), wantStretch.end(), dest))
                        << "stretched: layout " << int(layout) << " depth " << depth << " count " << count;
                }
            }
        }
    }
    }
}

TEST(DibRows, OtherDepthsAndPaletteCanvasesKeepTheGenericPath) {
    std::array<COLORREF, 256> colours{};
    host::gdi::DibRowTables tables;
    for (int depth : {1, 4, 16}) EXPECT_EQ(host::gdi::DibRowsFor(depth, PixelLayout::Bgrx32, colours, &tables).run, nullptr);
    EXPECT_EQ(host::gdi::DibRowsFor(24, PixelLayout::Pal8, colours, &tables).run, nullptr);
}
