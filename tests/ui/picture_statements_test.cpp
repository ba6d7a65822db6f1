#include <gtest/gtest.h>

#include <cstring>

#include "host/gdi/gdi.h"
#include "picture/bitmap_text.h"
#include "ui_env.h"

namespace {

class PictureStatements : public UiEnv {
protected:
    // The pixel's blue, green and red bytes as 0x00BBGGRR.
    static COLORREF At(const Bitmap* b, int x, int y) {
        const BYTE* p = b->rows[y] + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    // Marks column x of every row with the value x in all three bytes.
    static void NumberColumns(Bitmap* b) {
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) std::memset(b->rows[y] + 3 * x, x, 3);
    }
};

TEST_F(PictureStatements, BitmapMakesBlackPicturesOfTheAllowedDepths) {
    Run("bitmap name=bg width=640 height=480\n"
        "bitmap name=grey width=4 height=3 bits=8\n"
        "bitmap name=bad width=4 height=3 bits=16\n"
        "bitmap name=nosize width=4\n"
        "bitmap\n");
    ASSERT_NE(Pic("bg"), nullptr);
    EXPECT_EQ(Pic("bg")->width, 640);
    EXPECT_EQ(Pic("bg")->height, 480);
    EXPECT_EQ(Pic("bg")->bits, 24);
    EXPECT_EQ(At(Pic("bg"), 639, 479), 0u);
    ASSERT_NE(Pic("grey"), nullptr);
    EXPECT_EQ(Pic("grey")->bits, 8);
    EXPECT_EQ(Pic("bad"), nullptr);
    EXPECT_EQ(Pic("nosize"), nullptr);
}

TEST_F(PictureStatements, CropCutsMarginsAway) {
    Run("bitmap name=pic width=50 height=20");
    NumberColumns(Pic("pic"));
    Run("crop name=pic left=10 right=10\ncrop name=pic top=2 bottom=3");
    const Bitmap* pic = Pic("pic");
    EXPECT_EQ(pic->width, 30);
    EXPECT_EQ(pic->height, 15);
    EXPECT_EQ(At(pic, 0, 0), RGB(10, 10, 10));
    EXPECT_EQ(At(pic, 29, 14), RGB(39, 39, 39));
    // A string of that name is no picture: nothing happens.
    Run("s=1\ncrop name=s left=1\ncrop name=viewer left=1");
    EXPECT_EQ(Str("s"), "1");
}

TEST_F(PictureStatements, ScaleKeepsTheAspectRatioOfTheMissingSide) {
    struct Case {
        const char* line;
        int width, height;
    };
    const Case cases[] = {
        {"scale name=pic width=100", 100, 75},
        {"scale name=pic height=30", 40, 30},
        {"scale name=pic width=10 height=10", 10, 10},
        {"scale name=pic", 400, 300},  // neither side: nothing
    };
    for (const Case& c : cases) {
        Run("bitmap name=pic width=400 height=300");
        Run(c.line);
        EXPECT_EQ(Pic("pic")->width, c.width) << c.line;
        EXPECT_EQ(Pic("pic")->height, c.height) << c.line;
    }
}

TEST_F(PictureStatements, RectPaintsTheGivenArea) {
    struct Case {
        const char* line;
        RECT red;  // the area that turns red; the rest stays black
    };
    const Case cases[] = {
        {"rect name=pic innerColor=#FF0000", {0, 0, 40, 30}},
        {"rect name=pic innerColor=#FF0000 width=10 height=10", {0, 0, 10, 10}},
        {"rect name=pic innerColor=#FF0000 left=5 top=6 width=10 height=4", {5, 6, 15, 10}},
        {"rect name=pic innerColor=#FF0000 right=30 width=10 bottom=20 height=5", {20, 15, 30, 20}},
        {"rect name=pic innerColor=#FF0000 left=30", {30, 0, 40, 30}},
    };
    for (const Case& c : cases) {
        Run("bitmap name=pic width=40 height=30");
        Run(c.line);
        const Bitmap* pic = Pic("pic");
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const POINT pt{x, y};
                const COLORREF want = PtInRect(&c.red, pt) ? RGB(255, 0, 0) : 0;
                wrong += At(pic, x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.line;
    }
}

TEST_F(PictureStatements, RotateTurnsByMinusTheAngleAndFlipMirrors) {
    Run("bitmap name=pic width=30 height=20");
    std::memset(Pic("pic")->rows[0], 0xFF, 3);  // top-left pixel white
    Run("rotate name=pic angle=90");
    ASSERT_EQ(Pic("pic")->width, 20);
    ASSERT_EQ(Pic("pic")->height, 30);
    EXPECT_EQ(At(Pic("pic"), 0, 29), RGB(255, 255, 255));  // turned counter-clockwise
    Run("rotate name=pic");  // 90 again: upside down now
    EXPECT_EQ(Pic("pic")->width, 30);
    EXPECT_EQ(At(Pic("pic"), 29, 19), RGB(255, 255, 255));
    Run("rotate name=pic angle=45");  // refused: the picture stays
    EXPECT_EQ(At(Pic("pic"), 29, 19), RGB(255, 255, 255));
    Run("flip name=pic horz=1");
    EXPECT_EQ(At(Pic("pic"), 0, 19), RGB(255, 255, 255));
    Run("flip name=pic vert=1");
    EXPECT_EQ(At(Pic("pic"), 0, 0), RGB(255, 255, 255));
}

TEST_F(PictureStatements, BlurAndSpreadPadTheirPictures) {
    Run("bitmap name=pic width=10 height=8\nblur name=pic radius=2");
    EXPECT_EQ(Pic("pic")->width, 14);
    EXPECT_EQ(Pic("pic")->height, 12);
    Run("bitmap name=mask width=10 height=8 bits=8\nspread name=mask radius=3");
    EXPECT_EQ(Pic("mask")->width, 16);
    Run("spread name=pic");  // a 24-bit picture cannot spread: it stays
    EXPECT_EQ(Pic("pic")->width, 14);
}

// The font the text statement renders with by default, at a height.
LOGFONTA TextFont(int height) {
    LOGFONTA font;
    font.lfHeight = -height;
    font.lfWeight = 400;
    font.lfClipPrecision = 16;
    font.lfQuality = 2;
    font.lfPitchAndFamily = 2;
    std::strcpy(font.lfFaceName, "Arial");
    return font;
}

// The bounding box of the pixels where the picture is not white.
RECT InkBox(const Bitmap* b) {
    RECT box{b->width, b->height, -1, -1};
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            const BYTE* p = b->rows[y] + (b->bits / 8) * x;
            const bool ink = b->bits == 8 ? p[0] != 0 : (p[0] != 255 || p[1] != 255 || p[2] != 255);
            if (!ink) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
}

TEST_F(PictureStatements, TextIsCentredByItsMeasuredBox) {
    Run("bitmap name=pic width=200 height=80\nrect name=pic");
    Run("text name=pic text=Hello");
    // The mask the statement renders: 20-pixel Arial.
    LOGFONTA font = TextFont(20);
    Bitmap* mask = BitRenderText(&font, "Hello", FALSE, 0);
    ASSERT_NE(mask, nullptr);
    const RECT ink = InkBox(mask);
    const int dx = (200 - mask->width) / 2, dy = (80 - mask->height) / 2;
    const RECT painted = InkBox(Pic("pic"));
    EXPECT_EQ(painted.left, ink.left + dx);
    EXPECT_EQ(painted.top, ink.top + dy);
    EXPECT_EQ(painted.right, ink.right + dx);
    EXPECT_EQ(painted.bottom, ink.bottom + dy);
    // Full coverage paints the default colour, black.
    int full = 0;
    for (int y = 0; y < mask->height; ++y)
        for (int x = 0; x < mask->width; ++x)
            if (mask->rows[y][x] == 255) {
                ++full;
                EXPECT_EQ(At(Pic("pic"), x + dx, y + dy), 0u);
            }
    EXPECT_GT(full, 0);
    BitDestroy(mask);
}

TEST_F(PictureStatements, TheOutlineIsARingAroundTheText) {
    Run("bitmap name=pic width=120 height=60\nrect name=pic\n"
        "text name=pic text=Hi textHeight=30 outline=2 innerColor=#0000FF outerColor=#00FF00");
    LOGFONTA font = TextFont(30);
    Bitmap* mask = BitRenderText(&font, "Hi", FALSE, 0);
    ASSERT_NE(mask, nullptr);
    const int dx = (120 - mask->width) / 2, dy = (60 - mask->height) / 2;
    auto ink = [&](int x, int y) {
        x -= dx, y -= dy;
        return x >= 0 && y >= 0 && x < mask->width && y < mask->height ? mask->rows[y][x] : 0;
    };
    // The distance (largest of |dx| and |dy|) to the nearest inked pixel, up to 4.
    auto distance = [&](int x, int y) {
        for (int d = 0; d <= 3; ++d)
            for (int v = -d; v <= d; ++v)
                for (int u = -d; u <= d; ++u)
                    if (ink(x + u, y + v) != 0) return d;
        return 4;
    };
    int ring = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const COLORREF c = At(Pic("pic"), x, y);
            const int d = distance(x, y);
            if (ink(x, y) == 255) {
                EXPECT_EQ(c, RGB(0, 0, 255)) << x << "," << y;  // the text itself
            } else if (d == 1 && ink(x - 1, y) + ink(x + 1, y) + ink(x, y - 1) + ink(x, y + 1) >= 255) {
                ++ring;  // right beside full ink: the ring's colour
                EXPECT_GT(GetGValue(c), 200) << x << "," << y;
                EXPECT_LT(GetRValue(c), 60) << x << "," << y;
            } else if (d > 3) {
                EXPECT_EQ(c, RGB(255, 255, 255)) << x << "," << y;  // beyond the grown shape
            }
        }
    EXPECT_GT(ring, 10);
    BitDestroy(mask);
}

TEST_F(PictureStatements, TextWithoutPictureOrTextDoesNothing) {
    Run("bitmap name=pic width=20 height=20\nrect name=pic\ntext name=pic\ntext text=x name=nosuch");
    EXPECT_EQ(InkBox(Pic("pic")).right, -1);
}

}  // namespace
