// BitDraw on the headless desktop: the direct path into the primary surfaces
// and the path through GDI give the same client pixels, covered parts stay
// untouched, and every way of declining ends on the screen all the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>

#include "display/devices/direct_blit.h"
#include "display/palette/palette.h"
#include "display/display_fixture.h"
#include "host/gdi/gdi.h"
#include "picture/bitmap_draw.h"

namespace {

constexpr COLORREF kSentinel = RGB(1, 2, 3);

Bitmap* Picture(std::int32_t width, std::int32_t height, std::int32_t bits, unsigned seed) {
    Bitmap* b = BitCreate("draw", width, height, bits);
    std::mt19937 rng(seed);
    // Smooth gradients with some noise: resampling differences would show.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < b->stride; ++x) b->rows[y][x] = BYTE(x * 5 + y * 3 + (rng() & 15));
    if (bits == 8)
        for (int i = 0; i < 256; ++i) b->palette[i] = BitPaletteEntry{BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
    return b;
}

// Every pixel of every monitor, by screen position.
std::map<std::pair<LONG, LONG>, COLORREF> Screen() {
    std::map<std::pair<LONG, LONG>, COLORREF> pixels;
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        const host::Monitor* m = host::MonitorAt(i);
        for (LONG y = m->rect.top; y < m->rect.bottom; ++y)
            for (LONG x = m->rect.left; x < m->rect.right; ++x) pixels[{x, y}] = m->PixelAt(x, y);
    }
    return pixels;
}

void FillScreen(COLORREF colour) {
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        host::Monitor* m = host::MonitorAt(i);
        for (LONG y = 0; y < m->Height(); ++y)
            for (LONG x = 0; x < m->Width(); ++x)
                host::EncodePixel(m->layout, m->palette, colour, m->Row(y) + std::size_t(x) * std::size_t(m->bytesPerPixel));
    }
}

bool Inside(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

class BitDrawTest : public disptest::DisplayTest {
protected:
    // Monitors of the given layouts: the primary one and one left of it at
    // negative coordinates; a window across both, partly covered.
    void Desktop(host::PixelLayout primary, host::PixelLayout left) {
        std::vector<host::MonitorSetup> setup = disptest::TwoMonitors();
        setup[0].layout = primary;
        setup[1].layout = left;
        ASSERT_TRUE(host::ConfigureMonitors(setup));
        disptest::FreshDisplay();
        PalInit();
        window = Popup(kWindow);
        cover = Popup(kCover);
        ASSERT_NE(window, HWND(0));
        FillScreen(kSentinel);
    }
    void TearDown() override {
        PalShutdown();
        disptest::DisplayTest::TearDown();
    }

    void Draw(const Bitmap* b, const RECT& dest) {
        HDC dc = GetDC(window);
        BitDraw(b, dc, &dest);
        ReleaseDC(window, dc);
    }

    // Pixels of the screen outside the window's visible part must still be the sentinel.
    void ExpectOnlyVisiblePartDrawn(const std::map<std::pair<LONG, LONG>, COLORREF>& pixels, const RECT& destScreen) {
        int wrong = 0;
        for (const auto& [at, colour] : pixels) {
            const bool visible = Inside(kWindow, at.first, at.second) && !Inside(kCover, at.first, at.second) &&
                                 Inside(destScreen, at.first, at.second);
            if (!visible && colour != Stored(at, kSentinel)) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "pixels written outside the visible destination";
    }

    static COLORREF Stored(std::pair<LONG, LONG> at, COLORREF colour) {
        for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
            const host::Monitor* m = host::MonitorAt(i);
            if (!Inside(m->rect, at.first, at.second)) continue;
            BYTE pixel[4] = {};
            host::EncodePixel(m->layout, m->palette, colour, pixel);
            return host::DecodePixel(m->layout, m->palette, pixel);
        }
        return colour;
    }

    // Draws through the direct path, then again with DirectDraw absent, and
    // compares the screens. The shrinking filter resamples each visible piece
    // of a covered window on its own, and the weights at a piece's edge may
    // round one step apart from one resampling of the whole part: `tolerance`.
    void ExpectDirectEqualsGdi(const Bitmap* b, const RECT& dest, const char* what, int tolerance = 0) {
        Draw(b, dest);
        const auto direct = Screen();
        FillScreen(kSentinel);
        host::ModuleSetLibraryPresent("DDRAW.DLL", false);
        disptest::FreshDisplay();
        host::ModuleSetLibraryPresent("DDRAW.DLL", false);
        Draw(b, dest);
        const auto gdi = Screen();
        host::ModuleResetSwitches();
        int differ = 0;
        auto near = [tolerance](COLORREF a, COLORREF b) {
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
            return true;
        };
        for (const auto& [at, colour] : direct)
            if (!near(gdi.at(at), colour) && ++differ <= 3)
                ADD_FAILURE() << what << ": (" << at.first << "," << at.second << ") direct " << std::hex << colour
                              << " gdi " << gdi.at(at);
        EXPECT_EQ(differ, 0) << what;
        RECT screen = dest;
        OffsetRect(&screen, kWindow.left, kWindow.top);
        ExpectOnlyVisiblePartDrawn(direct, screen);
    }

    static constexpr RECT kWindow{-120, 10, 200, 110};
    static constexpr RECT kCover{-30, 40, 50, 70};
    HWND window = 0, cover = 0;
};

TEST_F(BitDrawTest, ScaledPicturesDrawTheSameDirectlyAndThroughTheBuffer) {
    // 32-bit, 24-bit and a converted 32-bit layout; the other monitor 32-bit.
    for (host::PixelLayout layout : {host::PixelLayout::Bgrx32, host::PixelLayout::Bgr24, host::PixelLayout::Rgbx32,
                                     host::PixelLayout::Xrgb32}) {
        Desktop(host::PixelLayout::Bgrx32, layout);
        Bitmap* b = Picture(40, 30, 24, 1);
        ExpectDirectEqualsGdi(b, RECT{5, 5, 305, 95}, "enlarged");
        FillScreen(kSentinel);
        disptest::FreshDisplay();
        ExpectDirectEqualsGdi(b, RECT{-20, 3, 250, 80}, "partly outside the client area");
        BitDestroy(b);
        Bitmap* big = Picture(400, 200, 24, 2);
        FillScreen(kSentinel);
        disptest::FreshDisplay();
        ExpectDirectEqualsGdi(big, RECT{0, 0, 300, 90}, "shrunk", 1);
        BitDestroy(big);
        Bitmap* indexed = Picture(33, 21, 8, 3);
        FillScreen(kSentinel);
        disptest::FreshDisplay();
        ExpectDirectEqualsGdi(indexed, RECT{2, 2, 290, 97}, "8-bit enlarged");
        BitDestroy(indexed);
        DestroyWindow(cover);
        DestroyWindow(window);
        PalShutdown();
    }
}

TEST_F(BitDrawTest, AHugeDestinationShowsTheSamePartAsItsScaledDownCounterpart) {
    Desktop(host::PixelLayout::Bgrx32, host::PixelLayout::Bgrx32);
    // Two rows, black up to a step to grey: a large picture in a destination
    // whose offsets times the picture width leave the range of an int, and a
    // hundredth of both, showing the same source columns at the same scale.
    auto stepped = [](std::int32_t width, std::int32_t step) {
        Bitmap* b = BitCreate("step", width, 2, 24);
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) b->rows[y][3 * x + c] = x < step ? 0 : 250;
        return b;
    };
    auto drawn = [&](const Bitmap* b, const RECT& dest) {
        FillScreen(kSentinel);
        Draw(b, dest);
        std::vector<COLORREF> row;
        for (LONG x = 0; x < 200; ++x) row.push_back(host::MonitorAt(0)->PixelAt(x, kWindow.top + 5));
        return row;
    };
    Bitmap* large = stepped(6000, 2401);
    Bitmap* small = stepped(60, 25);
    const std::vector<COLORREF> huge = drawn(large, RECT{-400000, 0, 600000, 30});
    const std::vector<COLORREF> scaled = drawn(small, RECT{-4000, 0, 6000, 30});
    // The step is resampled smoothly across the visible columns.
    EXPECT_LT(GetGValue(scaled.front()) + 20, GetGValue(scaled.back()));
    for (std::size_t x = 0; x < huge.size(); ++x)
        ASSERT_LE(std::abs(int(GetGValue(huge[x])) - int(GetGValue(scaled[x]))), 1) << "screen x " << x;
    BitDestroy(large);
    BitDestroy(small);
}

TEST_F(BitDrawTest, UnscaledPicturesAreDrawnInBandsOnlyWhereVisible) {
    Desktop(host::PixelLayout::Bgrx32, host::PixelLayout::Bgr24);
    Bitmap* b = Picture(300, 90, 24, 4);
    {
        // The bands lock every monitor and take the rows: nothing reaches GDI.
        BlitEnable(1);
        HDC dc = GetDC(window);
        BITMAPINFO info;
        info.bmiHeader.biWidth = 300;
        info.bmiHeader.biHeight = 90;
        info.bmiHeader.biBitCount = 24;
        ASSERT_EQ(BlitBeginBands(dc, &info, 300, 90, 300, 90, nullptr), 1);
        std::vector<BYTE> dib(std::size_t(900) * 90, 0x40);
        PalBlitArgs a;
        a.dc = dc;
        a.destWidth = a.srcWidth = 300;
        a.destHeight = a.srcHeight = 90;
        a.rows = dib.data();
        a.info = &info;
        a.dibRows = 90;
        a.dibStride = 900;
        EXPECT_EQ(BlitDrawRows(a), 1);
        EXPECT_EQ(BlitEndBands(), 1);
        EXPECT_EQ(BlitDrawRows(a), 0);
        ReleaseDC(window, dc);
        BlitEnable(0);
        EXPECT_EQ(host::MonitorAt(0)->PixelAt(0, 10), RGB(0x40, 0x40, 0x40));
        EXPECT_EQ(host::MonitorAt(0)->PixelAt(0, 45), Stored({0, 45}, kSentinel));  // under the cover
        FillScreen(kSentinel);
    }
    ExpectDirectEqualsGdi(b, RECT{4, 4, 304, 94}, "whole picture visible");
    FillScreen(kSentinel);
    disptest::FreshDisplay();
    // Ten columns left of the client area: the picture starts at column 10.
    ExpectDirectEqualsGdi(b, RECT{-10, 4, 290, 94}, "partly outside");
    BitDestroy(b);
}

// On 15- and 16-bit screens the bands dither with the row converters' 2 x 2
// pattern and GDI's bitmap path with its own tables: the two pictures differ
// by at most one step of a 5-bit channel (8 or 9 levels after widening), and both
// reach exactly the visible part.
TEST_F(BitDrawTest, SixteenBitScreensGetBothDithersWithinOneStep) {
    for (host::PixelLayout layout : {host::PixelLayout::Rgb565, host::PixelLayout::Rgb555}) {
        Desktop(layout, layout);
        Bitmap* b = Picture(300, 90, 24, 8);
        ExpectDirectEqualsGdi(b, RECT{4, 4, 304, 94}, "unscaled", 9);
        BitDestroy(b);
        DestroyWindow(cover);
        DestroyWindow(window);
        PalShutdown();
    }
}

TEST_F(BitDrawTest, LostSurfacesAndFailedLocksEndOnTheScreenAllTheSame) {
    Desktop(host::PixelLayout::Bgrx32, host::PixelLayout::Bgrx32);
    Bitmap* b = Picture(50, 20, 24, 5);
    const RECT dest{0, 0, 320, 100};
    Draw(b, dest);
    const auto clean = Screen();
    FillScreen(kSentinel);
    // Every surface lost for good: the retries are bounded and the picture
    // still arrives through the buffer.
    host::DDrawLoseAllSurfaces(true);
    Draw(b, dest);
    EXPECT_EQ(Screen(), clean);
    FillScreen(kSentinel);
    disptest::FreshDisplay();
    host::DDrawFailLocks(100);
    Draw(b, dest);
    EXPECT_EQ(Screen(), clean);
    host::DDrawClearFaults();
    BitDestroy(b);
}

TEST_F(BitDrawTest, TheDirectDrawingSwitchIsRestored) {
    Desktop(host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565);
    Bitmap* b = Picture(10, 10, 24, 6);
    for (std::int32_t before : {0, 1}) {
        BlitEnable(before);
        Draw(b, RECT{0, 0, 40, 40});
        Draw(b, RECT{0, 0, 10, 10});
        EXPECT_EQ(BlitEnable(0), before);
    }
    BitDestroy(b);
}

TEST_F(BitDrawTest, APrinterContextGetsTheWholePicture) {
    Desktop(host::PixelLayout::Bgrx32, host::PixelLayout::Bgrx32);
    Bitmap* b = Picture(8, 6, 24, 7);
    host::PrinterSetup setup;
    const HDC printer = host::GdiCreatePrinterDC(setup);
    ASSERT_GT(StartDocA(printer, nullptr), 0);
    StartPage(printer);
    const RECT dest{0, 0, 16, 12};
    BitDraw(b, printer, &dest);
    EndPage(printer);
    EndDoc(printer);
    DeleteDC(printer);
    const auto jobs = host::GdiPrintJobs();
    ASSERT_FALSE(jobs.empty());
    const host::PrintedPage& page = jobs.back().pages.back();
    // Enlarged twice by plain GDI: each page pixel is the picture pixel under its centre.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const BYTE* want = b->rows[y / 2] + 3 * (x / 2);
            const BYTE* got = page.pixels.data() + std::size_t(y + setup.offsetY) * std::size_t(page.width) * 3 +
                              3 * std::size_t(x + setup.offsetX);
            ASSERT_EQ(got[0], want[0]) << x << "," << y;
            ASSERT_EQ(got[2], want[2]) << x << "," << y;
        }
    BitDestroy(b);
}

}  // namespace
