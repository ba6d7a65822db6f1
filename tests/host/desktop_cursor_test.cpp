// The cursor as the picture viewer and the screen saver use it: the show
// counter, the current cursor, system and program cursors, and the
// WM_SETCURSOR round by which a window picks its cursor when the mouse moves
// over it.

#include "desktop_fixture.h"

using namespace desktop_test;
using namespace host;

namespace {

// The WM_SETCURSOR messages of the log: receiving window, window under the
// mouse, hit-test code and the mouse message that caused it.
struct SetCursorCall {
    HWND hwnd;
    HWND under;
    int hit;
    UINT mouseMessage;
    bool operator==(const SetCursorCall&) const = default;
};

std::vector<SetCursorCall> SetCursorCalls() {
    std::vector<SetCursorCall> out;
    for (const Received& r : Log())
        if (r.message == WM_SETCURSOR)
            out.push_back({r.hwnd, HWND(r.wParam), LOWORD(std::uintptr_t(r.lParam)), HIWORD(std::uintptr_t(r.lParam))});
    return out;
}

}  // namespace

TEST_F(DesktopTest, CursorCounterCurrentCursorAndWmSetCursor) {
    // The counter starts at 0 (shown); below 0 the cursor is hidden, and each
    // call returns the new count.
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);

    // System cursors by id, one handle each; ids outside the system set and
    // names are not system cursors.
    const HCURSOR arrow = LoadCursorA(0, IDC_ARROW);
    const HCURSOR wait = LoadCursorA(0, IDC_WAIT);
    const HCURSOR no = LoadCursorA(0, IDC_NO);
    EXPECT_NE(arrow, 0u);
    EXPECT_EQ(LoadCursorA(0, IDC_ARROW), arrow);
    EXPECT_NE(wait, arrow);
    EXPECT_NE(no, arrow);
    EXPECT_NE(no, wait);
    EXPECT_EQ(LoadCursorA(0, MAKEINTRESOURCEA(205)), 0u);
    EXPECT_EQ(LoadCursorA(0, "arrow"), 0u);
    EXPECT_EQ(LoadCursorA(0, nullptr), 0u);
    // Program cursors: one handle per instance and resource, until destroyed.
    const HINSTANCE program = 0x400000;
    const HCURSOR c205 = LoadCursorA(program, MAKEINTRESOURCEA(205));
    EXPECT_NE(c205, 0u);
    EXPECT_EQ(LoadCursorA(program, MAKEINTRESOURCEA(205)), c205);
    const HCURSOR c200 = LoadCursorA(program, MAKEINTRESOURCEA(200));
    const HCURSOR named = LoadCursorA(program, "drag");
    for (HCURSOR c : {c200, named}) {
        EXPECT_NE(c, 0u);
        EXPECT_NE(c, c205);
        EXPECT_NE(c, arrow);
    }
    EXPECT_NE(c200, named);
    EXPECT_TRUE(DestroyCursor(c205));
    EXPECT_FALSE(DestroyCursor(c205));

    // SetCursor hands back the cursor it replaces.
    EXPECT_EQ(GetCursor(), 0u);
    EXPECT_EQ(SetCursor(wait), 0u);
    EXPECT_EQ(SetCursor(c200), wait);
    EXPECT_EQ(GetCursor(), c200);
    EXPECT_EQ(SetCursor(0), c200);
    EXPECT_EQ(GetCursor(), 0u);

    WNDCLASSA wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = arrow;
    wc.lpszClassName = "arrowed";
    ASSERT_NE(RegisterClassA(&wc), 0);
    const HWND w = TopLevel(RECT{100, 100, 300, 300}, WS_POPUP | WS_VISIBLE | WS_BORDER, "arrowed");
    const HWND child = Child(w, RECT{0, 0, 50, 50});  // of a class without a cursor
    Pump();

    // A move over the client area asks the window, before the move itself;
    // default processing sets the class cursor.
    Log().clear();
    SetCursor(wait);
    InputMouseMove(200, 200);
    Pump();
    EXPECT_EQ(SetCursorCalls(), (std::vector<SetCursorCall>{{w, w, HTCLIENT, WM_MOUSEMOVE}}));
    EXPECT_EQ(MessagesFor(w, {WM_SETCURSOR, WM_MOUSEMOVE}), (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE}));
    EXPECT_EQ(GetCursor(), arrow);

    // A window that answers 1 keeps the cursor as it is (the viewer while
    // the cursor is hidden).
    Hook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_SETCURSOR) return false;
        *result = TRUE;
        return true;
    };
    SetCursor(0);
    InputMouseMove(220, 200);
    Pump();
    EXPECT_EQ(GetCursor(), 0u);
    Hook() = nullptr;

    // Over the child: the child is asked first and its default processing
    // asks the parent, whose class cursor wins.
    Log().clear();
    SetCursor(wait);
    InputMouseMove(120, 120);
    Pump();
    EXPECT_EQ(SetCursorCalls(), (std::vector<SetCursorCall>{{child, child, HTCLIENT, WM_MOUSEMOVE},
                                                            {w, child, HTCLIENT, WM_MOUSEMOVE}}));
    EXPECT_EQ(GetCursor(), arrow);

    // Over the frame the hit-test code says so and the class cursor is not set.
    Log().clear();
    SetCursor(wait);
    InputMouseMove(100, 100);
    Pump();
    EXPECT_EQ(SetCursorCalls(), (std::vector<SetCursorCall>{{w, w, HTBORDER, WM_NCMOUSEMOVE}}));
    EXPECT_EQ(GetCursor(), wait);

    // While a window holds the capture nobody is asked.
    SetCapture(w);
    Log().clear();
    InputMouseMove(250, 250);
    Pump();
    EXPECT_EQ(MessagesFor(w, {WM_MOUSEMOVE}).size(), 1u);
    EXPECT_TRUE(SetCursorCalls().empty());
    EXPECT_EQ(GetCursor(), wait);
    ReleaseCapture();
}
