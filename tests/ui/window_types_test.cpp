#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/desktop/input.h"
#include "host/desktop/user_test.h"
#include "display/palette/palette.h"
#include "host/gdi/gdi.h"
#include "ui/ctl_button.h"
#include "ui/ctl_window.h"
#include "ui/thumb_area.h"
#include "ui/window_statements.h"
#include "ui_env.h"

namespace {

class WindowTypes : public UiEnv {
protected:
    void SetUp() override {
        UiEnv::SetUp();
        ASSERT_EQ(UiRegisterWindowTypes(), 0);
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    static DWORD Style(const char* name) { return DWORD(GetWindowLongA(UiWindowOf(name), GWL_STYLE)); }
    static RECT ScreenRect(const char* name) {
        RECT r{};
        GetWindowRect(UiWindowOf(name), &r);
        return r;
    }
    // A visible top-level window "main" at 0,0 with a 400 x 300 client area.
    static void MakeMain() {
        Run("window name=main left=0 top=0 width=400 height=300");
        Pump();
    }
    static COLORREF ScreenPixel(LONG x, LONG y) { return host::MonitorAt(0)->PixelAt(x, y); }
    static void Count(const char* name) {
        const std::string body = std::string(name) + "=($" + name + "+1)\n";
        ScriptAddFunction(name, body);
        ObjCreate("string", name, const_cast<char*>("0"));
    }
};

TEST_F(WindowTypes, AWindowMadeInsideTheObjectItReplacesGoesWithIt) {
    // Each kind of window named like the window it is made in: replacing
    // that object destroys the new window too, and no object is left
    // holding its freed record.
    ASSERT_EQ(UiRegisterThumbArea(), 0);
    for (const char* kind : {"window", "button", "static", "thumbArea"}) {
        SCOPED_TRACE(kind);
        Run("window name=a left=0 top=0 width=100 height=100");
        Run(std::string(kind) + " name=a parent=a left=1 top=1 width=10 height=10 text=x");
        EXPECT_EQ(UiWindowOf("a"), HWND(0));
        Run("size name=a width=50");
    }
    // Also further down: b inside a, then a inside b.
    Run("window name=a\nwindow name=b parent=a\nwindow name=a parent=b");
    EXPECT_EQ(UiWindowOf("a"), HWND(0));
    EXPECT_EQ(UiWindowOf("b"), HWND(0));
    // A replacement made elsewhere stands.
    Run("window name=a\nwindow name=c\nbutton name=a parent=c");
    EXPECT_NE(UiWindowOf("a"), HWND(0));
    EXPECT_EQ(GetParent(UiWindowOf("a")), UiWindowOf("c"));
    ObjShutdown();
    ThumbUnregister();
}

TEST_F(WindowTypes, ButtonRunsInOutAndTriggerForMouseSequences) {
    MakeMain();
    Count("ins");
    Count("outs");
    Count("trig");
    Run("button name=b parent=main left=10 top=10 width=50 height=30 in=ins out=outs trigger=trig");
    Pump();
    POINT origin{0, 0};
    ClientToScreen(UiWindowOf("main"), &origin);
    const LONG x = origin.x + 20, y = origin.y + 20;
    // Point, press, move out, release outside: in three times, out once, no trigger.
    host::InputMouseMove(x, y);
    Pump();
    host::InputButton(host::MouseButton::Left, true);
    Pump();
    host::InputMouseMove(x + 200, y + 100);
    Pump();
    host::InputButton(host::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(Str("ins"), "3");
    EXPECT_EQ(Str("outs"), "1");
    EXPECT_EQ(Str("trig"), "0");
    // A click inside runs the trigger once.
    host::InputMouseMove(x, y);
    Pump();
    host::InputButton(host::MouseButton::Left, true);
    Pump();
    host::InputButton(host::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(Str("trig"), "1");
    EXPECT_EQ(Str("outs"), "2");
}

TEST_F(WindowTypes, AButtonWhoseTriggerDeletesItStopsCleanly) {
    MakeMain();
    ScriptAddFunction("kill", "b=gone\n");
    Run("button name=b parent=main left=10 top=10 width=50 height=30 trigger=kill out=kill");
    Pump();
    POINT origin{10, 10};
    ClientToScreen(UiWindowOf("main"), &origin);
    host::InputMouseMove(origin.x + 5, origin.y + 5);
    Pump();
    host::InputButton(host::MouseButton::Left, true);
    Pump();
    host::InputButton(host::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(Str("b"), "gone");
    ObjCollect();
}

TEST_F(WindowTypes, ANormalPictureServesForEveryButtonState) {
    MakeMain();
    Run("bitmap name=n width=4 height=4\nrect name=n innerColor=#00FF00\n"
        "bitmap name=o width=4 height=4\n"
        "button name=b parent=main normalstate=n\n"
        "button name=c parent=main normalstate=n overstate=o");
    const auto* n = static_cast<Bitmap*>(ObjGet("b", KwNormalstate));
    const auto* over = static_cast<Bitmap*>(ObjGet("b", KwOverstate));
    const auto* down = static_cast<Bitmap*>(ObjGet("b", KwDownstate));
    ASSERT_NE(n, nullptr);
    ASSERT_NE(over, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_NE(n, Pic("n"));  // copies
    EXPECT_NE(n, over);
    EXPECT_EQ(std::memcmp(over->rows[0], Pic("n")->rows[0], 48), 0);
    // The normal picture came first and filled the down state; the over
    // picture given on the line then finds it taken.
    const auto* cOver = static_cast<Bitmap*>(ObjGet("c", KwOverstate));
    const auto* cDown = static_cast<Bitmap*>(ObjGet("c", KwDownstate));
    ASSERT_NE(cOver, nullptr);
    ASSERT_NE(cDown, nullptr);
    EXPECT_EQ(std::memcmp(cOver->rows[0], Pic("o")->rows[0], 48), 0);
    EXPECT_EQ(std::memcmp(cDown->rows[0], Pic("n")->rows[0], 48), 0);
    // A string of the name is no picture: the state is left without one.
    Run("s=1\nbutton name=d parent=main normalstate=s");
    EXPECT_EQ(ObjGet("d", KwNormalstate), nullptr);
}

TEST_F(WindowTypes, VisibleFollowsTheFirstCharactersParity) {
    MakeMain();
    Run("static name=s parent=main");
    EXPECT_TRUE(IsWindowVisible(UiWindowOf("s")));
    Run("size name=main visible=0");
    EXPECT_EQ(ObjSet("s", KwVisible, "yes"), 0);  // 'y' is even
    EXPECT_FALSE(IsWindowVisible(UiWindowOf("s")));
    EXPECT_EQ(ObjSet("s", KwVisible, "1"), 0);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("s", KwVisible)), "0");  // main is hidden
    Run("show name=main");
    EXPECT_STREQ(static_cast<const char*>(ObjGet("s", KwVisible)), "1");
}

TEST_F(WindowTypes, StaticTilesItsPictureOrFillsItsColour) {
    MakeMain();
    Run("bitmap name=tile width=3 height=2\nrect name=tile innerColor=#FF0000 width=1 height=1\n"
        "static name=s parent=main left=0 top=0 width=10 height=5 innerBit=tile\n"
        "static name=plain parent=main left=20 top=0 width=4 height=4\n"
        "static name=blue parent=main left=30 top=0 width=4 height=4 innerColor=#0000FF");
    UpdateWindow(UiWindowOf("main"));
    Pump();
    POINT o{0, 0};
    ClientToScreen(UiWindowOf("main"), &o);
    for (LONG y = 0; y < 5; ++y)
        for (LONG x = 0; x < 10; ++x) {
            const COLORREF want = (x % 3 == 0 && y % 2 == 0) ? RGB(255, 0, 0) : 0;
            EXPECT_EQ(ScreenPixel(o.x + x, o.y + y), want) << x << "," << y;
        }
    EXPECT_EQ(ScreenPixel(o.x + 21, o.y + 1), 0u);  // no picture, no colour: black
    EXPECT_EQ(ScreenPixel(o.x + 31, o.y + 1), RGB(0, 0, 255));
    EXPECT_STREQ(static_cast<const char*>(ObjGet("blue", KwInnerColor)), std::to_string(RGB(0, 0, 255)).c_str());
}

// On an 8-bit screen another program has realized its own palette (every
// entry one dark grey) after the top-level window painted; a button and a
// static repainting then must bring the program palette back themselves.
TEST_F(WindowTypes, ButtonsAndStaticsPaintInTheProgramPaletteOnAn8BitScreen) {
    host::MonitorSetup setup;
    setup.rect = {0, 0, 640, 480};
    setup.layout = host::PixelLayout::Pal8;
    ASSERT_TRUE(host::ConfigureMonitors({setup}));
    PalInit();
    const COLORREF pictureColour = PalProgramColour(40);
    const COLORREF fillColour = PalProgramColour(110);
    ASSERT_NE(pictureColour, fillColour);
    MakeMain();
    const auto hex = [](COLORREF c) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
        return std::string(text);
    };
    Run("bitmap name=n width=4 height=4\nrect name=n innerColor=" + hex(pictureColour) +
        "\nbutton name=b parent=main left=10 top=10 width=8 height=8 normalstate=n"
        "\nstatic name=s parent=main left=30 top=10 width=8 height=8 innerColor=" + hex(fillColour));
    UpdateWindow(UiWindowOf("main"));
    Pump();

    LOGPALETTE foreign;
    foreign.palNumEntries = 256;
    for (PALETTEENTRY& e : foreign.palPalEntry) e = {40, 40, 40, 0};
    const HPALETTE other = CreatePalette(&foreign);
    const HDC screen = GetDC(0);
    SelectPalette(screen, other, FALSE);
    ASSERT_GT(RealizePalette(screen), 0u);
    ReleaseDC(0, screen);
    for (const char* name : {"b", "s"}) {
        InvalidateRect(UiWindowOf(name), nullptr, FALSE);
        UpdateWindow(UiWindowOf(name));
    }
    POINT o{0, 0};
    ClientToScreen(UiWindowOf("main"), &o);
    for (LONG y = 10; y < 18; ++y)
        for (LONG x = 0; x < 8; ++x) {
            EXPECT_EQ(ScreenPixel(o.x + 10 + x, o.y + y), pictureColour) << "button " << x << "," << y;
            EXPECT_EQ(ScreenPixel(o.x + 30 + x, o.y + y), fillColour) << "static " << x << "," << y;
        }
    DeleteObject(other);
    PalShutdown();
}

TEST_F(WindowTypes, WindowsWithAndWithoutTitle) {
    Run("window name=w text=Title resize=1\nwindow name=p\nwindow name=fixed text=T");
    EXPECT_EQ(Style("w") & WS_CAPTION, WS_CAPTION);
    EXPECT_NE(Style("w") & WS_THICKFRAME, 0u);
    EXPECT_NE(Style("w") & WS_MAXIMIZEBOX, 0u);
    EXPECT_NE(Style("p") & WS_POPUP, 0u);
    EXPECT_EQ(Style("p") & WS_CAPTION, 0u);
    EXPECT_EQ(Style("fixed") & WS_THICKFRAME, 0u);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("w", KwText)), "Title");
    Run("title name=w text=Other");
    EXPECT_STREQ(static_cast<const char*>(ObjGet("w", KwTitle)), "Other");
    Run("size name=fixed resize=1");
    EXPECT_NE(Style("fixed") & WS_THICKFRAME, 0u);
    // The client area takes the size asked for.
    Run("size name=w width=300 height=200");
    EXPECT_STREQ(static_cast<const char*>(ObjGet("w", KwWidth)), "300");
    EXPECT_STREQ(static_cast<const char*>(ObjGet("w", KwHeight)), "200");
}

TEST_F(WindowTypes, ClosingRunsTheCloseFunctionOnceDeletingDoesNot) {
    Count("closed");
    Run("window name=w text=T close=closed\nwindow name=v text=V close=closed");
    SendMessageA(UiWindowOf("w"), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(Str("closed"), "1");
    EXPECT_EQ(UiWindowOf("w"), 0u);
    Run("v=deleted");  // the object's name taken by a string: the window goes
    Pump();
    EXPECT_EQ(Str("closed"), "1");
    ObjCollect();
}

TEST_F(WindowTypes, SizeFunctionRunsWhenTheClientSizeChanges) {
    Count("sized");
    Run("window name=w text=T size=sized visible=0");
    ObjSet("w", KwSize, "sized");
    Run("size name=w width=200");
    EXPECT_EQ(Str("sized"), "1");
    Run("size name=w width=200");  // no change: no move
    EXPECT_EQ(Str("sized"), "1");
    Run("size name=w left=50");  // the left edge moves, the right one stays
    EXPECT_EQ(Str("sized"), "2");
    // A size function that deletes its window ends cleanly.
    ScriptAddFunction("killer", "w=gone\n");
    ObjSet("w", KwSize, "killer");
    Run("size name=w height=150");
    EXPECT_EQ(Str("w"), "gone");
    ObjCollect();
}

TEST_F(WindowTypes, MaximizeOnAHiddenWindowWaitsForItsShowing) {
    Run("window name=w text=T resize=1 visible=0 maximize=1");
    EXPECT_FALSE(IsZoomed(UiWindowOf("w")));
    Run("show name=w");
    Pump();
    EXPECT_TRUE(IsZoomed(UiWindowOf("w")));
}

TEST_F(WindowTypes, InScreenSaverModeWindowsCoverTheVirtualScreen) {
    ASSERT_TRUE(host::ConfigureMonitors({host::MonitorSetup{{0, 0, 1024, 768}},
                                         host::MonitorSetup{{-800, -100, 0, 500}}}));
    SetLaunchScreenSaver(true);
    Run("window name=w text=T");
    const RECT cover{-800, -100, 1024, 768};
    EXPECT_EQ(ScreenRect("w"), cover);
    EXPECT_EQ(Style("w") & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0u);
    EXPECT_NE(GetWindowLongA(UiWindowOf("w"), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    Run("size name=w width=100 left=5\nsize name=w top=7");
    EXPECT_EQ(ScreenRect("w"), cover);
}

}  // namespace
