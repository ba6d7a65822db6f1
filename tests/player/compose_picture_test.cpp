// The slide area and the picture's placement: pictures of flat coloured
// cells show which source cell lands at each canvas point, compared with the
// placement worked out for each case by hand.
#include <cmath>

#include "compose_testing.h"
#include "player/compose.h"
#include "player_fixture.h"

namespace {

using namespace compose_testing;

constexpr COLORREF kBackground = RGB(0, 0, 255);

struct Box {
    double left, top, right, bottom;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

class Compose : public PlayerTest {
protected:
    // A one-slide show whose slide shows `picture` on the plain background.
    showbuilder::Show OneSlide(const std::string& picture) {
        showbuilder::Show show = PlainShow(1);
        showbuilder::Slide& s = show.slides[0];
        s.pictureOn = 1;
        s.pictureName = dir.prefix() + picture;
        s.background.colour = std::int32_t(kBackground);
        return show;
    }
    BitmapPtr ComposeShow(const showbuilder::Show& show, int width, int height, int index = 0) {
        Save(0, show);
        ShowHeader* read = ShowReadFile(0);
        EXPECT_NE(read, nullptr);
        if (!read) return nullptr;
        BitmapPtr out(ShowComposeSlide(read, index, width, height, 1));
        ShowFree(read);
        return out;
    }
};

// Every fifth canvas point well inside `shown` must show the cell that the
// source point mapped from `source` lies in; points well outside it the
// background. Points near an edge or a cell border are passed over.
void ExpectPlacement(const Bitmap* canvas, Box shown, Box source, const std::string& what) {
    const double scale = source.Width() / shown.Width();
    const double margin = 2 + 2 * std::max(1.0, scale);
    int checked = 0, outside = 0;
    for (int y = 2; y < canvas->height; y += 5) {
        for (int x = 2; x < canvas->width; x += 5) {
            const double cx = x + 0.5, cy = y + 0.5;
            const COLORREF got = PixelAt(canvas, x, y);
            if (cx < shown.left - 3 || cx > shown.right + 3 || cy < shown.top - 3 || cy > shown.bottom + 3) {
                ASSERT_EQ(got, kBackground) << what << " at " << x << "," << y;
                ++outside;
                continue;
            }
            if (cx < shown.left + 3 || cx > shown.right - 3 || cy < shown.top + 3 || cy > shown.bottom - 3) continue;
            const double sx = source.left + (cx - shown.left) * scale;
            const double sy = source.top + (cy - shown.top) * source.Height() / shown.Height();
            const double fx = std::fmod(sx, kCell), fy = std::fmod(sy, kCell);
            if (fx < margin || fx > kCell - margin || fy < margin || fy > kCell - margin) continue;
            const COLORREF want = CellColour(int(sx) / kCell, int(sy) / kCell);
            ASSERT_LE(Distance(got, want), 6) << what << " at " << x << "," << y << " source " << sx << "," << sy;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100) << what;
    if (shown.Width() < canvas->width - 10 || shown.Height() < canvas->height - 10) {
        EXPECT_GT(outside, 10) << what;
    }
}

struct PlaceCase {
    const char* what;
    int pw, ph;
    std::int32_t fit, zoom, offsetX, offsetY, margin;
    Box shown, source;
};

TEST_F(Compose, PicturePlacementByFitZoomOffsetsAndMargins) {
    // On a 4:3 area of 400 x 300.
    const PlaceCase cases[] = {
        {"fit inside fills a 4:3 area", 800, 600, 1, 10000, 0, 0, 0, {0, 0, 400, 300}, {0, 0, 800, 600}},
        {"native size shows the centre", 800, 600, 0, 10000, 0, 0, 0, {0, 0, 400, 300}, {200, 150, 600, 450}},
        {"portrait inside", 300, 400, 1, 10000, 0, 0, 0, {87.5, 0, 312.5, 300}, {0, 0, 300, 400}},
        {"portrait fill cuts top and bottom", 300, 400, 2, 10000, 0, 0, 0, {0, 0, 400, 300}, {0, 87.5, 300, 312.5}},
        {"zoom 20000 shows the middle half", 800, 600, 3, 20000, 0, 0, 0, {0, 0, 400, 300}, {200, 150, 600, 450}},
        {"zoom 0 counts as 10000", 800, 600, 3, 0, 0, 0, 0, {0, 0, 400, 300}, {0, 0, 800, 600}},
        {"offset 5000 moves right by half", 800, 600, 3, 10000, 5000, 0, 0, {200, 0, 400, 300}, {0, 0, 400, 600}},
        {"offset -5000 moves up by half", 800, 600, 3, 10000, 0, -5000, 0, {0, 0, 400, 150}, {0, 300, 800, 600}},
        {"stretch", 300, 400, 3, 10000, 0, 0, 0, {0, 0, 400, 300}, {0, 0, 300, 400}},
        {"unknown fit stretches", 300, 400, 77, 10000, 0, 0, 0, {0, 0, 400, 300}, {0, 0, 300, 400}},
        {"inside within margins", 800, 600, 4, 10000, 0, 0, 10, {40, 30, 360, 270}, {0, 0, 800, 600}},
        // Scaled to fill the margin box, the picture still reaches the slide's
        // edges where it is longer than the box.
        {"fill within margins", 300, 400, 5, 10000, 0, 0, 10, {40, 0, 360, 300}, {0, 59.375, 300, 340.625}},
    };
    for (const PlaceCase& c : cases) {
        const std::string name = "cells" + std::to_string(c.pw) + "x" + std::to_string(c.ph) + ".jpg";
        if (!std::filesystem::exists(dir / name)) SaveCells(dir.prefix() + name, c.pw, c.ph);
        showbuilder::Show show = OneSlide(name);
        show.slides[0].fit = c.fit, show.slides[0].zoom = c.zoom;
        show.slides[0].offsetX = c.offsetX, show.slides[0].offsetY = c.offsetY;
        show.marginX = show.marginY = c.margin;
        BitmapPtr canvas = ComposeShow(show, 400, 300);
        ASSERT_TRUE(canvas) << c.what;
        ASSERT_EQ(canvas->width, 400);
        ASSERT_EQ(canvas->height, 300);
        ExpectPlacement(canvas.get(), c.shown, c.source, c.what);
    }
}

TEST_F(Compose, SlideAreaHasTheShowsAspect) {
    SaveCells(dir.prefix() + "cells.jpg", 800, 600);
    struct AspectCase {
        std::int32_t mode, aw, ah;
        int width, height, W, H;
    };
    const AspectCase cases[] = {{0, 0, 0, 500, 300, 400, 300},  {1, 0, 0, 400, 300, 400, 225},
                                {2, 0, 0, 500, 300, 400, 300},  {2, -3, 0, 500, 300, 400, 300},
                                {2, 200, 300, 500, 300, 200, 300}, {9, 1, 1, 400, 400, 400, 300}};
    for (const AspectCase& c : cases) {
        showbuilder::Show show = OneSlide("cells.jpg");
        show.aspectMode = c.mode, show.aspectWidth = c.aw, show.aspectHeight = c.ah;
        Save(0, show);
        ShowHeader* read = ShowReadFile(0);
        ASSERT_NE(read, nullptr);
        BitmapPtr canvas(ShowComposeSlide(read, 0, c.width, c.height, 1));
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->width, c.W) << c.mode;
        EXPECT_EQ(canvas->height, c.H) << c.mode;
        EXPECT_STREQ(canvas->name, "bitmap2");
        if (c.mode == 2 && c.aw <= 0) {
            // The unset fields are written back.
            EXPECT_EQ(read->aspectWidth, 640);
            EXPECT_EQ(read->aspectHeight, 480);
        }
        ShowFree(read);
    }
}

TEST_F(Compose, IndexOutsideTheSlidesGivesTheBlackPicture) {
    Save(0, PlainShow(2));
    ShowHeader* read = ShowReadFile(0);
    ASSERT_NE(read, nullptr);
    for (int index : {-1, 2}) {
        BitmapPtr black(ShowComposeSlide(read, index, 800, 600, 1));
        ASSERT_TRUE(black);
        EXPECT_STREQ(black->name, "bitmap1");
        EXPECT_EQ(black->width, 4);
        EXPECT_EQ(black->height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(black.get(), x, y), RGB(0, 0, 0));
    }
    ShowFree(read);
}

TEST_F(Compose, TurnsAndMirrorsBeforePlacing) {
    SaveCells(dir.prefix() + "cells.jpg", 300, 400);
    // Turned a quarter clockwise the portrait becomes 400 x 300: cell (i, j)
    // of the turned picture is cell (j, 7 - i) of the file's, which a
    // mirrored view of the cells reads back.
    showbuilder::Show show = OneSlide("cells.jpg");
    show.slides[0].fit = 3;
    show.slides[0].rotation = 90;
    BitmapPtr canvas = ComposeShow(show, 400, 300);
    ASSERT_TRUE(canvas);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 6; ++j) {
            EXPECT_LE(Distance(PixelAt(canvas.get(), i * 50 + 25, j * 50 + 25), CellColour(j, 7 - i)), 6) << i << "," << j;
        }
    }
    show.slides[0].rotation = 0;
    show.slides[0].flipX = 1;
    canvas = ComposeShow(show, 400, 300);
    ASSERT_TRUE(canvas);
    // Stretched 300 x 400 to 400 x 300: a cell is 66.7 x 37.5 canvas pixels.
    EXPECT_LE(Distance(PixelAt(canvas.get(), 33, 18), CellColour(5, 0)), 6);
    EXPECT_LE(Distance(PixelAt(canvas.get(), 366, 281), CellColour(0, 7)), 6);
}

TEST_F(Compose, HostileValuesNeitherCrashNorDivideByZero) {
    SaveCells(dir.prefix() + "cells.jpg", 100, 100);
    struct Hostile {
        std::int32_t fit, zoom, offsetX, offsetY, margin, limitSize, limitWidth, limitHeight;
    };
    const Hostile cases[] = {
        {1, 1, 0, 0, 0, 0, 0, 0},            {1, INT32_MAX, 0, 0, 0, 0, 0, 0}, {3, 10000, INT32_MAX, 0, 0, 0, 0, 0},
        {3, 10000, INT32_MIN, INT32_MIN, 0, 0, 0, 0}, {4, 10000, 0, 0, 50, 0, 0, 0}, {5, 10000, 0, 0, INT32_MAX, 0, 0, 0},
        {4, 10000, 0, 0, INT32_MIN, 0, 0, 0}, {1, 10000, 0, 0, 0, 1, 0, -5},      {2, 30000, 9999, 9999, 49, 1, 1, 1},
        {0, 10000, 0, 0, 0, 1, 50, 40},
    };
    for (const Hostile& c : cases) {
        showbuilder::Show show = OneSlide("cells.jpg");
        show.slides[0].fit = c.fit, show.slides[0].zoom = c.zoom;
        show.slides[0].offsetX = c.offsetX, show.slides[0].offsetY = c.offsetY;
        show.marginX = show.marginY = c.margin;
        show.limitSize = c.limitSize, show.limitWidth = c.limitWidth, show.limitHeight = c.limitHeight;
        BitmapPtr canvas = ComposeShow(show, 200, 150);
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->width, 200);
    }
}

TEST_F(Compose, SizeLimitCapsEnlargedPictures) {
    SaveCells(dir.prefix() + "cells.jpg", 100, 100);
    showbuilder::Show show = OneSlide("cells.jpg");
    show.limitSize = 1, show.limitWidth = 150, show.limitHeight = 1000;
    BitmapPtr canvas = ComposeShow(show, 400, 300);
    ASSERT_TRUE(canvas);
    // Fit inside would show it 300 x 300; the limit makes it 150 x 150.
    ExpectPlacement(canvas.get(), {125, 75, 275, 225}, {0, 0, 100, 100}, "limited");
}

}  // namespace
