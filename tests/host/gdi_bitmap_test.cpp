// Device-dependent bitmaps: row lengths, the layouts a screen probe finds,
// selection rules, and BitBlt / StretchBlt between monochrome, colour and
// screen contexts.
#include <cstring>

#include "gdi_fixture.h"

namespace {

TEST(GdiBitmap, RowLengthsAreRoundedToTwoBytes) {
    host::ResetDesktop();
    struct Case {
        int width, bits;
        LONG rowBytes;
    };
    // A row is the pixel bits rounded up to whole 16-bit words: 17 pixels of 1 bit need 3 bytes
    // and take 4, and 3 pixels of 24 bits need 9 and take 10. Rows of device-independent bitmaps
    // round to 4 bytes instead, so the two lengths must not be mixed.
    const Case cases[] = {{1, 1, 2},  {17, 1, 4}, {3, 8, 4},  {5, 15, 10},
                          {5, 16, 10}, {1, 24, 4}, {3, 24, 10}, {1, 32, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.bits));
        HBITMAP bitmap = CreateBitmap(c.width, 3, 1, UINT(c.bits), nullptr);
        ASSERT_NE(bitmap, 0u);
        BITMAP info;
        ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, 3);
        EXPECT_EQ(info.bmWidthBytes, c.rowBytes);
        EXPECT_EQ(info.bmBitsPixel, c.bits);
        // Eight bytes more than the bitmap holds, so the returned count shows that the copy stops
        // at the bitmap's end, not at the buffer's.
        std::vector<BYTE> bits(std::size_t(c.rowBytes * 3 + 8), 0xAB);
        EXPECT_EQ(GetBitmapBits(bitmap, LONG(bits.size()), bits.data()), c.rowBytes * 3);
        DeleteObject(bitmap);
    }
    EXPECT_EQ(CreateBitmap(4, 4, 2, 8, nullptr), 0u);   // two planes
    EXPECT_EQ(CreateBitmap(4, 4, 1, 12, nullptr), 0u);  // no such depth
    EXPECT_EQ(CreateBitmap(-1, 4, 1, 8, nullptr), 0u);
    // 2^20 x 2^12 pixels of 4 bytes make 2^34 bytes, which would wrap to 0 in 32-bit arithmetic,
    // so the size has to be worked out in a wider type.
    EXPECT_EQ(CreateBitmap(1 << 20, 1 << 12, 1, 32, nullptr), 0u);  // 16 GiB
    // A zero width overrides the other arguments: the height of 5 and the depth of 32 are both
    // dropped.
    HBITMAP empty = CreateBitmap(0, 5, 1, 32, nullptr);  // a 1 x 1 monochrome bitmap
    BITMAP info;
    GetObjectA(empty, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmBitsPixel, 1);
    DeleteObject(empty);
}

TEST(GdiBitmap, CyanProbeReadsTheScreensSixteenBitLayout) {
    struct Case {
        host::PixelLayout layout;
        int bits;
        WORD pixel;
    };
    // Cyan is full green plus full blue. In 5-6-5 that is 0x07E0 + 0x001F = 0x07FF, in 5-5-5
    // 0x03E0 + 0x001F = 0x03FF. With 24 or 32 bits the first two bytes are blue and green, both
    // 0xFF.
    const Case cases[] = {{host::PixelLayout::Rgb565, 16, 0x07FF},
                          {host::PixelLayout::Rgb555, 16, 0x03FF},
                          {host::PixelLayout::Bgrx32, 32, 0xFFFF},
                          {host::PixelLayout::Bgr24, 24, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        host::ResetDesktop();
        host::MonitorSetup setup;
        setup.layout = c.layout;
        ASSERT_TRUE(host::ConfigureMonitors({setup}));
        HDC screen = GetDC(0);
        // Both 16-bit layouts report 16, so the depth alone cannot tell them apart; only the pixel
        // read back below can.
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.bits);
        ReleaseDC(0, screen);
        HDC dc = CreateCompatibleDC(0);
        HBITMAP bitmap = CreateBitmap(1, 1, 1, UINT(c.bits), nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        ASSERT_NE(old, 0u);
        // A COLORREF holds red in its lowest byte, so 0xFFFF00 is blue and green without red.
        HBRUSH cyan = CreateSolidBrush(0xFFFF00);
        RECT r{0, 0, 1, 1};
        FillRect(dc, &r, cyan);
        DeleteObject(cyan);
        BYTE bytes[4] = {};
        GetBitmapBits(bitmap, 4, bytes);
        // Pixels are stored low byte first. Only two bytes are compared, which is the whole pixel
        // at 16 bits and its blue and green at 24 or 32.
        EXPECT_EQ(WORD(bytes[0] | (bytes[1] << 8)), c.pixel);
        // The bitmap has to leave the context first, as a selected bitmap cannot be deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Drops the last monitor layout set in the loop so that later tests start from the default
    // desktop.
    host::ResetDesktop();
}

TEST(GdiBitmap, SelectionRulesAndObjectLifetimes) {
    host::ResetDesktop();
    // Taken before anything is created; the last check compares against it, so an object left
    // behind by any step fails the test.
    const int before = host::GdiObjectCount();
    HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    // The bitmap the new context came with. It is kept so that it can be put back, which is how a
    // bitmap is released without deleting the context.
    HGDIOBJ own = SelectObject(a, bitmap);
    ASSERT_NE(own, 0u);
    EXPECT_EQ(SelectObject(b, bitmap), 0u);  // already in another context
    EXPECT_FALSE(DeleteObject(bitmap));      // still selected
    HDC window = GetDC(0);
    EXPECT_EQ(SelectObject(window, bitmap), 0u);  // only memory contexts take bitmaps
    ReleaseDC(0, window);
    // SelectObject returns what it replaces, here the test's bitmap, which is free from this point
    // and can go into the other context.
    EXPECT_EQ(SelectObject(a, own), bitmap);
    EXPECT_NE(SelectObject(b, bitmap), 0u);
    DeleteDC(b);  // gives the bitmap back
    EXPECT_TRUE(DeleteObject(bitmap));
    // The handle died with the first delete, so a second one reports failure.
    EXPECT_FALSE(DeleteObject(bitmap));
    // Deleting a stock object reports success but does nothing; the next line still gets the
    // brush.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock objects stay
    EXPECT_NE(GetStockObject(BLACK_BRUSH), 0u);
    EXPECT_FALSE(DeleteDC(a + 1));
    DeleteDC(a);
    EXPECT_EQ(host::GdiObjectCount(), before);
}

TEST(GdiBitmap, IndirectCreationCopiesRowsOfTheGivenLength) {
    host::ResetDesktop();
    // 3 x 2 pixels of 16 bits in rows of 8 bytes (6 used).
    const BYTE rows[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    // Describes the source rows, whose length may exceed what the pixels need. The new bitmap uses
    // its own row length, so the 0xEE filler must not turn up in it.
    BITMAP description;
    description.bmWidth = 3;
    description.bmHeight = 2;
    description.bmWidthBytes = 8;
    description.bmBitsPixel = 16;
    // bmBits is a pointer to non-const data, although creating the bitmap only reads from it.
    description.bmBits = const_cast<BYTE*>(rows);
    HBITMAP bitmap = CreateBitmapIndirect(&description);
    ASSERT_NE(bitmap, 0u);
    BYTE out[12] = {};
    // Two rows of 3 x 2 = 6 bytes; 6 is already even, so the bitmap's own rows have no padding.
    EXPECT_EQ(GetBitmapBits(bitmap, 12, out), 12);
    const BYTE want[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(std::memcmp(out, want, 12), 0);
    // The count of 100 exceeds both the bitmap and the 12-byte array, so the clamp also keeps the
    // read inside the array.
    EXPECT_EQ(SetBitmapBits(bitmap, 100, want), 12);  // clamped to the bitmap
    DeleteObject(bitmap);
    description.bmWidthBytes = 4;  // shorter than a row
    EXPECT_EQ(CreateBitmapIndirect(&description), 0u);
}

// A memory context over a new bitmap.
struct MemoryDc {
    // Any pixels passed in must use the bitmap's own layout, with rows rounded up to two bytes.
    // The context's first bitmap is kept in old for the destructor.
    MemoryDc(int width, int height, int bits, const void* pixels = nullptr) {
        dc = CreateCompatibleDC(0);
        bitmap = CreateBitmap(width, height, 1, UINT(bits), pixels);
        old = SelectObject(dc, bitmap);
    }
    // The order matters: the bitmap can be deleted only after old has taken its place, and that
    // needs the context still alive.
    ~MemoryDc() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Reads the bitmap while it stays selected, so a test can look at the result between two
    // blits. Bytes past the bitmap's end stay zero.
    std::vector<BYTE> Bits(std::size_t size) const {
        std::vector<BYTE> out(size);
        GetBitmapBits(bitmap, LONG(size), out.data());
        return out;
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST(GdiBitmap, MonochromeBlitsUseTheTextAndBackgroundColours) {
    host::ResetDesktop();
    // Monochrome to colour: 0 bits take the text colour, 1 bits the
    // background colour of the destination.
    const BYTE pattern[4] = {0xA0, 0, 0x50, 0};  // rows 1010, 0101
    MemoryDc mono(4, 2, 1, pattern), colour(4, 2, 32);
    SetTextColor(colour.dc, RGB(10, 20, 30));
    SetBkColor(colour.dc, RGB(200, 150, 100));
    ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 4, 2, mono.dc, 0, 0, SRCCOPY));
    const std::vector<BYTE> c = colour.Bits(32);
    for (int i = 0; i < 8; ++i) {
        // Each monochrome row takes two bytes, hence the factor 2, and the leftmost pixel is the
        // highest bit. For i = 5 this tests 0x50 against 0x40: the bit is set, so the background
        // colour is expected.
        const bool set = pattern[(i / 4) * 2] & (0x80 >> (i % 4));
        const COLORREF want = set ? RGB(200, 150, 100) : RGB(10, 20, 30);
        // Pixels lie in memory as blue, green, red, so the indices run backwards to fit RGB().
        EXPECT_EQ(RGB(c[4 * i + 2], c[4 * i + 1], c[4 * i]), want) << i;
    }
    // Colour to monochrome: the source's background colour becomes 1.
    MemoryDc back(4, 2, 1);
    // This is the colour the 0 bits received above, so the way back yields the inverted pattern:
    // 0xA0 turns into 0x50 and the reverse.
    SetBkColor(colour.dc, RGB(10, 20, 30));
    ASSERT_TRUE(BitBlt(back.dc, 0, 0, 4, 2, colour.dc, 0, 0, SRCCOPY));
    const std::vector<BYTE> m = back.Bits(4);
    // Four pixels fill only the top half of the byte; the lower four bits are padding and are
    // masked out.
    EXPECT_EQ(m[0] & 0xF0, 0x50);
    EXPECT_EQ(m[2] & 0xF0, 0xA0);
    // WHITENESS reads no source, so a null source context is accepted.
    ASSERT_TRUE(BitBlt(back.dc, 0, 0, 4, 2, 0, 0, 0, WHITENESS));
    EXPECT_EQ(back.Bits(4)[0] & 0xF0, 0xF0);
    EXPECT_FALSE(BitBlt(back.dc, 0, 0, 4, 2, mono.dc, 0, 0, 0x00EE0086));  // SRCPAINT: not offered
}

TEST(GdiBitmap, StretchBltSamplesCentresAndMirrors) {
    host::ResetDesktop();
    // One row of four 32-bit pixels: 1, 2, 3, 4 in the blue byte.
    const BYTE row[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    MemoryDc source(4, 1, 32, row);
    struct Case {
        int x, width;
        std::vector<BYTE> blues;
    };
    // Each destination pixel takes the source pixel under its centre: (2i + 1) x 4 / (2 x width),
    // rounded down. For width 3 that gives 0, 2 and 3, so the blues are 1, 3, 4; for width 2 it
    // gives 1 and 3. A negative width covers the pixels left of x and reverses the order.
    const Case cases[] = {{0, 8, {1, 1, 2, 2, 3, 3, 4, 4}},
                          {0, 2, {2, 4}},
                          {3, -3, {4, 3, 1}},  // mirrored: from x 0 to 2
                          {0, 3, {1, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const int n = int(c.blues.size());
        MemoryDc dest(n, 1, 32);
        ASSERT_TRUE(StretchBlt(dest.dc, c.x, 0, c.width, 1, source.dc, 0, 0, 4, 1, SRCCOPY));
        const std::vector<BYTE> got = dest.Bits(std::size_t(4 * n));
        std::vector<BYTE> blues;
        for (int i = 0; i < n; ++i) blues.push_back(got[std::size_t(4 * i)]);
        EXPECT_EQ(blues, c.blues);
    }
    // Extents and corners at the ends of the coordinate range are refused.
    MemoryDc dest(4, 1, 32);
    // INT32_MIN has no positive counterpart in 32 bits, so an extent like this cannot be mirrored.
    // The next two calls have corners that overflow when the extent is added.
    EXPECT_FALSE(StretchBlt(dest.dc, INT32_MAX, 0, INT32_MIN, 1, source.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dest.dc, 0, 0, 4, 1, source.dc, INT32_MIN, 0, -4, 1, SRCCOPY));
    EXPECT_FALSE(BitBlt(dest.dc, INT32_MAX - 1, 0, 4, 1, source.dc, 0, 0, SRCCOPY));
    // Refused even though the destination is only 4 x 1: the request itself covers 1.6 billion
    // pixels.
    EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 40000, 40000, source.dc, 0, 0, SRCCOPY));
    // The setter returns the previous mode, which shows that a new context starts with
    // BLACKONWHITE. An unknown mode returns 0.
    EXPECT_EQ(SetStretchBltMode(source.dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(source.dc), COLORONCOLOR);
    EXPECT_EQ(SetStretchBltMode(source.dc, 9), 0);
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class GdiScreenBlit : public gditest::DesktopTest {};

TEST_F(GdiScreenBlit, SixteenBitBitmapsReachA565ScreenUnchangedAndReadBack) {
    // 16-bit bitmaps are 5-6-5 here (the primary is not 5-5-5), like the
    // left monitor: blitting keeps every pixel value.
    HWND window = Popup({-150, 10, -50, 40});
    // Pure red, green and blue in 5-6-5, then a value with bits in all three channels.
    const WORD values[4] = {0xF800, 0x07E0, 0x001F, 0x1234};
    MemoryDc bitmap(4, 1, 16, values);
    HDC dc = GetDC(window);
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 8, 2, bitmap.dc, 0, 0, 4, 1, SRCCOPY));
    const host::Monitor* left = host::MonitorAt(1);
    for (int i = 0; i < 8; ++i) {
        // The window's top is at 10, so row 11 is the second row drawn and also proves the
        // vertical stretch. Its left edge, -150, falls on column 10 of this monitor, at two bytes
        // per pixel, and each source pixel covers two columns.
        const BYTE* p = left->Row(11) + std::size_t(2 * (10 + i));
        EXPECT_EQ(WORD(p[0] | (p[1] << 8)), values[i / 2]) << i;
    }
    // And back from the window into a 32-bit bitmap: the screen's colours.
    MemoryDc copy(2, 1, 32);
    ASSERT_TRUE(BitBlt(copy.dc, 0, 0, 2, 1, dc, 0, 0, SRCCOPY));
    const std::vector<BYTE> got = copy.Bits(8);
    // Both pixels copied come from the first value, 0xF800. Its five red bits are all set and must
    // widen to a full 255, not to 248.
    EXPECT_EQ(RGB(got[2], got[1], got[0]), RGB(255, 0, 0));
    ReleaseDC(window, dc);
}

}  // namespace
