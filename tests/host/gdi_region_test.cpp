// Regions, clip regions of contexts, and the paint contexts BeginPaint hands
// out through the desktop's hooks.
#include "gdi_fixture.h"

namespace {

using gditest::Inside;

TEST(GdiRegion, CombineModesGiveTheSetAndItsKind) {
    host::ResetDesktop();
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode;
        int kind;
        RECT box;
        long long area;
    };
    const Case cases[] = {{RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, 25},
                          {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, 175},
                          {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, 150},
                          {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, 75},
                          {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind);
        RECT box;
        EXPECT_EQ(GetRgnBox(out, &box), c.kind);
        EXPECT_EQ(box, c.box);
        host::RectSet set;
        ASSERT_TRUE(host::GdiGetRegion(out, set));
        EXPECT_EQ(set.Area(), c.area);
    }
    EXPECT_EQ(CombineRgn(out, a, a, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(out, a, b, 9), RGN_ERROR);
    EXPECT_EQ(CombineRgn(out, a, 0, RGN_OR), RGN_ERROR);
    EXPECT_EQ(OffsetRgn(b, -5, -5), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(a, b));
    EXPECT_TRUE(PtInRegion(b, 9, 9));
    EXPECT_FALSE(PtInRegion(b, 10, 9));
    HRGN swapped = CreateRectRgn(10, 10, 0, 0);  // edges put in order
    EXPECT_TRUE(EqualRgn(a, swapped));
    for (HRGN r : {a, b, out, swapped}) EXPECT_TRUE(DeleteObject(r));
}

class GdiClipTest : public gditest::DesktopTest {};

TEST_F(GdiClipTest, ClipRegionLimitsFillsToTheAreaAroundAPicture) {
    // The black-out around a picture: the client area minus the picture.
    const RECT client{20, 20, 220, 140};
    HWND window = Popup(client);
    gditest::PaintScreen(RGB(255, 255, 255));
    HDC dc = GetDC(window);
    HRGN around = CreateRectRgn(0, 0, 200, 120);
    HRGN picture = CreateRectRgn(50, 30, 150, 90);
    ASSERT_EQ(CombineRgn(around, around, picture, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(SelectClipRgn(dc, around), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{0, 0, 200, 120}));
    DeleteObject(around);  // the context holds its own copy
    RECT all{0, 0, 200, 120};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(gditest::CompareScreen([&](LONG x, LONG y) {
                  const bool black = Inside(client, x, y) && !Inside({70, 50, 170, 110}, x, y);
                  return black ? RGB(0, 0, 0) : RGB(255, 255, 255);
              }),
              "");
    // Without the clip region the whole client area is drawn.
    EXPECT_EQ(SelectClipRgn(dc, 0), SIMPLEREGION);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(host::ReadScreenPixel(100, 70), RGB(128, 128, 128));
    DeleteObject(picture);
    ReleaseDC(window, dc);
}

TEST_F(GdiClipTest, PaintContextDrawsOnlyTheUpdateRegion) {
    const RECT client{0, 0, 100, 80};
    HWND window = Popup(client);
    ValidateRect(window, nullptr);
    RECT dirty{10, 10, 30, 20};
    InvalidateRect(window, &dirty, FALSE);
    gditest::PaintScreen(RGB(0, 0, 0));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(WindowFromDC(dc), window);
    RECT all{0, 0, 100, 80};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(window, &paint);
    EXPECT_EQ(gditest::CompareScreen([&](LONG x, LONG y) {
                  return Inside(dirty, x, y) ? RGB(255, 255, 255) : RGB(0, 0, 0);
              }),
              "");
    // GetUpdateRgn fills one of our regions.
    InvalidateRect(window, &dirty, FALSE);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(window, update, FALSE), SIMPLEREGION);
    RECT box;
    GetRgnBox(update, &box);
    EXPECT_EQ(box, dirty);
    DeleteObject(update);
}

}  // namespace
