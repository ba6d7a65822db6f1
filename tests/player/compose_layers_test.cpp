// The background canvas and its cache, the picture's shadow and border,
// captions against the host's text extents, outline rims and the banner.
#include <cmath>
#include <cstring>

#include "compose_testing.h"
#include "picture/bitmap_text.h"
#include "player/compose.h"
#include "player/launch_state.h"
#include "player_fixture.h"

namespace {

using namespace compose_testing;

class Layers : public PlayerTest {
protected:
    void TearDown() override {
        Launch = LaunchState();
        SoundInSaver = 0;
        PlayerTest::TearDown();
    }
    BitmapPtr ComposeShow(const showbuilder::Show& show, int width, int height, int index = 0, int banner = 1) {
        Save(0, show);
        ShowHeader* read = ShowReadFile(0);
        EXPECT_NE(read, nullptr);
        if (!read) return nullptr;
        BitmapPtr out(ShowComposeSlide(read, index, width, height, banner));
        ShowFree(read);
        return out;
    }
};

struct TileCase {
    const char* what;
    std::int32_t fit;
    int pw, ph;
    // Canvas point (x, y) shows source ((x - ox) * sx mod pw', ...) where the
    // sized picture is pw' x ph'.
    double ox, oy, sx, sy;
};

TEST_F(Layers, BackgroundPicturesAreSizedByFitAndTiledAroundACentredTile) {
    const TileCase cases[] = {
        {"own size, tiled from (-100, -75)", 0, 200, 150, -100, -75, 1, 1},
        {"inside", 1, 800, 600, 0, 0, 2, 2},
        {"fill crops the centre", 2, 300, 400, 0, -87.5 * 4 / 3, 0.75, 0.75},
        {"stretch keeps a picture of the canvas height", 3, 200, 300, 100, 0, 1, 1},
        {"stretch when both sides differ", 3, 200, 150, 0, 0, 0.5, 0.5},
        {"inside the margins, tiled", 4, 800, 600, 40, 30, 2.5, 2.5},
    };
    for (const TileCase& c : cases) {
        const std::string name = "bg" + std::to_string(c.pw) + "x" + std::to_string(c.ph) + ".jpg";
        if (!std::filesystem::exists(dir / name)) SaveCells(dir.prefix() + name, c.pw, c.ph);
        showbuilder::Show show = PlainShow(1);
        show.marginX = show.marginY = 10;
        show.slides[0].background = {1, 0, 0, dir.prefix() + name, c.fit, 0, 0};
        BitmapPtr canvas = ComposeShow(show, 400, 300);
        ASSERT_TRUE(canvas) << c.what;
        // The sized picture repeats every pw x ph source pixels.
        int checked = 0;
        for (int y = 1; y < 300; y += 4) {
            for (int x = 1; x < 400; x += 4) {
                double sx = (x + 0.5 - c.ox) * c.sx, sy = (y + 0.5 - c.oy) * c.sy;
                sx = std::fmod(std::fmod(sx, c.pw) + c.pw, c.pw);
                sy = std::fmod(std::fmod(sy, c.ph) + c.ph, c.ph);
                const double fx = std::fmod(sx, kCell), fy = std::fmod(sy, kCell);
                const double margin = 3 + 2 * std::max(c.sx, 1.0);
                if (fx < margin || fx > kCell - margin || fy < margin || fy > kCell - margin) continue;
                ASSERT_LE(Distance(PixelAt(canvas.get(), x, y), CellColour(int(sx) / kCell, int(sy) / kCell)), 6)
                    << c.what << " at " << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 200) << c.what;
    }
}

TEST_F(Layers, EqualBackgroundsAreMadeOnceAndUnreadableOnesShowTheirColour) {
    SaveCells(dir.prefix() + "bg.jpg", 400, 300);
    showbuilder::Show show = PlainShow(3);
    const showbuilder::Background block{1, std::int32_t(RGB(9, 8, 7)), 0, dir.prefix() + "bg.jpg", 3, 0, 0};
    show.slides[0].background = show.slides[1].background = block;
    show.slides[2].useShowBackground = 1;
    show.defaultBackground = block;
    Save(0, show);
    ShowHeader* read = ShowReadFile(0);
    ASSERT_NE(read, nullptr);
    BitmapPtr first(ShowComposeSlide(read, 0, 400, 300, 1));
    ASSERT_TRUE(first);
    // With the file gone, equal blocks at the same size still show the
    // picture: the canvas was kept.
    std::filesystem::remove(dir / "bg.jpg");
    for (int index : {1, 2}) {
        BitmapPtr again(ShowComposeSlide(read, index, 400, 300, 1));
        ASSERT_TRUE(again);
        EXPECT_EQ(std::memcmp(again->rows[0], first->rows[0], 400 * 300 * 3), 0) << index;
    }
    // Another size builds anew, and the unreadable picture leaves the colour.
    BitmapPtr other(ShowComposeSlide(read, 1, 200, 150, 1));
    ASSERT_TRUE(other);
    EXPECT_EQ(PixelAt(other.get(), 100, 75), RGB(9, 8, 7));
    ShowFree(read);
}

TEST_F(Layers, BorderAndShadowFrameThePicture) {
    SaveCells(dir.prefix() + "cells.jpg", 100, 100);
    showbuilder::Show show = PlainShow(1);
    showbuilder::Slide& s = show.slides[0];
    s.pictureOn = 1, s.pictureName = dir.prefix() + "cells.jpg", s.fit = 0;
    s.background = {0, std::int32_t(RGB(200, 200, 200)), 1, "", 0, 0, 1};
    // Native size on 320 x 240: the picture covers (110, 70) to (210, 170).
    BitmapPtr canvas = ComposeShow(show, 320, 240);
    ASSERT_TRUE(canvas);
    for (int i = 109; i <= 210; ++i) {
        EXPECT_EQ(PixelAt(canvas.get(), i, 69), RGB(0, 0, 0)) << i;
        EXPECT_EQ(PixelAt(canvas.get(), i, 170), RGB(0, 0, 0)) << i;
    }
    for (int i = 70; i < 170; ++i) {
        EXPECT_EQ(PixelAt(canvas.get(), 109, i), RGB(0, 0, 0)) << i;
        EXPECT_EQ(PixelAt(canvas.get(), 210, i), RGB(0, 0, 0)) << i;
    }
    // The shadow (d = 320 / 160 = 2) darkens a band right of and below the
    // border; outside it and above-left the background stays.
    EXPECT_LT(GetRValue(PixelAt(canvas.get(), 211, 120)), 200);
    EXPECT_LT(GetRValue(PixelAt(canvas.get(), 160, 171)), 200);
    EXPECT_EQ(PixelAt(canvas.get(), 214, 120), RGB(200, 200, 200));
    EXPECT_EQ(PixelAt(canvas.get(), 108, 120), RGB(200, 200, 200));
    EXPECT_EQ(PixelAt(canvas.get(), 160, 68), RGB(200, 200, 200));
}

// The caption's font as the composer makes it for a slide of height H, and
// the text's extent measured by the host at four times its height.
LOGFONTA CaptionFont(std::int32_t height, int H) {
    LOGFONTA font;
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = height * H / 20000;
    return font;
}
SIZE HostExtent(LOGFONTA font, const char* text) {
    font.lfHeight *= 4;
    const HFONT handle = CreateFontIndirectA(&font);
    const HDC dc = CreateCompatibleDC(0);
    const HGDIOBJ old = SelectObject(dc, handle);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(handle);
    return size;
}

// The smallest rectangle holding every pixel that is not black.
RECT InkBox(const Bitmap* canvas) {
    RECT box{canvas->width, canvas->height, 0, 0};
    for (int y = 0; y < canvas->height; ++y) {
        for (int x = 0; x < canvas->width; ++x) {
            if (PixelAt(canvas, x, y) == 0) continue;
            box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

showbuilder::Caption WhiteCaption(const char* text, std::int32_t align) {
    showbuilder::Caption c;
    c.x = 5000, c.y = 5000;
    c.font.height = -1000;  // a twentieth of the slide height
    c.colour = std::int32_t(RGB(255, 255, 255));
    c.align = align;
    c.text = text;
    return c;
}

TEST_F(Layers, CaptionBoxesFollowTheHostsTextExtents) {
    const char* text = "Harbour at dusk";
    for (int H : {300, 150}) {
        const int W = H * 4 / 3;
        const LOGFONTA font = CaptionFont(-1000, H);
        const SIZE extent = HostExtent(font, text);
        const int w = (extent.cx + 3) / 4, h = (extent.cy + 3) / 4;
        const int ax = W / 2, ay = H / 2;
        // Align 0 left of the anchor, 1 right of it, 2 centred on it.
        const int lefts[] = {ax, ax - w, ax - w / 2};
        for (std::int32_t align : {0, 1, 2}) {
            showbuilder::Show show = PlainShow(1);
            show.slides[0].captions = {WhiteCaption(text, align)};
            BitmapPtr canvas = ComposeShow(show, W, H);
            ASSERT_TRUE(canvas);
            const RECT ink = InkBox(canvas.get());
            const int left = lefts[align], top = ay - h / 2;
            EXPECT_GE(ink.left, left) << align << " at " << H;
            EXPECT_LE(ink.left, left + 3) << align << " at " << H;
            // The text mask comes in whole groups of 4 pixels, and right or
            // centred text reaches into the group's spare pixels.
            EXPECT_LE(ink.right, left + (w + 3) / 4 * 4) << align << " at " << H;
            EXPECT_GE(ink.right, left + w - 3) << align << " at " << H;
            EXPECT_GE(ink.top, top) << align << " at " << H;
            EXPECT_LE(ink.bottom, top + h) << align << " at " << H;
            // A smaller window gives a proportionally smaller text.
            EXPECT_NEAR(ink.bottom - ink.top, H / 20.0 * 0.7, H / 40.0) << H;
        }
    }
}

TEST_F(Layers, OutlineIsTheTextsRimPixelByPixel) {
    const char* text = "Rim";
    const int W = 400, H = 300;
    showbuilder::Show show = PlainShow(1);
    showbuilder::Caption c = WhiteCaption(text, 0);
    c.x = 2000, c.y = 3000;
    c.font.height = -2000;
    c.colour = std::int32_t(RGB(255, 0, 0));
    c.outlineOn = 1;
    c.outlineColour = std::int32_t(RGB(0, 255, 0));
    show.slides[0].captions = {c};
    BitmapPtr canvas = ComposeShow(show, W, H);
    ASSERT_TRUE(canvas);

    LOGFONTA font = CaptionFont(-2000, H);
    const SIZE extent = HostExtent(font, text);
    const int h = (extent.cy + 3) / 4 + 2;
    const int ax = 2000 * W / 10000, ay = 3000 * H / 10000 - h / 2;
    BitmapPtr mask(BitRenderText(&font, text, TRUE, DT_LEFT));
    ASSERT_TRUE(mask);
    auto coverage = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < mask->width && y < mask->height ? int(mask->rows[y][x]) : 0;
    };
    int rim = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The text sits one pixel inside; the rim is the text spread by
            // two pixels right and down, where the text has no ink.
            const int ink = coverage(x - ax - 1, y - ay - 1);
            int spread = 0;
            for (int oy = 0; oy <= 2; ++oy)
                for (int ox = 0; ox <= 2; ++ox)
                    if (ox != 1 || oy != 1) spread = std::max(spread, coverage(x - ax - ox, y - ay - oy));
            const int green = ink ? 0 : spread;
            rim += green > 0;
            ASSERT_EQ(PixelAt(canvas.get(), x, y), RGB(ink, green, 0)) << x << "," << y;
        }
    }
    EXPECT_GT(rim, 100);
}

TEST_F(Layers, ShadowFallsRightAndBelow) {
    showbuilder::Show show = PlainShow(1);
    show.slides[0].background.colour = std::int32_t(RGB(255, 255, 255));
    showbuilder::Caption c = WhiteCaption("Shade", 0);
    c.colour = std::int32_t(RGB(255, 255, 255));
    c.shadowOn = 1;
    c.shadowOpacity = 255;
    c.font.height = -3000;
    show.slides[0].captions = {c};
    BitmapPtr canvas = ComposeShow(show, 400, 300);
    ASSERT_TRUE(canvas);
    // The text is white on white: only the shadow shows, shifted by s.
    RECT dark{400, 300, 0, 0};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (PixelAt(canvas.get(), x, y) != RGB(255, 255, 255)) {
                dark.left = std::min<LONG>(dark.left, x), dark.top = std::min<LONG>(dark.top, y);
                dark.right = std::max<LONG>(dark.right, x + 1), dark.bottom = std::max<LONG>(dark.bottom, y + 1);
            }
    const LOGFONTA font = CaptionFont(-3000, 300);
    const SIZE extent = HostExtent(font, "Shade");
    const int h0 = (extent.cy + 3) / 4, w0 = (extent.cx + 3) / 4;
    const int s = std::max(((h0 / 10 + 1) & ~1) / 2, 1);
    const int left = 200, top = 150 - (h0 + 2 * s) / 2;
    EXPECT_GE(dark.left, left + s - 3);
    EXPECT_LE(dark.right, left + w0 + 2 * s);
    EXPECT_GE(dark.top, top + s - 3);
    EXPECT_LE(dark.bottom, top + h0 + 2 * s);
    EXPECT_LT(dark.left, dark.right);
}

TEST_F(Layers, BannerBandAndTextPerPixelAndWhenItIsShown) {
    const COLORREF bg = RGB(10, 20, 30);
    showbuilder::Show show = PlainShow(1);
    show.slides[0].background.colour = std::int32_t(bg);
    show.bannerOn = 1;
    show.bannerText = "Open day";
    const int w = 400, h = 300;
    for (int middle : {0, 1}) {
        show.bannerMiddle = middle;
        BitmapPtr canvas = ComposeShow(show, w, h);
        ASSERT_TRUE(canvas);
        const int top = h * (middle ? 19 : 34) / 40, bottom = h * (middle ? 21 : 36) / 40;
        // Opacity 200: each channel c * 200 / 255 + d * 55 / 255.
        auto blend = [](int c, int d) { return c * 200 / 255 + d * 55 / 255; };
        const COLORREF band = RGB(blend(128, 10), blend(0, 20), blend(50, 30));
        for (int y = 0; y < h; ++y) {
            const bool inBand = y >= top - h / 40 && y < bottom + h / 40;
            for (int x : {0, 39, 360, 399}) ASSERT_EQ(PixelAt(canvas.get(), x, y), inBand ? band : bg) << x << "," << y;
        }
        // The text is drawn only inside its extent, in its colour over the band.
        int text = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF p = PixelAt(canvas.get(), x, y);
                if (p == band || p == bg) continue;
                ASSERT_TRUE(x >= w / 10 && x < w * 9 / 10 && y >= top && y < bottom) << x << "," << y;
                ++text;
                EXPECT_GE(GetRValue(p), GetRValue(band));
            }
        EXPECT_GT(text, 200);
    }

    // Banner mode -1, a small preview window, and its exceptions.
    show.bannerMiddle = 0;
    auto bannerShown = [&](int mode) {
        BitmapPtr canvas = ComposeShow(show, w, h, 0, mode);
        return PixelAt(canvas.get(), 0, h * 35 / 40) != bg;
    };
    EXPECT_FALSE(bannerShown(-1));
    EXPECT_TRUE(bannerShown(0));
    Launch.windowArg = 77;
    EXPECT_FALSE(bannerShown(1));
    Launch.passwordMode = 1;
    EXPECT_TRUE(bannerShown(1));
    Launch.passwordMode = 0;
    SoundInSaver = 1;
    EXPECT_TRUE(bannerShown(1));
}

TEST_F(Layers, JunkInUnreadAreasComposesAsTheCleanFile) {
    SaveCells(dir.prefix() + "cells.jpg", 200, 150);
    showbuilder::Show show = PlainShow(1);
    show.bannerOn = 1, show.bannerText = "banner";
    showbuilder::Slide& s = show.slides[0];
    s.pictureOn = 1, s.pictureName = dir.prefix() + "cells.jpg";
    s.background = {0, std::int32_t(RGB(1, 2, 3)), 1, "", 0, 0, 1};
    showbuilder::Caption c = WhiteCaption("junk", 2);
    c.outlineOn = 1, c.shadowOn = 1, c.shadowOpacity = 128;
    s.captions = {c, c};
    s.captions[1].y = 2000;
    BitmapPtr clean = ComposeShow(show, 400, 300);
    ASSERT_TRUE(clean);
    showbuilder::Layout at;
    std::vector<std::uint8_t> bytes = showbuilder::WriteShow(show, &at);
    JunkUnreadAreas(bytes, at);
    SaveBytes(0, bytes);
    ShowHeader* read = ShowReadFile(0);
    ASSERT_NE(read, nullptr);
    BitmapPtr junked(ShowComposeSlide(read, 0, 400, 300, 1));
    ShowFree(read);
    ASSERT_TRUE(junked);
    EXPECT_EQ(std::memcmp(junked->rows[0], clean->rows[0], 400 * 300 * 3), 0);
}

}  // namespace

namespace {

TEST_F(Layers, HostileCaptionValuesAreSkippedOrDrawnSafely) {
    showbuilder::Show show = PlainShow(1);
    for (std::int32_t height : {INT32_MAX, INT32_MIN, 0, -20000 * 50}) {
        showbuilder::Caption c = WhiteCaption("x", 2);
        c.font.height = height;
        c.x = INT32_MIN, c.y = INT32_MAX;
        c.outlineOn = c.shadowOn = 1;
        show.slides[0].captions.push_back(c);
    }
    BitmapPtr canvas = ComposeShow(show, 400, 300);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->width, 400);
}

TEST_F(Layers, TilingOriginOfAPictureOfHalfTheCanvas) {
    // 400 x 300 on 800 x 600 at its own size: one tile centred at (200, 150),
    // the tiling starting at (-200, -150).
    SaveCells(dir.prefix() + "tile.jpg", 400, 300);
    showbuilder::Show show = PlainShow(1);
    show.slides[0].background = {1, 0, 0, dir.prefix() + "tile.jpg", 0, 0, 0};
    BitmapPtr canvas = ComposeShow(show, 800, 600);
    ASSERT_TRUE(canvas);
    for (int y = 25; y < 600; y += 50) {
        for (int x = 25; x < 800; x += 50) {
            const int sx = (x + 200) % 400, sy = (y + 150) % 300;
            ASSERT_LE(Distance(PixelAt(canvas.get(), x, y), CellColour(sx / kCell, sy / kCell)), 6) << x << "," << y;
        }
    }
}

TEST_F(Layers, RenderSlideComposesTheCurrentShowWithoutBannerForTheIntro) {
    EXPECT_EQ(ShowRenderSlide(400, 300), nullptr);
    showbuilder::Show show = PlainShow(2);
    show.slides[1].background.colour = std::int32_t(RGB(5, 5, 5));
    show.bannerOn = 1, show.bannerText = "banner";
    Save(0, show);
    CurrentShow = ShowReadFile(0);
    ASSERT_NE(CurrentShow, nullptr);
    SlideIndex = 1;
    for (std::int32_t number : {-1, 0}) {
        CurrentShowNumber = number;
        BitmapPtr canvas(ShowRenderSlide(400, 300));
        ASSERT_TRUE(canvas);
        EXPECT_EQ(PixelAt(canvas.get(), 0, 299 * 35 / 40) == RGB(5, 5, 5), number == -1) << number;
    }
    SlideIndex = 0;
}

}  // namespace
