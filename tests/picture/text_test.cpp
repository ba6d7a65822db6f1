/*
 * Checks text rendered to 8-bit coverage pictures. Glyph shapes depend on the fonts of the host,
 * so no pixels are stored: the sharp rendering is compared with the extent that DrawTextA
 * measures, and the smoothed one with a sharp rendering at four times the height, reduced block by
 * block. The sharp test thus supports the smoothed one. Both also check that the caller's font
 * height is unchanged after the call.
 */
#include "picture/bitmap_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bitmap_testing.h"

namespace {

using bitmap_testing::BitmapPtr;

LOGFONTA Font(const char* face, LONG height) {
    LOGFONTA font;
    font.lfHeight = height;
    std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
    return font;
}

// The extent the host's DrawTextA measures for the text in the font.
SIZE Measure(const LOGFONTA& font, const char* text, UINT format) {
    const HFONT handle = CreateFontIndirectA(&font);
    const HDC dc = CreateCompatibleDC(0);
    // The previous object is kept so that it can be selected back before the clean-up, as GDI does
    // not delete a font that is still selected into a device context.
    const HGDIOBJ old = SelectObject(dc, handle);
    RECT box{0, 0, 0, 0};
    // DT_CALCRECT makes the call enlarge the empty box instead of drawing. DT_NOPREFIX keeps "&"
    // as a visible character; otherwise it would be swallowed as an underline mark and "Wg|&x"
    // would measure too narrow.
    DrawTextA(dc, text, -1, &box, format | DT_CALCRECT | DT_NOPREFIX | DT_VCENTER);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(handle);
    return SIZE{box.right - box.left, box.bottom - box.top};
}

struct TextCase {
    const char* face;
    // Negative heights give the character height, positive ones the height of the whole cell.
    LONG height;
    const char* text;
    UINT format;
};

const TextCase kCases[] = {
    {"Arial", -20, "Hello", DT_LEFT},
    {"Arial", -13, "The quick brown fox", DT_SINGLELINE | DT_CENTER},
    {"Times New Roman", 24, "Wg|&x", DT_RIGHT},
    {"Arial", -16, "two\nlines", DT_LEFT},
};

TEST(BitRenderText, SharpCoverageHasTheMeasuredExtent) {
    for (const TextCase& c : kCases) {
        LOGFONTA font = Font(c.face, c.height);
        const SIZE size = Measure(font, c.text, c.format);
        // An empty measurement would make the size comparisons below meaningless, so the test
        // stops here.
        ASSERT_GT(size.cx, 0) << c.text;
        BitmapPtr bmp(BitRenderText(&font, c.text, FALSE, c.format));
        ASSERT_TRUE(bmp) << c.text;
        EXPECT_STREQ(bmp->name, "text");
        EXPECT_EQ(bmp->bits, 8);
        EXPECT_EQ(bmp->width, size.cx) << c.text;
        EXPECT_EQ(bmp->height, size.cy) << c.text;
        int ink = 0;
        for (int y = 0; y < bmp->height; ++y) {
            for (int x = 0; x < bmp->width; ++x) {
                const int v = bmp->rows[y][x];
                ASSERT_TRUE(v == 0 || v == 255) << v;
                ink += v != 0;
            }
        }
        // Some ink but not all ink: a blank or a solid picture of the right size would pass the
        // earlier checks.
        EXPECT_GT(ink, 0) << c.text;
        EXPECT_LT(ink, bmp->width * bmp->height) << c.text;
        EXPECT_EQ(font.lfHeight, c.height);
    }
}

TEST(BitRenderText, SmoothedCoverageIsTheFourTimesDrawingInBlocks) {
    for (const TextCase& c : kCases) {
        LOGFONTA font = Font(c.face, c.height);
        LOGFONTA big = Font(c.face, c.height * 4);
        const SIZE size = Measure(big, c.text, c.format);
        BitmapPtr smooth(BitRenderText(&font, c.text, TRUE, c.format));
        ASSERT_TRUE(smooth) << c.text;
        EXPECT_EQ(font.lfHeight, c.height);  // restored
        EXPECT_EQ(font.lfWidth, 0);
        // Rounded up to 16 pixels across and 4 down, then divided by 4.
        EXPECT_EQ(smooth->width, (size.cx + 15) / 16 * 16 / 4) << c.text;
        // A measured 181 by 77 becomes 192 by 80 after rounding up, and so 48 by 20.
        EXPECT_EQ(smooth->height, (size.cy + 3) / 4) << c.text;
        if (c.format != DT_LEFT) continue;  // other alignments place the text in the wider box
        // Left-aligned, the drawing matches the sharp rendering at four times the
        // size: each pixel counts the ink of its block's upper and lower halves.
        BitmapPtr sharp(BitRenderText(&big, c.text, FALSE, c.format));
        ASSERT_TRUE(sharp);
        for (int y = 0; y < smooth->height; ++y) {
            for (int x = 0; x < smooth->width; ++x) {
                int upper = 0, lower = 0;
                for (int dy = 0; dy < 4; ++dy) {
                    for (int dx = 0; dx < 4; ++dx) {
                        const int sx = 4 * x + dx, sy = 4 * y + dy;
                        // Rounding up can make the smoothed picture reach past the sharp one;
                        // places outside it count as blank.
                        const bool ink = sx < sharp->width && sy < sharp->height && sharp->rows[sy][sx] != 0;
                        (dy < 2 ? upper : lower) += ink;
                    }
                }
                // Each half is rounded down on its own: one inked pixel in both halves gives 15 +
                // 15 = 30, whereas two counted together would give 31.
                ASSERT_EQ(smooth->rows[y][x], upper * 126 / 8 + lower * 126 / 8) << c.text << " " << x << "," << y;
            }
        }
    }
}

TEST(BitRenderText, CoverageSteps) {
    // A full block gives 252, half a block 126, one bit 15: the values met in a
    // smoothed rendering are sums of two entries of 0, 15, 31, 47, 63, 78, 94, 110, 126.
    LOGFONTA font = Font("Arial", -30);
    BitmapPtr smooth(BitRenderText(&font, "Hi", TRUE, DT_LEFT));
    ASSERT_TRUE(smooth);
    // Entry n is n * 126 / 8 rounded down, for n inked pixels among the 8 of a half block.
    const int steps[9] = {0, 15, 31, 47, 63, 78, 94, 110, 126};
    bool full = false;
    for (int y = 0; y < smooth->height; ++y) {
        for (int x = 0; x < smooth->width; ++x) {
            const int v = smooth->rows[y][x];
            bool found = false;
            for (int a : steps)
                for (int b : steps) found |= a + b == v;
            ASSERT_TRUE(found) << v;
            full |= v == 252;
        }
    }
    EXPECT_TRUE(full);  // the stems of "H" cover whole blocks
}

TEST(BitRenderText, NoTextNoPicture) {
    LOGFONTA font = Font("Arial", -20);
    EXPECT_EQ(BitRenderText(&font, nullptr, FALSE, 0), nullptr);
    EXPECT_EQ(BitRenderText(nullptr, "x", FALSE, 0), nullptr);
}

}  // namespace
