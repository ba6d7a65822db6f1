#include "desktop_fixture.h"
#include "host/gdi/gdi.h"

using namespace host;
using namespace desktop_test;

namespace {

// Stand-in device contexts that record what USER asks of GDI.
struct FakeGdi {
    std::vector<RectSet> clips;
    std::vector<HDC> released;
    std::vector<std::pair<RECT, HBRUSH>> fills;
    std::vector<RectSet> regions;
};
FakeGdi* g_fake = nullptr;

HDC FakeAcquire(HWND, const RectSet& clip) {
    g_fake->clips.push_back(clip);
    return HDC(0x500 + g_fake->clips.size());
}
void FakeRelease(HWND, HDC dc) { g_fake->released.push_back(dc); }
void FakeFill(HDC, const RECT& r, HBRUSH b) { g_fake->fills.emplace_back(r, b); }
bool FakeSetRegion(HRGN, const RectSet& r) {
    g_fake->regions.push_back(r);
    return true;
}

class DesktopPaintTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        saved_ = GetGdiHooks();
        g_fake = &fake_;
        SetGdiHooks(GdiHooks{FakeAcquire, FakeRelease, FakeFill, FakeSetRegion, nullptr});
        WNDCLASSA wc;
        wc.lpfnWndProc = RecordingProc;
        wc.hbrBackground = 0x55;
        wc.lpszClassName = "brushed";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        SetGdiHooks(saved_);
        g_fake = nullptr;
        DesktopTest::TearDown();
    }
    FakeGdi fake_;
    GdiHooks saved_;
};

void PutPixel(LONG x, LONG y, COLORREF c) {
    Monitor* m = MonitorAtPoint(x, y);
    EncodePixel(m->layout, m->palette, c, m->Row(y - m->rect.top) + std::size_t(x - m->rect.left) * std::size_t(m->bytesPerPixel));
}

}  // namespace

TEST_F(DesktopPaintTest, PaintingClipsToTheUncoveredUpdateAndErases) {
    const HWND w = TopLevel(RECT{10, 10, 210, 110}, WS_POPUP | WS_VISIBLE, "brushed");
    Pump();
    fake_ = FakeGdi{};
    const HWND cover = TopLevel(RECT{110, 0, 400, 60});
    Pump();
    fake_ = FakeGdi{};
    Log().clear();
    const RECT part{50, 0, 150, 80};
    InvalidateRect(w, &part, TRUE);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update, (RECT{50, 0, 150, 80}));
    EXPECT_EQ(GetUpdateRgn(w, 0x77, FALSE), USER_COMPLEXREGION);
    EXPECT_TRUE(fake_.fills.empty());  // no erasing asked for yet
    ASSERT_EQ(fake_.regions.size(), 1u);
    // The covered corner (client x >= 100, y < 50) is not part of it.
    EXPECT_EQ(fake_.regions[0], RectSet::FromRects({{50, 0, 100, 50}, {50, 50, 150, 80}}));

    EXPECT_EQ(Pump(), std::vector<UINT>{WM_PAINT});
    ASSERT_EQ(fake_.clips.size(), 1u);
    EXPECT_EQ(fake_.clips[0], RectSet::FromRects({{60, 10, 110, 60}, {60, 60, 160, 90}}));
    // Erased once, inside BeginPaint.
    ASSERT_EQ(fake_.fills.size(), 1u);
    EXPECT_EQ(fake_.fills[0].second, 0x55u);
    EXPECT_EQ(fake_.released, std::vector<HDC>{HDC(0x501)});
    EXPECT_EQ(MessagesFor(w, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));

    // Moving the cover away exposes the corner, which is painted next.
    MoveWindow(cover, 500, 0, 290, 60, TRUE);
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update, (RECT{100, 0, 200, 50}));
    // UpdateWindow paints at once, without the queue.
    fake_ = FakeGdi{};
    UpdateWindow(w);
    ASSERT_EQ(fake_.clips.size(), 1u);
    EXPECT_EQ(fake_.clips[0], RectSet(RECT{110, 10, 210, 60}));
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(DesktopPaintTest, AskingForTheUpdateWithEraseErasesOnce) {
    const HWND w = TopLevel(RECT{0, 0, 40, 30}, WS_POPUP | WS_VISIBLE, "brushed");
    Pump();
    fake_ = FakeGdi{};
    InvalidateRect(w, nullptr, TRUE);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(w, &update, TRUE));
    EXPECT_EQ(update, (RECT{0, 0, 40, 30}));
    ASSERT_EQ(fake_.fills.size(), 1u);
    EXPECT_EQ(fake_.clips, std::vector<RectSet>{RectSet(RECT{0, 0, 40, 30})});
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    EXPECT_FALSE(ps.fErase);
    EXPECT_EQ(fake_.fills.size(), 1u);
    EXPECT_EQ(fake_.released.size(), 2u);
}

TEST_F(DesktopPaintTest, BeginPaintReportsUnerasedBackgroundWithoutBrush) {
    const HWND w = TopLevel(RECT{0, 0, 50, 50});
    Pump();
    InvalidateRect(w, nullptr, TRUE);
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(w, &ps);
    EXPECT_NE(dc, 0u);
    EXPECT_TRUE(ps.fErase);  // no class brush: nothing erased it
    EXPECT_EQ(ps.rcPaint, (RECT{0, 0, 50, 50}));
    EndPaint(w, &ps);
    EXPECT_EQ(fake_.released.back(), dc);
    // Invalidating without erase leaves fErase clear.
    InvalidateRect(w, nullptr, FALSE);
    BeginPaint(w, &ps);
    EXPECT_FALSE(ps.fErase);
    EndPaint(w, &ps);
    // A hidden window has nothing to paint.
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, TRUE);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(DesktopPaintTest, ScrollWindowMovesVisiblePixelsAndInvalidatesTheRest) {
    ASSERT_TRUE(ConfigureMonitors({MonitorSetup{RECT{0, 0, 100, 100}, 60, PixelLayout::Rgb565}}));
    const HWND w = TopLevel(RECT{10, 10, 50, 50});
    const HWND child = Child(w, RECT{0, 30, 10, 40}, WS_CHILD);
    Pump();
    for (LONG y = 10; y < 50; ++y)
        for (LONG x = 10; x < 50; ++x) PutPixel(x, y, RGB(BYTE(x * 4), BYTE(y * 4), 0));
    ValidateRect(w, nullptr);
    std::vector<COLORREF> before;
    for (LONG y = 0; y < 100; ++y)
        for (LONG x = 0; x < 100; ++x) before.push_back(ReadScreenPixel(x, y));
    ASSERT_TRUE(ScrollWindow(w, 0, -8, nullptr, nullptr));
    for (LONG y = 0; y < 100; ++y)
        for (LONG x = 0; x < 100; ++x) {
            const bool moved = x >= 10 && x < 50 && y >= 10 && y < 42;
            ASSERT_EQ(ReadScreenPixel(x, y), before[std::size_t((moved ? y + 8 : y) * 100 + x)]) << x << "," << y;
        }
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update, (RECT{0, 32, 40, 40}));
    RECT childRect{};
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.top, 10 + 22);  // children move along

    // Scrolling right by 5 inside a sub-rectangle leaves the rest alone.
    const COLORREF outside = ReadScreenPixel(10, 45);
    ValidateRect(w, nullptr);
    const RECT strip{0, 0, 20, 10};
    const COLORREF source = ReadScreenPixel(12, 12);
    ScrollWindow(w, 5, 0, &strip, nullptr);
    EXPECT_EQ(ReadScreenPixel(17, 12), source);
    EXPECT_EQ(ReadScreenPixel(10, 45), outside);
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update, (RECT{0, 0, 5, 10}));
}

TEST_F(DesktopTest, ScrollBarsClampAndShowThemselves) {
    const HWND w = TopLevel(RECT{0, 0, 550, 300});
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 4999;
    si.nPage = 300;
    si.nPos = 4800;
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 4700);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 550 - 16);
    SCROLLINFO got;
    got.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
    EXPECT_EQ(got.nMax, 4999);
    EXPECT_EQ(got.nPage, 300u);
    EXPECT_EQ(got.nPos, 4700);
    // Everything fits: the bar goes, unless it is told to stay.
    si.nMax = 299;
    si.fMask = SIF_RANGE | SIF_PAGE;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    ShowScrollBar(w, SB_HORZ, TRUE);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    SetScrollInfo(w, SB_HORZ, &si, TRUE);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(SetScrollPos(w, SB_HORZ, 5, TRUE), 0);
}

// A bar decides to show or hide itself only when its range or page changes:
// a bar shown again with ShowScrollBar stays shown when the same values are
// set again, and a change of the page alone never shows it.
TEST_F(DesktopTest, ScrollBarsShowOrHideOnlyWhenTheirValuesChange) {
    const HWND w = TopLevel(RECT{0, 0, 550, 300});
    const auto hasBar = [&](DWORD bit) { return (GetWindowLongA(w, GWL_STYLE) & bit) != 0; };
    SCROLLINFO all;  // every cell fits: range 0..250 with a page of 300
    all.fMask = SIF_RANGE | SIF_PAGE;
    all.nMax = 250;
    all.nPage = 300;
    for (int pass = 0; pass < 2; ++pass) {
        ShowScrollBar(w, SB_HORZ, TRUE);
        SetScrollInfo(w, SB_HORZ, &all, TRUE);
        // The first pass changes the range and hides the bar; the second
        // finds the values in place and leaves the bar shown.
        EXPECT_EQ(hasBar(WS_HSCROLL), pass == 1) << pass;
    }
    SCROLLINFO page;
    page.fMask = SIF_PAGE;
    page.nPage = 100;
    SetScrollInfo(w, SB_VERT, &page, TRUE);  // range 0..100: scrollable now
    EXPECT_FALSE(hasBar(WS_VSCROLL));
    page.fMask = SIF_RANGE | SIF_PAGE;
    page.nMax = 4999;
    SetScrollInfo(w, SB_VERT, &page, TRUE);
    EXPECT_TRUE(hasBar(WS_VSCROLL));
    SCROLLINFO got;
    got.fMask = SIF_ALL;
    // A reversed range counts as 0..0, and the page shrinks to the range.
    page.fMask = SIF_RANGE;
    page.nMin = 10;
    page.nMax = 5;
    SetScrollInfo(w, SB_VERT, &page, TRUE);
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
    EXPECT_EQ(got.nMin, 0);
    EXPECT_EQ(got.nMax, 0);
    EXPECT_EQ(got.nPage, 1u);
    EXPECT_FALSE(hasBar(WS_VSCROLL));
}

// With the GDI half's own hooks: a covered window on two monitors of
// different layouts gets exactly its uncovered client pixels from the
// default erasing of WM_PAINT.
TEST_F(DesktopTest, PaintWithGdiFillsOnlyUncoveredPixels) {
    ASSERT_TRUE(ConfigureMonitors({MonitorSetup{RECT{0, 0, 200, 150}, 60, PixelLayout::Bgrx32},
                                   MonitorSetup{RECT{-160, -40, 0, 110}, 60, PixelLayout::Rgb565}}));
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = red;
    wc.lpszClassName = "red";
    ASSERT_NE(RegisterClassA(&wc), 0);
    const HWND w = CreateWindowExA(0, "red", "", WS_POPUP, -100, -20, 200, 100, 0, 0, 0, nullptr);
    const HWND cover = TopLevel(RECT{-30, 10, 40, 50});
    ShowWindow(w, SW_SHOWNOACTIVATE);
    Pump();  // paints both; the cover's class has no brush
    for (LONG y = -40; y < 150; ++y)
        for (LONG x = -160; x < 200; ++x) {
            const bool inWindow = x >= -100 && x < 100 && y >= -20 && y < 80;
            const bool covered = x >= -30 && x < 40 && y >= 10 && y < 50;
            const bool onScreen = MonitorAtPoint(x, y) != nullptr;
            const COLORREF expected = inWindow && !covered && onScreen ? RGB(255, 0, 0) : 0;
            ASSERT_EQ(ReadScreenPixel(x, y), expected) << x << "," << y;
        }
    DestroyWindow(cover);
    Pump();
    EXPECT_EQ(ReadScreenPixel(0, 20), RGB(255, 0, 0));  // exposed and repainted
    DestroyWindow(w);
    DeleteObject(red);
}

// Pressing a scroll bar sends the scroll request of the part under the
// pointer, then SB_ENDSCROLL: arrows 16 pixels at each end, the thumb sized
// by the page and placed by the position (a 284-pixel bar: a 252-pixel
// track, a thumb of 252 * 300 / 5000 = 15 pixels at 16 + 237 * 2350 / 4700 =
// 134).
TEST_F(DesktopTest, PressingAScrollBarSendsTheRequestOfItsPart) {
    const HWND w = TopLevel(RECT{0, 0, 550, 300});
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = 4999;
    si.nPage = 300;
    si.nPos = 2350;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    SetScrollInfo(w, SB_HORZ, &si, TRUE);
    const struct {
        POINT at;
        UINT message;
        int code;
    } cases[] = {
        {{540, 5}, WM_VSCROLL, SB_LINEUP},      {{540, 283}, WM_VSCROLL, SB_LINEDOWN},
        {{540, 133}, WM_VSCROLL, SB_PAGEUP},    {{540, 134}, WM_VSCROLL, SB_THUMBPOSITION},
        {{540, 148}, WM_VSCROLL, SB_THUMBPOSITION}, {{540, 149}, WM_VSCROLL, SB_PAGEDOWN},
        {{5, 290}, WM_HSCROLL, SB_LINEUP},
        {{400, 290}, WM_HSCROLL, SB_PAGEDOWN},
    };
    for (const auto& c : cases) {
        Pump();
        Log().clear();
        InputMouseMove(c.at.x, c.at.y);
        InputButton(MouseButton::Left, true);
        InputButton(MouseButton::Left, false);
        Pump();
        std::vector<std::pair<UINT, WPARAM>> seen;
        for (const Received& r : Log())
            if (r.message == WM_VSCROLL || r.message == WM_HSCROLL) seen.emplace_back(r.message, r.wParam);
        const WPARAM request = WPARAM(c.code) | (c.code == SB_THUMBPOSITION ? WPARAM(2350) << 16 : 0);
        EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{c.message, request}, {c.message, WPARAM(SB_ENDSCROLL)}}))
            << c.at.x << "," << c.at.y;
        ClockAdvance(1000);  // no double clicks
    }
}
