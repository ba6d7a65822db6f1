// The viewer window: typed show numbers, Esc and the page keys, the screen
// saver's exits, the cursor, zoom and pan, the adjustments, and the bytes of
// a save, a clipboard copy and a printed page.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/jpg_glue_encode.h"
#include "host/desktop/foreign_window.h"
#include "host/desktop/user_test.h"
#include "host/fs/files.h"
#include "host/gdi/gdi.h"
#include "host/kernel/memory.h"
#include "host/le_bytes.h"
#include "menu_builder.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "player/menu_music.h"
#include "player/slide_picture.h"
#include "script/keywords.h"
#include "support/support.h"
#include "ui/ui_objects.h"
#include "viewer_fixture.h"

namespace {

class Viewer : public ViewerTest {
protected:
    // A set of `count` shows, show 0 with the given menu flags.
    void MakeSet(int count, int noMenu = 0) {
        showbuilder::Show zero = Slides(1, 3000, 0);
        zero.lastShowNumber = count - 1;
        zero.noMenu = noMenu;
        Save(0, zero);
        for (int i = 1; i < count; ++i) Save(i, Slides(1, 3000, 0));
        Save(-1, Slides(1, 3000, 0));
        Load(0);
    }
    void Key(UINT key) { SendMessageA(v->hwnd, WM_KEYDOWN, key, 0); }
    // Digit-timer ticks over `ms`.
    void DigitTicks(int ms) {
        for (int t = 0; t < ms; t += 50) {
            Sleep(50);
            ViewDigitTimerProc(0, 0, 0, 0);
        }
    }
    static bool QuitPosted() {
        MSG msg;
        return PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    }
    void Mouse(UINT message, int x, int y) { SendMessageA(v->hwnd, message, 0, MAKELPARAM(x, y)); }
    // Shows a picture of w x h in the viewer at zoom 1.
    void Show(int w, int h) {
        v->fitOnSet = 0;
        ViewSetPicture(v, Picture(w, h), "pic.jpg");
    }
};

TEST_F(Viewer, TypedDigitsSelectAShowHalfASecondAfterTheLast) {
    MakeSet(12);
    Key('1');
    Key(VK_NUMPAD0 + 2);
    DigitTicks(500);
    EXPECT_EQ(SlideshowViewer, nullptr);  // 500 ms are not more than 500 ms
    DigitTicks(50);
    EXPECT_EQ(SlideshowViewer, v);
    EXPECT_EQ(CurrentShowNumber, 11);
    EXPECT_EQ(ShowGetPlayMode(), 0);
    EXPECT_EQ(v->typedDigits[0], '\0');

    ViewSetSlideshow(v, 0);
    Key('3');
    Key(VK_RETURN);
    DigitTicks(50);  // Enter selects within one tick
    EXPECT_EQ(CurrentShowNumber, 2);

    for (int i = 0; i < 10; ++i) Key('1' + i % 9);
    EXPECT_STREQ(v->typedDigits, "123456789");
}

TEST_F(Viewer, NumbersBeyondTheShowsLoopPlayAllOrBeep) {
    MakeSet(5);
    struct Case {
        const char* digits;
        std::int32_t show, mode;
    };
    for (const Case& c : {Case{"6", 0, 2}, Case{"7", 0, 1}, Case{"5", 4, 0}}) {
        std::snprintf(v->typedDigits, sizeof v->typedDigits, "%s", c.digits);
        EXPECT_EQ(ViewSelectShow(v), 0) << c.digits;
        EXPECT_EQ(CurrentShowNumber, c.show) << c.digits;
        EXPECT_EQ(ShowGetPlayMode(), c.mode) << c.digits;
        ViewSetSlideshow(v, 0);
    }
    Key('8');
    Key(VK_RETURN);
    DigitTicks(50);
    ASSERT_EQ(host::RecordedBeeps().size(), 1u);
    EXPECT_EQ(CurrentShowNumber, 4);  // nothing changed
    EXPECT_EQ(SlideshowViewer, nullptr);
}

TEST_F(Viewer, AnUnreadableShowBeepsAndKeepsTheMenuMusicClickedOrTyped) {
    MakeSet(3);
    support::WriteFileBytes(dir / "music.wav", Wave(44100, 2, std::vector<std::int16_t>(2 * 44100, 100)));
    std::snprintf(CurrentShow->menuMusic, sizeof CurrentShow->menuMusic, "%s", (dir.prefix() + "music.wav").c_str());
    std::filesystem::remove(dir / "kalid1");
    // Three thumbnails side by side across a page of 400 x 300.
    menubuilder::Menu menu;
    menu.designWidth = 400;
    menu.designHeight = 300;
    for (std::int32_t k = 0; k < 3; ++k) {
        menubuilder::Item item;
        item.thumbLeft = 10 + 130 * k;
        item.thumbRight = item.thumbLeft + 120;
        item.thumbTop = 100;
        item.thumbBottom = 200;
        menu.items.push_back(item);
    }
    menubuilder::SaveMenu(dir.prefix(), menu);
    ViewSetPicture(v, Picture(400, 300), "menu");
    MenuStartMusic(CurrentShow);
    MenuResumeMusic(CurrentShow);
    ASSERT_TRUE(MenuMusicTimerOn());
    RECT p;
    ViewPictureRect(v, &p);
    const auto clickShow = [&](std::int32_t k) {
        const LONG x = p.left + (p.right - p.left) * (70 + 130 * k) / 400, y = p.top + (p.bottom - p.top) / 2;
        SendMessageA(v->hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    };

    clickShow(1);
    EXPECT_EQ(host::RecordedBeeps().size(), 1u);
    EXPECT_TRUE(MenuMusicTimerOn());
    EXPECT_TRUE(MenuMusicHasOutput());
    EXPECT_EQ(SlideshowViewer, nullptr);
    EXPECT_EQ(CurrentShowNumber, 0);
    EXPECT_EQ(v->typedDigits[0], '\0');

    Key('2');
    Key(VK_RETURN);
    DigitTicks(50);
    EXPECT_EQ(host::RecordedBeeps().size(), 2u);
    EXPECT_TRUE(MenuMusicTimerOn());
    EXPECT_EQ(SlideshowViewer, nullptr);

    // A readable show stops the music and plays.
    clickShow(2);
    EXPECT_EQ(host::RecordedBeeps().size(), 2u);
    EXPECT_FALSE(MenuMusicTimerOn());
    EXPECT_EQ(SlideshowViewer, v);
    EXPECT_EQ(CurrentShowNumber, 2);
}

TEST_F(Viewer, AViewerMadeInsideTheObjectItReplacesGoesWithIt) {
    Run("window name=w left=0 top=0 width=100 height=100\nviewer name=w parent=w");
    EXPECT_EQ(ObjGet("w", KwHwnd), nullptr);
    Run("size name=w width=50");
    EXPECT_EQ(ViewTheViewer(), v);  // the fixture's viewer stays
}

TEST_F(Viewer, PageKeysWrapAroundTheShows) {
    MakeSet(3);
    struct Case {
        std::int32_t from;
        UINT key;
        std::int32_t to;
    };
    for (const Case& c : {Case{2, VK_NEXT, 0}, Case{0, VK_PRIOR, 2}, Case{-1, VK_PRIOR, 2}, Case{1, VK_NEXT, 2}}) {
        Load(c.from < 0 ? -1 : c.from);
        CurrentShowNumber = c.from;
        Play(0);
        Key(c.key);
        EXPECT_EQ(CurrentShowNumber, c.to) << c.from;
        EXPECT_EQ(SlideshowViewer, v) << c.from;
        ViewSetSlideshow(v, 0);
    }
    // A show that cannot be read leaves slideshow mode off and no show.
    std::remove((dir.prefix() + "kalid1").c_str());
    Load(0);
    Play(0);
    Key(VK_NEXT);
    EXPECT_EQ(SlideshowViewer, nullptr);
    EXPECT_EQ(CurrentShow, nullptr);
    Key(VK_PRIOR);  // menu paging reads show 0 again first
    EXPECT_NE(CurrentShow, nullptr);
    EXPECT_FALSE(QuitPosted());
}

TEST_F(Viewer, EscapeLeavesByTheMenuFlags) {
    MakeSet(3, 1);
    Load(-1);
    CurrentShowNumber = -1;
    Play(0);
    Key(VK_ESCAPE);  // the intro of a set without menu: loop all from show 0
    EXPECT_EQ(SlideshowViewer, v);
    EXPECT_EQ(CurrentShowNumber, 0);
    EXPECT_EQ(ShowGetPlayMode(), 2);
    EXPECT_FALSE(QuitPosted());
    Key(VK_ESCAPE);  // any other show of such a set ends the program
    EXPECT_TRUE(QuitPosted());
}

TEST_F(Viewer, EscapeOnTheMenuPageEndsTheProgram) {
    MakeSet(2);
    Key(VK_ESCAPE);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, v->hwnd);
}

TEST_F(Viewer, ScreenSaverEndsOnSidewaysMovesButtonsAndKeysOnly) {
    Launch.saverMode = 1;
    Mouse(WM_MOUSEMOVE, 100, 100);  // the first position is the start
    Mouse(WM_MOUSEMOVE, 105, 100);
    Mouse(WM_MOUSEMOVE, 95, 250);
    Mouse(WM_MOUSEMOVE, 100, 0);
    SendMessageA(v->hwnd, WM_MOUSEWHEEL, WPARAM(120 << 16), MAKELPARAM(100, 100));
    EXPECT_FALSE(QuitPosted());
    EXPECT_NE(ViewTheViewer(), nullptr);
    Mouse(WM_MOUSEMOVE, 106, 100);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(Viewer, ScreenSaverEndsOnAnyButtonOrKey) {
    for (UINT message : {UINT(WM_LBUTTONDOWN), UINT(WM_RBUTTONUP), UINT(WM_MBUTTONDBLCLK), UINT(WM_KEYDOWN)}) {
        Launch.saverMode = 1;
        MSG msg;
        while (PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        SendMessageA(v->hwnd, message, 0, 0);
        EXPECT_TRUE(QuitPosted()) << message;
    }
}

TEST_F(Viewer, ACountedMoveShowsTheHiddenCursor) {
    Mouse(WM_MOUSEMOVE, 50, 50);
    ShowCursor(FALSE);
    CursorShown = 0;
    Mouse(WM_MOUSEMOVE, 53, 50);  // squared distance 9
    EXPECT_EQ(CursorShown, 0);
    EXPECT_EQ(SendMessageA(v->hwnd, WM_SETCURSOR, 0, 0), 1);
    Mouse(WM_MOUSEMOVE, 54, 50);  // 16 from the last counted position
    EXPECT_EQ(CursorShown, 1);
    EXPECT_EQ(LastMouseMove, Now());
    // Far moves count too: their squared distance passes 32 bits.
    Mouse(WM_MOUSEMOVE, -30000, -30000);
    CursorShown = 0;
    ShowCursor(FALSE);
    Mouse(WM_MOUSEMOVE, 30000, 30000);
    EXPECT_EQ(CursorShown, 1);
}

TEST_F(Viewer, ZoomScalesThePanAndIsClamped) {
    Show(100, 100);
    v->panX = 40;
    v->panY = -20;
    Run("setViewer zoom=250");
    EXPECT_DOUBLE_EQ(v->zoom, 0.25);
    EXPECT_EQ(v->panX, 10);
    EXPECT_EQ(v->panY, -5);
    Run("setViewer zoom=50");
    EXPECT_DOUBLE_EQ(v->zoom, 0.1);
    Run("setViewer zoomAdd=400");
    EXPECT_DOUBLE_EQ(v->zoom, 0.5);
    RECT p;
    ViewPictureRect(v, &p);
    EXPECT_EQ(p.left, (400 - 50) / 2 - v->panX);
    EXPECT_EQ(p.right - p.left, 50);
    Run("show name=viewer maximize=0");  // clamped too: later pan scaling divides by it
    EXPECT_DOUBLE_EQ(v->zoom, 0.1);
    Run("setViewer zoom=1000");
    EXPECT_EQ(v->panX, 200);  // 20 at 0.5; "maximize" changed no offsets
    EXPECT_STREQ(static_cast<const char*>(ObjGet("viewer", KwZoom)), "1000");
}

TEST_F(Viewer, ResizingFitsTheZoomAndAPictureSetIsOnlyShrunk) {
    v->fitOnSet = 1;
    ViewSetPicture(v, Picture(100, 100), "small");
    EXPECT_DOUBLE_EQ(v->zoom, 1.0);  // never enlarged when set
    ViewSetPicture(v, Picture(800, 300), "wide");
    EXPECT_DOUBLE_EQ(v->zoom, 0.5);
    ViewSetPicture(v, Picture(100, 100), "small");
    SetWindowPos(v->hwnd, 0, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Run("size name=viewer width=401");
    Run("size name=viewer width=400");
    EXPECT_DOUBLE_EQ(v->zoom, 3.0);
}

TEST_F(Viewer, TheSaveQuestionUsesTheStringObjectsAndSavesOnYes) {
    Show(8, 8);
    v->modified = 1;
    Run("string name=saveText text=Keep?\nstring name=saveTitle text=Changed");
    host::ScriptMessageBoxAnswer(IDYES);
    host::ScriptSaveDialog(true, dir.prefix() + "kept.jpg");
    Run("save visible=0");
    ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(host::RecordedMessageBoxes()[0].text, "Keep?");
    EXPECT_EQ(host::RecordedMessageBoxes()[0].caption, "Changed");
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.jpg"));
    EXPECT_EQ(v->modified, 0);
    Run("save visible=0");  // nothing changed since: no question
    EXPECT_EQ(host::RecordedMessageBoxes().size(), 1u);
}

TEST_F(Viewer, AdjustmentsAddUpUntilTheNextPaint) {
    Show(20, 10);
    Run("setViewer bright=10\nsetViewer bright=10");
    EXPECT_EQ(v->bright, 20);
    EXPECT_EQ(v->adjustPending, 1);
    Run("setViewer angle=90");  // commits the brightness first
    EXPECT_EQ(v->bright, 0);
    EXPECT_EQ(v->angle, 90);
    ViewApplyAdjustments(v);
    EXPECT_EQ(v->current->width, 10);
    EXPECT_EQ(v->current->height, 20);
    EXPECT_EQ(v->modified, 1);
}

TEST_F(Viewer, SaveWritesTheEncodersBytesAndKeepsTheOldFileOnFailure) {
    Show(32, 16);
    const std::string target = dir.prefix() + "out.jpg";
    host::ScriptSaveDialog(true, target);
    Run("save key=80");
    const std::string reference = dir.prefix() + "reference.jpg";
    FileStream* stream = FileOpen(reference.c_str(), 0x1042);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(JpgEncodeBitmap(stream, v->current, 80), 0);
    const std::vector<std::uint8_t> written = support::ReadFileBytes(target);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, support::ReadFileBytes(reference));
    EXPECT_FALSE(std::filesystem::exists(target + ".0.tmp"));
    Bitmap* back = ShowDecodePicture(target.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 32);
    EXPECT_EQ(back->height, 16);
    BitDestroy(back);
    ASSERT_EQ(host::RecordedSaveDialogs().size(), 1u);
    EXPECT_EQ(host::RecordedSaveDialogs()[0].initialFile, "pic.jpg");
    EXPECT_EQ(host::RecordedSaveDialogs()[0].filter, (std::vector<std::string>{"JPEG Files", "*.jpg"}));

    // A write that fails leaves the old file whole and runs "saveError".
    ScriptAddFunction("saveError", "string name=failed text=yes\n");
    host::FsFault fault;
    fault.op = host::FsOp::Write;
    fault.pathPart = "out.jpg.0.tmp";
    fault.count = -1;
    host::FsAddFault(fault);
    host::ScriptSaveDialog(true, target);
    Run("save visible=1");
    host::FsClearFaults();
    EXPECT_EQ(support::ReadFileBytes(target), written);
    EXPECT_FALSE(std::filesystem::exists(target + ".0.tmp"));
    EXPECT_STREQ(static_cast<const char*>(ObjGet("failed", KwText)), "yes");
}

TEST_F(Viewer, SaveLeavesAReadOnlyTargetAndTheUsersFilesAlone) {
    Show(32, 16);
    ScriptAddFunction("saveError", "string name=failed text=yes\n");
    const std::string target = dir.prefix() + "out.jpg";
    const auto failed = [] {
        const char* text = static_cast<const char*>(ObjGet("failed", KwText));
        return text != nullptr && std::string(text) == "yes";
    };
    const auto leftovers = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            n += entry.path().filename().string().ends_with(".tmp") && entry.path().filename() != "out.jpg.tmp";
        return n;
    };
    // Files of the user's named like temporary files are neither read,
    // truncated nor removed.
    support::WriteFileText(dir / "out.jpg.tmp", "mine");
    support::WriteFileText(dir / "out.jpg.0.tmp", "mine too");
    support::WriteFileText(target, "old");
    host::ScriptSaveDialog(true, target);
    Run("save key=75");
    EXPECT_FALSE(failed());
    EXPECT_NE(support::ReadFileText(target), "old");
    EXPECT_EQ(support::ReadFileText(dir / "out.jpg.tmp"), "mine");
    EXPECT_EQ(support::ReadFileText(dir / "out.jpg.0.tmp"), "mine too");
    std::filesystem::remove(dir / "out.jpg.0.tmp");
    EXPECT_EQ(leftovers(), 0);

    // A read-only target stays as it was and the save reports its failure.
    support::WriteFileText(target, "old");
    std::filesystem::permissions(target, std::filesystem::perms::owner_read);
    host::ScriptSaveDialog(true, target);
    Run("save key=75");
    EXPECT_TRUE(failed());
    EXPECT_EQ(support::ReadFileText(target), "old");
    EXPECT_EQ(leftovers(), 0);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

    // The new file reaches the disk before it replaces the target: when that
    // fails the target stays.
    Run("string name=failed text=no");
    host::FsAddFault({host::FsOp::Flush, "out.jpg.0.tmp", 0, 1, -1, ERROR_WRITE_FAULT});
    host::ScriptSaveDialog(true, target);
    Run("save key=75");
    host::FsClearFaults();
    EXPECT_TRUE(failed());
    EXPECT_EQ(support::ReadFileText(target), "old");
    EXPECT_EQ(leftovers(), 0);
    EXPECT_EQ(support::ReadFileText(dir / "out.jpg.tmp"), "mine");
}

TEST_F(Viewer, CopyPutsADibAndTheFileNameOnTheClipboard) {
    Show(3, 2);
    Run("copy");
    const std::vector<BYTE> dib = host::ClipboardBytes(CF_DIB);
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    EXPECT_EQ(host::LoadLe32(&dib[0]), 40u);
    EXPECT_EQ(host::LoadLe32(&dib[4]), 3u);
    EXPECT_EQ(host::LoadLe32(&dib[8]), 2u);
    EXPECT_EQ(host::LoadLe16(&dib[12]), 1);
    EXPECT_EQ(host::LoadLe16(&dib[14]), 24);
    EXPECT_EQ(host::LoadLe32(&dib[24]), 2592u);
    EXPECT_EQ(host::LoadLe32(&dib[28]), 2592u);
    // Bottom-up rows padded to 4 bytes.
    EXPECT_EQ(0, std::memcmp(&dib[40], v->current->rows[1], 9));
    EXPECT_EQ(0, std::memcmp(&dib[52], v->current->rows[0], 9));
    const std::vector<BYTE> drop = host::ClipboardBytes(CF_HDROP);
    const std::string name = "pic.jpg";  // odd length: four more NUL bytes
    ASSERT_EQ(drop.size(), 20 + name.size() + 1 + 4);
    EXPECT_EQ(host::LoadLe32(&drop[0]), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&drop[20])), name);
}

TEST_F(Viewer, PrintFitsThePictureIntoThePageCentred) {
    v->fitOnSet = 0;
    ViewSetPicture(v, Solid(1000, 500, RGB(255, 0, 0)), "red");
    host::GdiClearPrintJobs();
    host::ScriptPrintDialog(true);
    Run("print");
    const std::vector<host::PrintJob> jobs = host::GdiPrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].docName, "Vantorel");
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    const host::PrintedPage& page = jobs[0].pages[0];
    ASSERT_EQ(page.width, 4800);
    auto at = [&](int x, int y) { return &page.pixels[(std::size_t(y) * page.width + x) * 3]; };
    // 4800 x 2400, centred on the 6600 rows: rows 2100 to 4499.
    for (int y : {2099, 4500}) EXPECT_EQ(at(10, y)[2], 255) << y;  // white
    for (int y : {2099, 4500}) EXPECT_EQ(at(10, y)[0], 255) << y;
    for (int y : {2100, 4499}) {
        EXPECT_EQ(at(0, y)[0], 0) << y;
        EXPECT_EQ(at(4799, y)[2], 255) << y;
        EXPECT_EQ(at(4799, y)[1], 0) << y;
    }
    ASSERT_EQ(host::RecordedPrintDialogs().size(), 1u);
    EXPECT_EQ(host::RecordedPrintDialogs()[0].minPage, 1);
    EXPECT_EQ(host::RecordedPrintDialogs()[0].maxPage, 1);
}

TEST_F(Viewer, PaintDrawsThePictureOverTheBackgroundAndTheNoFilesText) {
    Run("show name=main");
    Show(100, 50);
    ViewSetPicture(v, Solid(100, 50, RGB(0, 200, 0)), "green");
    Run("setViewer innerColor=#FF0000");
    UpdateWindow(v->hwnd);
    POINT origin{0, 0};
    ClientToScreen(v->hwnd, &origin);
    const host::Monitor* m = host::MonitorAt(0);
    EXPECT_EQ(m->PixelAt(origin.x + 200, origin.y + 150), RGB(0, 200, 0));  // the centred picture
    EXPECT_EQ(m->PixelAt(origin.x + 5, origin.y + 5), RGB(255, 0, 0));
    EXPECT_EQ(m->PixelAt(origin.x + 149, origin.y + 124), RGB(255, 0, 0));  // just outside it

    // With no pictures listed, "noFilesText" is written across the middle in white.
    Run("string name=noFilesText text=\"No pictures here at all\"\nsetViewer innerColor=0");
    v->fitOnSet = 0;
    ViewSetPicture(v, Solid(1, 1, 0), "");
    UpdateWindow(v->hwnd);
    int white = 0;
    for (int y = 130; y < 170; ++y)
        for (int x = 0; x < 400; ++x) white += m->PixelAt(origin.x + x, origin.y + y) == RGB(255, 255, 255);
    EXPECT_GT(white, 20);
    int whiteElsewhere = 0;
    for (int x = 0; x < 400; ++x) whiteElsewhere += m->PixelAt(origin.x + x, origin.y + 20) == RGB(255, 255, 255);
    EXPECT_EQ(whiteElsewhere, 0);
}

TEST_F(Viewer, DestroyingTheParentDuringAShowFreesTheViewer) {
    MakeSet(1);
    Play(0);
    Ticks(500);
    DestroyWindow(UiWindowOf("main"));
    EXPECT_EQ(SlideshowViewer, nullptr);
    EXPECT_EQ(ViewTheViewer(), nullptr);
    Ticks(100);  // the show timer is gone with it
}

TEST_F(Viewer, PreviewChildQuitsWhenItsParentGoesEvenWithoutAShow) {
    const HWND parent = host::CreateForeignWindow(RECT{0, 0, 200, 150});
    Launch.windowArg = parent;
    ObjShutdown();
    ViewUnregister();
    ASSERT_EQ(ObjRegisterStringType(), 0);
    ASSERT_EQ(ViewRegister(), 0);
    ASSERT_NE(Launch.windowArg, parent);
    RECT r;
    GetClientRect(Launch.windowArg, &r);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 150);
    host::DestroyForeignWindow(parent);
    EXPECT_TRUE(QuitPosted());
    Launch.windowArg = 0;
}

}  // namespace
