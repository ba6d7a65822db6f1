#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/desktop/input.h"
#include "host/headless/headless.h"
#include "codec/jpg_glue_encode.h"
#include "host/kernel/clock.h"
#include "host/kernel/memory.h"
#include "platform/file_cache.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "support/support.h"
#include "ui/thumb_area.h"
#include "ui/ui_window.h"
#include "ui/window_statements.h"
#include "ui_env.h"

namespace {

class ThumbAreaTest : public UiEnv {
protected:
    void SetUp() override {
        UiEnv::SetUp();
        ASSERT_EQ(UiRegisterWindowTypes(), 0);
        ASSERT_EQ(UiRegisterThumbArea(), 0);
    }
    void TearDown() override {
        ThumbUnregister();
        UiEnv::TearDown();
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // `count` empty picture files in the folder "pics", named so that they sort in order.
    static void MakeFiles(const support::TempDir& dir, int count) {
        std::filesystem::create_directories(dir / "pics");
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%04d.jpg", i);
            support::WriteFileText(dir / "pics" / name, "");
        }
    }
    // The area "thumbArea" in a visible main window, 550 x 300, listing "pics".
    void MakeArea(const support::TempDir& dir, const char* extra = "") {
        SetLaunchDataFolder(dir.prefix());
        Run("window name=main left=0 top=0 width=800 height=600\n" +
            std::string("thumbArea name=thumbArea parent=main left=0 top=0 width=550 height=300 ") + extra +
            "\nreadFiles name=pics/");
        Pump();
    }
    static ThumbArea* Area() { return UiRecord<ThumbArea>(UiWindowOf("thumbArea")); }
    static std::vector<int> Selected() {
        std::vector<int> selected;
        for (std::size_t i = 0; i < ThumbEntries().size(); ++i)
            if (ThumbEntries()[i].selected) selected.push_back(int(i));
        return selected;
    }
    static void Key(UINT key) { SendMessageA(UiWindowOf("thumbArea"), WM_KEYDOWN, key, 0); }
};

TEST(ThumbLayoutTest, HitTestInvertsTheLayoutAndLeavesTheStripsOut) {
    // 533 pixels across: 5 columns of 100 and a 33-pixel strip.
    const ThumbLayout vertical{533, 283, 100, 100, 0, false};
    const ThumbLayout scrolled{533, 283, 100, 100, 50, false};
    const ThumbLayout horizontal{533, 283, 100, 100, 0, true};  // 2 rows and an 83-pixel strip
    struct Case {
        const ThumbLayout* layout;
        POINT point;
        std::int32_t index;
    };
    const Case cases[] = {
        {&vertical, {0, 0}, 0},       {&vertical, {99, 99}, 0},     {&vertical, {100, 0}, 1},
        {&vertical, {499, 0}, 4},     {&vertical, {500, 0}, -1},    {&vertical, {532, 150}, -1},
        {&vertical, {0, 100}, 5},     {&vertical, {-1, 0}, -1},     {&vertical, {0, -1}, -1},
        {&vertical, {0, 4999}, 245},  {&vertical, {0, 5000}, -1},   {&scrolled, {0, 49}, 0},
        {&scrolled, {0, 50}, 5},      {&horizontal, {0, 0}, 0},     {&horizontal, {0, 100}, 1},
        {&horizontal, {0, 200}, -1},  {&horizontal, {100, 0}, 2},   {&horizontal, {100, 199}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThumbHitTest(*c.layout, 250, c.point), c.index) << c.point.x << "," << c.point.y;
        if (c.index >= 0) {
            const RECT cell = ThumbCellRect(*c.layout, c.index);
            EXPECT_TRUE(PtInRect(&cell, c.point)) << c.index;
        }
    }
}

TEST_F(ThumbAreaTest, LayoutOf250FilesGivesTheScrollBarNumbers) {
    support::TempDir dir;
    MakeFiles(dir, 250);
    MakeArea(dir);
    ASSERT_EQ(ThumbEntries().size(), 250u);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("thumbArea", KwReadFiles)), "250");
    for (const std::int32_t position : {0, 1000}) {
        Area()->scrollPos = position;
        ThumbUpdateScrollBars(nullptr);
        EXPECT_EQ(Area()->scrollLimit, 4699);
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        ASSERT_TRUE(GetScrollInfo(UiWindowOf("thumbArea"), SB_VERT, &info));
        EXPECT_EQ(info.nMin, 0);
        EXPECT_EQ(info.nMax, 4999);
        EXPECT_EQ(info.nPage, 300u);
    }
    EXPECT_NE(GetWindowLongA(UiWindowOf("thumbArea"), GWL_STYLE) & LONG(WS_VSCROLL), 0);
}

TEST_F(ThumbAreaTest, FewCellsHideTheVerticalBarButKeepTheHorizontalOne) {
    support::TempDir dir;
    MakeFiles(dir, 3);
    MakeArea(dir);
    ThumbUpdateScrollBars(nullptr);
    EXPECT_EQ(GetWindowLongA(UiWindowOf("thumbArea"), GWL_STYLE) & LONG(WS_VSCROLL), 0);
    ObjSet("thumbArea", KwHorz, "1");
    ThumbUpdateScrollBars(nullptr);
    EXPECT_NE(GetWindowLongA(UiWindowOf("thumbArea"), GWL_STYLE) & LONG(WS_HSCROLL), 0);
}

TEST_F(ThumbAreaTest, SizesBelowOneAreRefused) {
    support::TempDir dir;
    MakeFiles(dir, 3);
    MakeArea(dir, "thumbsizex=0 thumbsizey=-5 imageWidth=0");
    EXPECT_EQ(Area()->cellWidth, 100);
    EXPECT_EQ(Area()->cellHeight, 100);
    EXPECT_EQ(Area()->pictureWidth, 100);
    EXPECT_EQ(ObjSet("thumbArea", KwThumbsizex, "60"), -1);
    EXPECT_EQ(Area()->cellWidth, 60);
}

TEST_F(ThumbAreaTest, KeysMoveTheSelectionInBothLayouts) {
    support::TempDir dir;
    MakeFiles(dir, 250);
    ScriptAddFunction("pick", "picked=($picked+1)\n");
    MakeArea(dir, "trigger=pick");
    // Client 533 x 300: 5 cells a row, a page of 5 x 3 cells.
    struct Step {
        UINT key;
        int selected;
    };
    const Step vertical[] = {{VK_HOME, 0},  {VK_RIGHT, 1},  {VK_DOWN, 6},   {VK_LEFT, 5},  {VK_UP, 0},
                             {VK_UP, 0},    {VK_END, 249},  {VK_PRIOR, 234}, {VK_NEXT, 249}, {VK_LEFT, 248}};
    for (const Step& s : vertical) {
        Key(s.key);
        EXPECT_EQ(Selected(), std::vector<int>{s.selected}) << s.key;
    }
    EXPECT_EQ(Str("picked"), "<null>");  // no visible viewer: nothing is chosen
    Key(VK_RETURN);
    EXPECT_EQ(Str("picked"), "1");
    // The last row is scrolled into view as far as the limit goes.
    EXPECT_EQ(Area()->scrollPos, 4699);
    Key(VK_HOME);
    EXPECT_EQ(Area()->scrollPos, 0);

    ObjSet("thumbArea", KwHorz, "1");
    // Client 550 x 283: 2 cells a column.
    const Step horizontal[] = {{VK_HOME, 0}, {VK_DOWN, 1}, {VK_RIGHT, 3}, {VK_UP, 2}, {VK_LEFT, 0}, {VK_END, 249}};
    for (const Step& s : horizontal) {
        Key(s.key);
        EXPECT_EQ(Selected(), std::vector<int>{s.selected}) << s.key;
    }
}

TEST_F(ThumbAreaTest, OtherWindowsHandKeysAndTheWheelToTheArea) {
    support::TempDir dir;
    MakeFiles(dir, 250);
    MakeArea(dir);
    Run("static name=s parent=main left=560 top=0 width=20 height=20\n"
        "button name=b parent=main left=560 top=30 width=20 height=20");
    SendMessageA(UiWindowOf("main"), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(Selected(), std::vector<int>{249});
    SendMessageA(UiWindowOf("b"), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    // Two notches towards the user: two lines down.
    SendMessageA(UiWindowOf("s"), WM_MOUSEWHEEL, WPARAM(MAKELONG(0, WORD(-2 * WHEEL_DELTA))), 0);
    EXPECT_EQ(Area()->scrollPos, 200);
    SendMessageA(UiWindowOf("main"), WM_MOUSEWHEEL, WPARAM(MAKELONG(0, WORD(WHEEL_DELTA))), 0);
    EXPECT_EQ(Area()->scrollPos, 100);
    // The scroll bar's own requests.
    SendMessageA(UiWindowOf("thumbArea"), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(Area()->scrollPos, 400);  // whole cells of the 300-pixel page
    SendMessageA(UiWindowOf("thumbArea"), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Area()->scrollPos, 4699);
    SendMessageA(UiWindowOf("thumbArea"), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Area()->scrollPos, 4699);
    SendMessageA(UiWindowOf("thumbArea"), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(Area()->scrollPos, 0);
}

TEST_F(ThumbAreaTest, StateFunctionsMayReplaceThOrThumb) {
    support::TempDir dir;
    MakeFiles(dir, 3);
    ScriptAddFunction("spoil", "th=gone\nthumb=text\n");
    MakeArea(dir, "downstate=spoil");
    UpdateWindow(UiWindowOf("thumbArea"));
    Pump();
    for (const ThumbEntry& e : ThumbEntries()) {
        EXPECT_EQ(e.frame, nullptr);  // "thumb" held no bitmap
        EXPECT_EQ(e.picture, nullptr);
    }
    EXPECT_EQ(Str("tFileName"), "p0000.jpg");
    ObjCollect();
}

TEST_F(ThumbAreaTest, AStateFunctionPaintsTheFrame) {
    support::TempDir dir;
    MakeFiles(dir, 2);
    ScriptAddFunction("paint", "rect name=thumb innerColor=#00FF00\n");
    MakeArea(dir, "downstate=paint thumbsizex=20 thumbsizey=10");
    UpdateWindow(UiWindowOf("thumbArea"));
    Pump();
    ASSERT_NE(ThumbEntries()[1].frame, nullptr);
    EXPECT_EQ(ThumbEntries()[1].frame->width, 20);
    EXPECT_EQ(ThumbEntries()[1].frame->height, 10);
    POINT p{25, 5};
    ClientToScreen(UiWindowOf("thumbArea"), &p);
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(p.x, p.y), RGB(0, 255, 0));
    ObjCollect();
}

// A JPEG of a red picture of the size, added to the file-data cache.
void CacheRedPicture(const char* name, int width, int height) {
    Bitmap* bmp = BitCreate("red", width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* p = bmp->rows[y] + 3 * x;
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    support::TempDir dir;
    const std::string file = (dir / "red.jpg").string();
    FileStream* stream = FileOpen(file.c_str(), 0x1042);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(JpgEncodeBitmap(stream, bmp, 90), 0);  // closes the stream
    BitDestroy(bmp);
    const std::vector<std::uint8_t> jpeg = support::ReadFileBytes(file);
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(jpeg.size()));
    std::memcpy(bytes, jpeg.data(), jpeg.size());
    ASSERT_EQ(CacheAdd(name, bytes, std::int32_t(jpeg.size())), 0);
}

TEST_F(ThumbAreaTest, CachedPicturesAreReducedAndLentToTheStateFunctionAsACopy) {
    host::VirtualClockScope clock(0);
    CacheRedPicture("C:\\pics\\a.jpg", 40, 30);
    ScriptAddFunction("edit", "rect name=th innerColor=#0000FF width=2 height=2\n");
    ScriptAddFunction("spoil", "th=gone\n");
    Run("window name=main left=0 top=0 width=600 height=400\n"
        "thumbArea name=thumbArea parent=main width=550 height=300 normalstate=edit imageWidth=20 imageHeight=20");
    ASSERT_EQ(ThumbEntries().size(), 1u);
    UpdateWindow(UiWindowOf("thumbArea"));
    for (int tick = 0; tick < 4; ++tick) {
        host::ClockAdvance(60);
        Pump();
    }
    // The build timer decoded the picture reduced to the box; the state
    // function edited the lent copy, which became the entry's picture.
    Bitmap* picture = ThumbEntries()[0].picture;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 20);
    EXPECT_EQ(picture->height, 15);
    EXPECT_EQ(picture->rows[0][0], 255);  // blue, painted by "edit"
    EXPECT_EQ(picture->rows[0][2], 0);
    EXPECT_GT(picture->rows[10][10 * 3 + 2], 200);  // red elsewhere
    EXPECT_NE(ThumbEntries()[0].frame, nullptr);
    // A state function that puts a string in "th" leaves the picture alone.
    ObjSet("thumbArea", KwNormalstate, "spoil");
    ThumbEntries()[0].selected = false;
    UiFreePicture(ThumbEntries()[0].frame);
    InvalidateRect(UiWindowOf("thumbArea"), nullptr, FALSE);
    UpdateWindow(UiWindowOf("thumbArea"));
    EXPECT_EQ(ThumbEntries()[0].picture, picture);
    EXPECT_EQ(Str("th"), "gone");
    ObjCollect();
}

// A second window that accepts drops and keeps what it was handed.
struct DropRecord {
    int queries = 0;
    std::vector<std::uint32_t> query;
    std::vector<BYTE> block;
};
DropRecord gDrop;

LRESULT DropProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 555) {
        ++gDrop.queries;
        EXPECT_EQ(wParam, 1u);
        const auto* q = reinterpret_cast<const std::uint32_t*>(lParam);
        gDrop.query.assign(q, q + 7);
        return 1;
    }
    if (message == WM_DROPFILES) {
        const HGLOBAL block = HGLOBAL(wParam);
        const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
        gDrop.block.assign(bytes, bytes + GlobalSize(block));
        GlobalUnlock(block);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(ThumbAreaTest, ACellDraggedOntoAWindowArrivesAsADroppedFile) {
    support::TempDir dir;
    MakeFiles(dir, 3);
    MakeArea(dir);
    WNDCLASSA wc;
    wc.lpfnWndProc = DropProc;
    wc.lpszClassName = "dropTarget";
    ASSERT_NE(RegisterClassA(&wc), 0);
    const HWND target =
        CreateWindowExA(0, "dropTarget", "", WS_POPUP | WS_VISIBLE, 700, 500, 100, 80, 0, 0, 0, nullptr);
    gDrop = {};
    const int blocks = host::GlobalBlockCount();
    POINT cell{150, 50};  // entry 1
    ClientToScreen(UiWindowOf("thumbArea"), &cell);
    host::InputMouseMove(cell.x, cell.y);
    host::InputButton(host::MouseButton::Left, true);
    Pump();
    EXPECT_EQ(Selected(), std::vector<int>{1});
    host::InputMouseMove(710, 520);
    Pump();
    host::InputButton(host::MouseButton::Left, false);
    Pump();
    ASSERT_GE(gDrop.queries, 1);
    EXPECT_EQ(gDrop.query[0], UiWindowOf("thumbArea"));
    EXPECT_EQ(gDrop.query[1], target);
    EXPECT_EQ(gDrop.query[2], 32770u);
    EXPECT_EQ(gDrop.query[4], 10u);
    EXPECT_EQ(gDrop.query[5], 20u);
    const std::string name = ThumbEntries()[1].name;
    std::vector<BYTE> expected = {20, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), name.begin(), name.end());
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(gDrop.block, expected);
    EXPECT_EQ(host::GlobalBlockCount(), blocks);  // the default handling freed the block
}

// Over a cell the cursor is the program's cursor 205, elsewhere the arrow:
// the back end is told each shape.
TEST_F(ThumbAreaTest, TheCellCursorShowsOverCells) {
    support::TempDir dir;
    MakeFiles(dir, 3);
    MakeArea(dir);
    host::headless::ClearRecordedCalls();
    POINT cell{150, 50};  // entry 1
    POINT empty{50, 280};  // below the only row
    ClientToScreen(UiWindowOf("thumbArea"), &cell);
    ClientToScreen(UiWindowOf("thumbArea"), &empty);
    std::vector<unsigned> shapes;  // the last one told after each move
    for (const POINT& p : {cell, empty, cell}) {
        host::InputMouseMove(p.x, p.y);
        Pump();
        unsigned last = 0;
        for (const host::headless::Told& t : host::headless::RecordedCalls())
            if (t.kind == host::headless::Told::CursorSet) last = t.changes;
        shapes.push_back(last);
        host::headless::ClearRecordedCalls();
    }
    EXPECT_EQ(shapes, (std::vector<unsigned>{205, 32512, 205}));
}

TEST_F(ThumbAreaTest, RollsAreTheSubfoldersThatHoldPictures) {
    support::TempDir dir;
    for (const char* sub : {"a", "b", "d", "e/big"}) std::filesystem::create_directories(dir / "rolls" / sub);
    support::WriteFileText(dir / "rolls" / "b" / "x.jpg", "");
    support::WriteFileText(dir / "rolls" / "e" / "big" / "y.jpg", "");
    support::WriteFileText(dir / "rolls" / "d" / "note.txt", "");
    SetLaunchDataFolder(dir.prefix());
    const std::string root = dir.prefix() + "rolls/";
    Run("rollFolder=rolls/\nrolls");
    ASSERT_EQ(ThumbRolls(), std::vector<std::string>{root + "b/"});
    Run("rolls");
    EXPECT_EQ(ThumbRolls(), std::vector<std::string>{root + "b/"});  // the same list again
    EXPECT_EQ(ThumbEntries().size(), 1u);
    Run("rollSubFolder=big\nrolls");
    const std::vector<std::string> both = {root + "b/", root + "e/big/"};
    EXPECT_EQ(ThumbRolls(), both);
    Run("window name=main\nthumbArea name=thumbArea parent=main\nnextRoll\nnextRoll");
    EXPECT_EQ(ThumbRollIndex(), 1);
    EXPECT_EQ(ThumbEntries().size(), 1u);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("thumbArea", KwRollName)), "e");
    EXPECT_STREQ(static_cast<const char*>(ObjGet("thumbArea", KwLastRoll)), "1");
    Run("prevRoll\nprevRoll");
    EXPECT_EQ(ThumbRollIndex(), 0);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("thumbArea", KwFirstRoll)), "1");
    EXPECT_STREQ(static_cast<const char*>(ObjGet("thumbArea", KwRollName)), "b");
}

}  // namespace
