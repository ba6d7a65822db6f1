// The GDI presentation of DIBs on the headless desktop: the dithered 15/16-bit
// bitmap path against an independent computation of its pixels, the bitmap
// cache and scratch bitmap rules, and the ways to plain GDI.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/devices/direct_blit.h"
#include "display/palette/pal_blit.h"
#include "display/palette/pal_ddb_cache.h"
#include "display/palette/palette.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"

namespace {

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct Dib {
    BITMAPINFO info;
    std::vector<BYTE> bits;
    std::int32_t stride = 0;
    std::int32_t width = 0, height = 0;
};

Dib MakeDib(int bits, std::int32_t width, std::int32_t height, unsigned seed, unsigned colourSeed = 7) {
    Dib d;
    d.width = width;
    d.height = height;
    d.info.bmiHeader.biWidth = width;
    d.info.bmiHeader.biHeight = height;
    d.info.bmiHeader.biBitCount = WORD(bits);
    std::mt19937 colours(colourSeed);
    for (RGBQUAD& q : d.info.bmiColors) q = RGBQUAD{BYTE(colours()), BYTE(colours()), BYTE(colours()), 0};
    d.stride = (width * bits + 31) / 32 * 4;
    d.bits.resize(std::size_t(d.stride) * std::size_t(height));
    std::mt19937 rng(seed);
    for (BYTE& b : d.bits) b = BYTE(rng());
    return d;
}

PalBlitArgs Args(HDC dc, const Dib& d, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    PalBlitArgs a;
    a.dc = dc;
    a.x = x;
    a.y = y;
    a.destWidth = w;
    a.destHeight = h;
    a.srcWidth = d.width;
    a.srcHeight = d.height;
    a.scanCount = UINT(d.height);
    a.rows = d.bits.data();
    a.info = &d.info;
    a.dibRows = d.height;
    a.dibStride = d.stride;
    return a;
}

// The 5-6-5 pixel (red high) of a colour at a dither position, from the adds
// of each field: high (red), middle (green, 6 bits), low (blue).
WORD Dithered565(BYTE red, BYTE green, BYTE blue, int parity, int half) {
    const int adds[3][4] = {{0, 4, 6, 2}, {0, 3, 2, 1}, {6, 2, 0, 4}};
    const int p = parity * 2 + half;
    auto field = [](int v, int add, int width) { return std::min(v + add, 255) >> (8 - width); };
    return WORD(field(red, adds[0][p], 5) << 11 | field(green, adds[1][p], 6) << 5 | field(blue, adds[2][p], 5));
}

class PalBlit : public ::testing::Test {
protected:
    void Start(host::PixelLayout layout) {
        host::ResetDesktop();
        host::MonitorSetup m;
        m.rect = {0, 0, 320, 240};
        m.layout = layout;
        ASSERT_TRUE(host::ConfigureMonitors({m}));
        PalInit();
        WNDCLASSA wc;
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = "palBlitTest";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "palBlitTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, 0, 0, 0, nullptr);
        ASSERT_NE(window, HWND(0));
        dc = GetDC(window);
    }
    void TearDown() override {
        if (dc) ReleaseDC(window, dc);
        PalShutdown();
        PalDdbFailed = 0;
        host::ResetDesktop();
    }

    static WORD ScreenWord(LONG x, LONG y) {
        const BYTE* p = host::MonitorAt(0)->Row(y) + 2 * std::size_t(x);
        return WORD(p[0] | p[1] << 8);
    }

    // Which half of a word a pixel's tables are taken from: its own, but a
    // last pixel of a row that is left alone takes the second half's.
    static int Half(std::int32_t rowStartHalf, std::int32_t x, std::int32_t width) {
        const int own = int((rowStartHalf + x) & 1);
        return x == width - 1 && own == 0 ? 1 : own;
    }

    // The picture drawn at (x0, y0) at its own size through a bitmap whose
    // rows are rowLength bytes long.
    void ExpectDithered(const Dib& d, LONG x0, LONG y0, std::int32_t rowLength, std::int32_t rowPhase = 0) {
        int mismatches = 0;
        for (std::int32_t y = 0; y < d.height; ++y) {
            const std::int32_t r = d.height - 1 - y;  // the DIB row shown on bitmap row y
            const BYTE* row = d.bits.data() + std::size_t(r) * std::size_t(d.stride);
            for (std::int32_t x = 0; x < d.width; ++x) {
                BYTE red, green, blue;
                if (d.info.bmiHeader.biBitCount == 24) {
                    blue = row[3 * x], green = row[3 * x + 1], red = row[3 * x + 2];
                } else {
                    const RGBQUAD& q = d.info.bmiColors[row[x]];
                    blue = q.rgbBlue, green = q.rgbGreen, red = q.rgbRed;
                }
                const int half = Half((y * rowLength / 2) & 1, x, d.width);
                const WORD want = Dithered565(red, green, blue, (rowPhase + r) & 1, half);
                if (ScreenWord(x0 + x, y0 + y) != want && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") of " << d.width << "x" << d.height;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    HWND window = 0;
    HDC dc = 0;
};

TEST_F(PalBlit, TwentyFourBitPicturesAreDitheredThroughOneCachedBitmapPerSize) {
    Start(host::PixelLayout::Rgb565);
    ASSERT_EQ(HiColorLayout, HiColor565RedHigh);
    // Odd and even widths: rows of odd widths start in the second half of a word.
    for (std::int32_t width : {3, 4, 7, 10}) {
        const Dib d = MakeDib(24, width, 5, unsigned(width));
        PalBlitArgs a = Args(dc, d, 11, 13, width, 5);
        a.rowPhase = width == 7 ? 1 : 0;
        PalBlitDib(a);
        ExpectDithered(d, 11, 13, 2 * width, a.rowPhase);
    }
    EXPECT_EQ(PalDdbCache.count, 4);
    // The same size again reuses its bitmap.
    const HBITMAP first = PalDdbCache.entries[0].bitmap;
    const Dib again = MakeDib(24, 3, 5, 99);
    PalBlitDib(Args(dc, again, 0, 0, 3, 5));
    ExpectDithered(again, 0, 0, 6);
    EXPECT_EQ(PalDdbCache.count, 4);
    EXPECT_EQ(PalDdbCache.entries[0].bitmap, first);
    // A fifth size evicts the oldest.
    const Dib fifth = MakeDib(24, 6, 2, 5);
    PalBlitDib(Args(dc, fifth, 40, 40, 6, 2));
    ExpectDithered(fifth, 40, 40, 12);
    ASSERT_EQ(PalDdbCache.count, 4);
    EXPECT_EQ(PalDdbCache.entries[0].desc.bmWidth, 4);
    EXPECT_EQ(PalDdbCache.entries[3].desc.bmWidth, 6);
    EXPECT_EQ(PalDdbCache.entries[3].desc.bmBitsPixel, 16);
}

TEST_F(PalBlit, ShrunkPicturesAreStretchedFromTheirBitmap) {
    Start(host::PixelLayout::Rgb565);
    const Dib d = MakeDib(24, 8, 6, 3);
    PalBlitDib(Args(dc, d, 0, 0, 4, 3));
    // Each screen pixel is the bitmap pixel under its centre: column and row 2i + 1.
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) {
            const std::int32_t sx = 2 * x + 1, sy = 2 * y + 1, r = 5 - sy;
            const BYTE* p = d.bits.data() + std::size_t(r) * std::size_t(d.stride) + 3 * std::size_t(sx);
            EXPECT_EQ(ScreenWord(x, y), Dithered565(p[2], p[1], p[0], r & 1, Half(sy * 8 / 2 & 1, sx, 8)))
                << x << "," << y;
        }
}

TEST_F(PalBlit, SmallPalettePicturesUseTheScratchBitmap) {
    Start(host::PixelLayout::Rgb565);
    ASSERT_NE(PalScratchBitmap, 0u);
    const Dib small = MakeDib(8, 200, 199, 1);
    PalBlitDib(Args(dc, small, 0, 0, 200, 199));
    ExpectDithered(small, 0, 0, 400);
    EXPECT_EQ(PalDdbCache.count, 0);
    for (auto [w, h] : {std::pair{200, 200}, std::pair{201, 10}}) {
        const Dib d = MakeDib(8, w, h, unsigned(w + h));
        PalBlitDib(Args(dc, d, 0, 0, w, h));
        ExpectDithered(d, 0, 0, 2 * w);
    }
    EXPECT_EQ(PalDdbCache.count, 2);
    // Other colours rebuild the pixel tables.
    const Dib recoloured = MakeDib(8, 9, 9, 4, 1234);
    PalBlitDib(Args(dc, recoloured, 3, 3, 9, 9));
    ExpectDithered(recoloured, 3, 3, 400);
}

TEST_F(PalBlit, OtherScreensDepthsAndContextsTakePlainGdi) {
    // A 32-bit screen: no layout, the picture arrives undithered.
    Start(host::PixelLayout::Bgrx32);
    const Dib d = MakeDib(24, 5, 4, 8);
    PalBlitDib(Args(dc, d, 0, 0, 5, 4));
    EXPECT_EQ(PalDdbCache.count, 0);
    const BYTE* p = d.bits.data() + 3 * std::size_t(d.stride);  // the top row
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(0, 0), RGB(p[2], p[1], p[0]));
    ReleaseDC(window, dc);
    dc = 0;
    PalShutdown();

    Start(host::PixelLayout::Rgb565);
    // A 4-bit picture and a printer context.
    const Dib four = MakeDib(4, 6, 6, 2);
    PalBlitDib(Args(dc, four, 0, 0, 6, 6));
    EXPECT_EQ(PalDdbCache.count, 0);
    const HDC printer = host::GdiCreatePrinterDC(host::PrinterSetup{});
    ASSERT_NE(printer, HDC(0));
    ASSERT_GT(StartDocA(printer, nullptr), 0);
    StartPage(printer);
    PalBlitDib(Args(printer, d, 0, 0, 5, 4));
    EndPage(printer);
    EndDoc(printer);
    DeleteDC(printer);
    EXPECT_EQ(PalDdbCache.count, 0);
    const auto jobs = host::GdiPrintJobs();
    ASSERT_FALSE(jobs.empty());
    ASSERT_FALSE(jobs.back().pages.empty());
    const BYTE* page = jobs.back().pages.back().pixels.data();
    EXPECT_EQ(RGB(page[2], page[1], page[0]), RGB(p[2], p[1], p[0]));
}

TEST_F(PalBlit, AFailedSelectionTurnsTheBitmapPathOffForGood) {
    Start(host::PixelLayout::Rgb565);
    const Dib cached = MakeDib(24, 5, 5, 1);
    PalBlitDib(Args(dc, cached, 0, 0, 5, 5));
    ASSERT_EQ(PalDdbCache.count, 1);
    // The scratch bitmap held by another context cannot be selected.
    const HDC other = CreateCompatibleDC(0);
    ASSERT_NE(SelectObject(other, PalScratchBitmap), HGDIOBJ(0));
    const Dib small = MakeDib(8, 10, 10, 2);
    PalBlitDib(Args(dc, small, 0, 0, 10, 10));
    EXPECT_EQ(PalDdbFailed, 1);
    EXPECT_EQ(PalDdbCache.count, 0);
    EXPECT_EQ(PalScratchBitmap, 0u);
    DeleteDC(other);
    // Plain GDI drew it: the colour as the screen stores it, undithered.
    const RGBQUAD& q = small.info.bmiColors[small.bits[9 * std::size_t(small.stride)]];
    BYTE pixel[2];
    host::EncodePixel(host::PixelLayout::Rgb565, {}, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), pixel);
    EXPECT_EQ(ScreenWord(0, 0), WORD(pixel[0] | pixel[1] << 8));
    // Later pictures go to plain GDI too.
    PalBlitDib(Args(dc, cached, 0, 0, 5, 5));
    EXPECT_EQ(PalDdbCache.count, 0);
}

}  // namespace
