// Fills, DIB transfers and blits on a monitor of every pixel layout, on a
// window partly covered by another: each pixel equals the colour the call
// means, stored as the monitor stores one pixel, and nothing outside the
// visible part of the target changes.
#include <functional>
#include <random>

#include "gdi_fixture.h"

namespace {

using gditest::Inside;

constexpr RECT kWindow{4, 3, 60, 40};
constexpr RECT kCover{30, 10, 80, 20};
constexpr COLORREF kBackground = RGB(17, 34, 51);

struct Dib {
    BITMAPINFO info{};
    std::vector<BYTE> bits;
    int stride = 0;

    // The colour of column x of row y counted from the bottom.
    COLORREF At(LONG x, LONG y) const {
        const BYTE* row = bits.data() + std::size_t(y) * std::size_t(stride);
        const int depth = info.bmiHeader.biBitCount;
        auto table = [&](unsigned i) {
            const RGBQUAD& q = info.bmiColors[i];
            return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        };
        switch (depth) {
        case 1: return table((row[x / 8] >> (7 - x % 8)) & 1);
        case 4: return table(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
        case 8: return table(row[x]);
        case 16: {
            const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
            auto widen = [](unsigned v) { return BYTE((v << 3) | (v >> 2)); };
            return RGB(widen((w >> 10) & 31), widen((w >> 5) & 31), widen(w & 31));
        }
        default: {
            const BYTE* p = row + std::size_t(x) * std::size_t(depth / 8);
            return RGB(p[2], p[1], p[0]);
        }
        }
    }
};

Dib RandomDib(int depth, LONG width, LONG height, unsigned seed) {
    std::mt19937 rng(seed);
    Dib dib;
    dib.info.bmiHeader.biWidth = width;
    dib.info.bmiHeader.biHeight = height;
    dib.info.bmiHeader.biBitCount = WORD(depth);
    for (RGBQUAD& q : dib.info.bmiColors) q = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    dib.stride = int((width * depth + 31) / 32 * 4);
    dib.bits.resize(std::size_t(dib.stride) * std::size_t(height));
    for (BYTE& b : dib.bits) b = BYTE(rng());
    return dib;
}

class EveryLayout : public gditest::DesktopTest {
protected:
    void UseMonitor(host::PixelLayout layout) {
        if (cover) DestroyWindow(cover);
        if (window) DestroyWindow(window);
        host::MonitorSetup m;
        m.rect = {0, 0, 96, 64};
        m.layout = layout;
        ASSERT_TRUE(host::ConfigureMonitors({m}));
        gditest::PaintScreen(kBackground);
        window = Popup(kWindow);
        cover = Popup(kCover);
        ASSERT_NE(window, HWND(0));
        ASSERT_NE(cover, HWND(0));
        background = Stored(kBackground);
    }

    // The colour as the monitor stores it.
    COLORREF Stored(COLORREF colour) const {
        const host::Monitor* m = host::MonitorAt(0);
        BYTE pixel[4] = {};
        host::EncodePixel(m->layout, m->palette, colour, pixel);
        return host::DecodePixel(m->layout, m->palette, pixel);
    }

    // Compares the window's visible client pixels with want(client x, y)
    // (nullopt: untouched) and every other pixel with the background.
    void Expect(const std::function<std::optional<COLORREF>(LONG, LONG)>& want, const char* what) {
        const host::Monitor* m = host::MonitorAt(0);
        int mismatches = 0;
        for (LONG y = 0; y < m->Height(); ++y)
            for (LONG x = 0; x < m->Width(); ++x) {
                std::optional<COLORREF> colour;
                if (Inside(kWindow, x, y) && !Inside(kCover, x, y)) colour = want(x - kWindow.left, y - kWindow.top);
                const COLORREF expected = colour ? Stored(*colour) : background;
                if (m->PixelAt(x, y) != expected && ++mismatches <= 3)
                    ADD_FAILURE() << what << " at (" << x << "," << y << "): " << std::hex << m->PixelAt(x, y)
                                  << " want " << expected;
            }
        EXPECT_EQ(mismatches, 0) << what;
    }

    HWND window = 0, cover = 0;
    COLORREF background = 0;
};

const host::PixelLayout kLayouts[] = {
    host::PixelLayout::Bgrx32, host::PixelLayout::Rgbx32, host::PixelLayout::Xbgr32,
    host::PixelLayout::Xrgb32, host::PixelLayout::Bgr24,  host::PixelLayout::Rgb24,
    host::PixelLayout::Rgb565, host::PixelLayout::Rgb555, host::PixelLayout::Pal8,
};

TEST_F(EveryLayout, FillRectStoresTheBrushColourOnTheVisiblePart) {
    for (host::PixelLayout layout : kLayouts) {
        UseMonitor(layout);
        HDC dc = GetDC(window);
        for (COLORREF colour : {RGB(200, 100, 50), RGB(0, 0, 0), RGB(255, 255, 255), RGB(7, 7, 7)}) {
            HBRUSH brush = CreateSolidBrush(colour);
            const RECT r{-5, 2, 40, 30};
            ASSERT_TRUE(FillRect(dc, &r, brush));
            DeleteObject(brush);
            Expect([&](LONG x, LONG y) -> std::optional<COLORREF> {
                if (x < 40 && y >= 2 && y < 30) return colour;
                return std::nullopt;
            }, "fill");
            gditest::PaintScreen(kBackground);
        }
        ReleaseDC(window, dc);
    }
}

TEST_F(EveryLayout, DibTransfersOfEveryDepthStoreEachSourcePixel) {
    for (host::PixelLayout layout : kLayouts) {
        for (int depth : {1, 4, 8, 16, 24, 32}) {
            UseMonitor(layout);
            const LONG w = 37, h = 23;
            const Dib dib = RandomDib(depth, w, h, unsigned(depth) * 31 + unsigned(layout));
            HDC dc = GetDC(window);
            // 40 columns from source column 2: the last five lie past the picture.
            const int xSrc = 2, ySrc = 1, width = 40, height = 20, x0 = 3, y0 = 2;
            SetDIBitsToDevice(dc, x0, y0, width, height, xSrc, ySrc, 0, UINT(h), dib.bits.data(), &dib.info,
                              DIB_RGB_COLORS);
            Expect([&](LONG x, LONG y) -> std::optional<COLORREF> {
                if (x < x0 || x >= x0 + width || y < y0 || y >= y0 + height) return std::nullopt;
                const LONG column = xSrc + (x - x0), row = ySrc + (height - 1 - (y - y0));
                if (column >= w || row >= h) return std::nullopt;
                return dib.At(column, row);
            }, "SetDIBitsToDevice");
            gditest::PaintScreen(kBackground);

            // Stretched and mirrored across: each pixel takes the source pixel under its centre.
            const int dw = 50, dh = 30;
            StretchDIBits(dc, 1 + dw, 1, -dw, dh, 0, 0, w, h, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
            Expect([&](LONG x, LONG y) -> std::optional<COLORREF> {
                if (x < 1 || x >= 1 + dw || y < 1 || y >= 1 + dh) return std::nullopt;
                const LONG u = dw - 1 - (x - 1), v = y - 1;
                return dib.At(LONG((2 * u + 1) * w / (2 * dw)), LONG(h - 1 - (2 * v + 1) * h / (2 * dh)));
            }, "StretchDIBits");
            ReleaseDC(window, dc);
        }
    }
}

TEST_F(EveryLayout, BlitFromAMemoryContextCopiesItsPixels) {
    for (host::PixelLayout layout : kLayouts) {
        UseMonitor(layout);
        HDC screen = GetDC(window);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 30, 20);
        HGDIOBJ old = SelectObject(memory, bitmap);
        for (int i = 0; i < 6; ++i) {
            HBRUSH brush = CreateSolidBrush(RGB(40 * i, 255 - 30 * i, 90));
            const RECT band{5 * i, 0, 5 * i + 5, 20};
            FillRect(memory, &band, brush);
            DeleteObject(brush);
        }
        ASSERT_TRUE(BitBlt(screen, 10, 5, 30, 20, memory, 0, 0, SRCCOPY));
        Expect([&](LONG x, LONG y) -> std::optional<COLORREF> {
            if (x < 10 || x >= 40 || y < 5 || y >= 25) return std::nullopt;
            const int i = (x - 10) / 5;
            // The memory bitmap holds the colour as a bitmap of the screen's depth stores it.
            return Stored(RGB(40 * i, 255 - 30 * i, 90));
        }, "BitBlt");
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, screen);
    }
}

}  // namespace
