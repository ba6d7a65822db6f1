#include <thread>

#include "desktop_fixture.h"

using namespace host;
using namespace desktop_test;

namespace {

DWORD Now() { return DWORD(ClockNowNs() / kNsPerMs); }

std::vector<UINT> g_timerCalls;
void CountingTimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, WM_TIMER);
    g_timerCalls.push_back(UINT(id));
}
void SelfKillingTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    g_timerCalls.push_back(UINT(id));
    KillTimer(hwnd, id);
}

}  // namespace

TEST_F(DesktopTest, QueueOrderPostedInputQuitPaintTimer) {
    const HWND w = TopLevel(RECT{0, 0, 100, 100});
    SetFocus(w);
    Pump();  // creation paint and focus messages
    SetTimer(w, 9, 20, nullptr);
    ClockAdvance(100);  // five periods: still one WM_TIMER
    InvalidateRect(w, nullptr, TRUE);
    InputKey('A', true);
    PostMessageA(w, WM_USER, 1, 0);
    PostMessageA(w, WM_USER, 2, 0);
    std::vector<UINT> order;
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        if (m.message == WM_PAINT) ValidateRect(w, nullptr);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
    // The next tick keeps the timer's period: set at 1000, due again at 1120.
    const DWORD taken = Now();
    ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(Now() - taken, 20u);
    KillTimer(w, 9);

    // The quit request comes after posted messages but before painting.
    InvalidateRect(w, nullptr, FALSE);
    PostMessageA(w, WM_USER, 3, 0);
    PostQuitMessage(4);
    ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(GetMessageA(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 4u);
    ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_PAINT);
}

TEST_F(DesktopTest, QuitPostedToAWindowEndsTheLoopAndFiltersApply) {
    const HWND a = TopLevel(RECT{0, 0, 10, 10});
    const HWND b = TopLevel(RECT{20, 0, 30, 10});
    Pump();
    PostMessageA(a, WM_USER, 0, 0);
    PostMessageA(b, WM_USER + 1, 0, 0);
    PostMessageA(0, WM_USER + 2, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageA(&m, HWND(-1), 0, 0, PM_REMOVE));  // thread messages only
    EXPECT_EQ(m.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessageA(&m, 0, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(GetMessageA(&m, 0x7FFF0000, 0, 0), -1);
    PostMessageA(a, WM_QUIT, 5, 0);
    ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));  // WM_USER for a
    EXPECT_FALSE(GetMessageA(&m, 0, 0, 0));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.wParam, 5u);
}

TEST_F(DesktopTest, ThreadTimersRunOnVirtualTimeAndMayKillThemselves) {
    g_timerCalls.clear();
    const DWORD start = Now();
    const UINT_PTR counting = SetTimer(0, 0, 50, CountingTimerProc);
    const UINT_PTR once = SetTimer(0, 0, 30, SelfKillingTimerProc);
    ASSERT_NE(counting, 0u);
    ASSERT_NE(once, counting);
    MSG m;
    while (Now() - start < 500 && GetMessageA(&m, 0, 0, 0)) DispatchMessageA(&m);
    KillTimer(0, counting);
    const auto countingCalls = std::count(g_timerCalls.begin(), g_timerCalls.end(), UINT(counting));
    EXPECT_EQ(countingCalls, 10);
    EXPECT_EQ(std::count(g_timerCalls.begin(), g_timerCalls.end(), UINT(once)), 1);
    EXPECT_FALSE(KillTimer(0, once));
    // A timer killed after its message was taken does not run.
    const UINT_PTR late = SetTimer(0, 0, 10, CountingTimerProc);
    ClockAdvance(10);
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    KillTimer(0, late);
    g_timerCalls.clear();
    DispatchMessageA(&m);
    EXPECT_TRUE(g_timerCalls.empty());
}

// Setting a thread timer again under the id it was given restarts that timer
// instead of adding a second one; an id the thread does not hold is ignored.
TEST_F(DesktopTest, SettingAThreadTimerByItsIdRestartsIt) {
    g_timerCalls.clear();
    const UINT_PTR first = SetTimer(0, 0, 100, SelfKillingTimerProc);
    ClockAdvance(60);
    EXPECT_EQ(SetTimer(0, first, 50, CountingTimerProc), first);
    const UINT_PTR other = SetTimer(0, first + 1000, 50, CountingTimerProc);
    EXPECT_NE(other, first + 1000);
    EXPECT_NE(other, first);
    const DWORD start = Now();
    MSG m;
    while (g_timerCalls.size() < 8 && GetMessageA(&m, 0, 0, 0)) DispatchMessageA(&m);
    // The restarted timer beats every 50 ms from the restart with the new
    // procedure (which does not kill it): 4 times in 200 ms.
    EXPECT_EQ(Now() - start, 200u);
    EXPECT_EQ(std::count(g_timerCalls.begin(), g_timerCalls.end(), UINT(first)), 4);
    EXPECT_EQ(std::count(g_timerCalls.begin(), g_timerCalls.end(), UINT(other)), 4);
    EXPECT_TRUE(KillTimer(0, first));
    EXPECT_FALSE(KillTimer(0, first));
    EXPECT_TRUE(KillTimer(0, other));
}

TEST_F(DesktopTest, ModalMessageBoxKeepsTimersRunning) {
    g_timerCalls.clear();
    const HWND owner = TopLevel(RECT{0, 0, 100, 100});
    Pump();
    const UINT_PTR t = SetTimer(0, 0, 50, CountingTimerProc);
    ScriptMessageBoxAnswer(IDNO, 500);
    EXPECT_EQ(MessageBoxA(owner, "Save changes?", "Viewer", MB_YESNO), IDNO);
    EXPECT_EQ(std::count(g_timerCalls.begin(), g_timerCalls.end(), UINT(t)), 10);
    KillTimer(0, t);

    // Without a scripted answer the default button answers.
    EXPECT_EQ(MessageBoxA(0, "x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(0, "name", "FUNC=KEYWORD", MB_OK), IDOK);
    const auto boxes = RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, "Save changes?");
    EXPECT_EQ(boxes[0].caption, "Viewer");
    EXPECT_EQ(boxes[2].caption, "FUNC=KEYWORD");

    // A quit request inside the box ends it and stays for the outer loop.
    Hook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_USER) PostQuitMessage(8);
        return false;
    };
    PostMessageA(owner, WM_USER, 0, 0);
    ScriptMessageBoxAnswer(IDOK, 100000);
    const DWORD before = Now();
    EXPECT_EQ(MessageBoxA(owner, "a", "b", MB_OK), IDOK);
    EXPECT_LT(Now() - before, 1000u);
    MSG m;
    EXPECT_FALSE(GetMessageA(&m, 0, 0, 0));
    EXPECT_EQ(m.wParam, 8u);
    MessageBeep(UINT(-1));
    EXPECT_EQ(RecordedBeeps(), std::vector<UINT>{UINT(-1)});
}

// While a box is open the user types into the box and cannot click its
// owner: keys, the wheel and mouse input on the owner's windows do not reach
// the program; a window of its own elsewhere still gets the mouse.
TEST_F(DesktopTest, OpenMessageBoxHoldsTheKeyboardAndItsOwnersMouse) {
    const HWND owner = TopLevel(RECT{0, 0, 100, 100});
    const HWND child = Child(owner, RECT{0, 0, 50, 50});
    const HWND other = TopLevel(RECT{200, 0, 300, 100});
    SetFocus(child);
    Pump();
    Log().clear();
    static void (*inject)() = nullptr;
    inject = [] {
        InputKey(VK_ESCAPE, true);
        InputWheel(-WHEEL_DELTA);
        InputMouseMove(10, 10);  // over the owner's child
        InputButton(MouseButton::Left, true);
        InputButton(MouseButton::Left, false);
        InputMouseMove(250, 50);  // over the other window
    };
    const UINT_PTR t = SetTimer(0, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(0, id);
        inject();
    });
    ScriptMessageBoxAnswer(IDYES, 200);
    EXPECT_EQ(MessageBoxA(owner, "Save changes?", "Viewer", MB_YESNO), IDYES);
    EXPECT_FALSE(KillTimer(0, t));  // it ran inside the box
    Pump();
    const std::vector<UINT> input = {WM_KEYDOWN, WM_MOUSEWHEEL, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    EXPECT_TRUE(MessagesFor(child, input).empty());
    EXPECT_TRUE(MessagesFor(owner, input).empty());
    EXPECT_EQ(MessagesFor(other, input), std::vector<UINT>{WM_MOUSEMOVE});
    // Once it is closed, input flows again.
    InputKey(VK_ESCAPE, false);
    InputKey(VK_ESCAPE, true);
    Pump();
    EXPECT_EQ(MessagesFor(child, input), std::vector<UINT>{WM_KEYDOWN});

    // Without a focus window, keys reach the active window as system keys.
    SetFocus(0);
    Log().clear();
    InputKey('A', true);
    Pump();
    EXPECT_EQ(MessagesFor(owner, {WM_KEYDOWN, WM_SYSKEYDOWN}), std::vector<UINT>{WM_SYSKEYDOWN});
}

TEST_F(DesktopTest, SendMessageIsReentrantAndCrossesThreads) {
    Hook() = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        if (message != WM_USER) return false;
        *result = wParam == 0 ? 1 : 2 * SendMessageA(hwnd, WM_USER, wParam - 1, 0);
        return true;
    };
    const HWND w = TopLevel(RECT{0, 0, 10, 10});
    EXPECT_EQ(SendMessageA(w, WM_USER, 5, 0), 32);

    // A window of another thread handles the message on its own thread,
    // inside that thread's GetMessageA.
    std::thread::id handledOn;
    std::atomic<HWND> remote{0};
    Hook() = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        if (message != WM_USER + 7) return false;
        handledOn = std::this_thread::get_id();
        *result = LRESULT(wParam * 3);
        return true;
    };
    std::thread worker([&] {
        remote = TopLevel(RECT{0, 0, 10, 10}, WS_POPUP);
        MSG m;
        while (GetMessageA(&m, 0, 0, 0)) DispatchMessageA(&m);
    });
    while (!remote.load()) std::this_thread::yield();
    EXPECT_EQ(SendMessageA(remote, WM_USER + 7, 14, 0), 42);
    EXPECT_EQ(handledOn, worker.get_id());

    // While it waits, the sender handles what the other thread sends back.
    std::thread::id backOn;
    Hook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message == WM_USER + 8) {
            *result = SendMessageA(w, WM_USER + 9, 0, 0) + 1;
            return true;
        }
        if (message == WM_USER + 9) {
            EXPECT_EQ(hwnd, w);
            backOn = std::this_thread::get_id();
            *result = 10;
            return true;
        }
        return false;
    };
    EXPECT_EQ(SendMessageA(remote, WM_USER + 8, 0, 0), 11);
    EXPECT_EQ(backOn, std::this_thread::get_id());
    PostMessageA(remote, WM_QUIT, 0, 0);
    worker.join();
}

TEST_F(DesktopTest, WaitMessageWaitsForSomethingNew) {
    const HWND w = TopLevel(RECT{0, 0, 10, 10});
    Pump();
    PostMessageA(w, WM_USER, 0, 0);
    EXPECT_TRUE(WaitMessage());  // a message is waiting
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    SetTimer(w, 1, 200, nullptr);
    const DWORD before = Now();
    EXPECT_TRUE(WaitMessage());  // returns when the timer is due
    EXPECT_EQ(Now() - before, 200u);
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
}

TEST_F(DesktopTest, DoubleClicksOnlyForClassesThatAsk) {
    for (const char* cls : {"rec", "recdbl"}) {
        const HWND w = TopLevel(RECT{0, 0, 200, 200}, WS_POPUP | WS_VISIBLE, cls);
        Pump();
        Log().clear();
        InputMouseMove(50, 60);
        for (int i = 0; i < 3; ++i) {
            InputButton(MouseButton::Left, true);
            InputButton(MouseButton::Left, false);
        }
        ClockAdvance(600);
        InputMouseMove(51, 60);
        InputButton(MouseButton::Left, true);
        InputButton(MouseButton::Left, false);
        InputButton(MouseButton::Left, true);
        Pump();
        const UINT second = std::string(cls) == "recdbl" ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        EXPECT_EQ(MessagesFor(w, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
                  (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, second, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                     WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, second}))
            << cls;
        InputButton(MouseButton::Left, false);
        DestroyWindow(w);
    }
}

TEST_F(DesktopTest, MouseInputTargetsCoordinatesAndCapture) {
    const HWND w = TopLevel(RECT{100, 100, 300, 300}, WS_POPUP | WS_VISIBLE | WS_BORDER);
    const HWND other = TopLevel(RECT{400, 100, 500, 200});
    Pump();
    Log().clear();
    InputMouseMove(150, 160);
    InputMouseMove(151, 161);  // merged with the previous move
    InputMouseMove(100, 100);  // on the border
    Pump();
    std::vector<Received> moves;
    for (const Received& r : Log())
        if (r.message == WM_MOUSEMOVE || r.message == WM_NCMOUSEMOVE || r.message == WM_SETCURSOR) moves.push_back(r);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0].message, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(std::uintptr_t(moves[0].lParam)), HTCLIENT);
    EXPECT_EQ(moves[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), 50);  // client coordinates
    EXPECT_EQ(GET_Y_LPARAM(moves[1].lParam), 60);
    EXPECT_EQ(moves[3].message, WM_NCMOUSEMOVE);
    EXPECT_EQ(moves[3].wParam, WPARAM(HTBORDER));

    // With the capture, moves over another window come to the capturing one,
    // in its client coordinates (negative here).
    SetCapture(w);
    Log().clear();
    InputMouseMove(450, 50);
    Pump();
    ASSERT_EQ(MessagesFor(w, {WM_MOUSEMOVE}).size(), 1u);
    EXPECT_TRUE(MessagesFor(other, {WM_MOUSEMOVE}).empty());
    for (const Received& r : Log())
        if (r.message == WM_MOUSEMOVE) {
            EXPECT_EQ(GET_X_LPARAM(r.lParam), 349);
            EXPECT_EQ(GET_Y_LPARAM(r.lParam), -51);
        }
    ReleaseCapture();
    EXPECT_EQ(MessagesFor(w, {WM_CAPTURECHANGED}).size(), 1u);

    // The wheel goes to the focus window and, unhandled, up to its parent.
    const HWND child = Child(w, RECT{0, 0, 50, 50});
    SetFocus(child);
    Log().clear();
    InputWheel(-240);
    Pump();
    ASSERT_EQ(MessagesFor(w, {WM_MOUSEWHEEL}).size(), 1u);
    for (const Received& r : Log())
        if (r.message == WM_MOUSEWHEEL) {
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(r.wParam), -240);
        }
}

TEST_F(DesktopTest, KeysFocusAndCharacters) {
    const HWND a = TopLevel(RECT{0, 0, 10, 10});
    const HWND b = Child(a, RECT{0, 0, 5, 5});
    Pump();
    EXPECT_EQ(GetFocus(), a);  // showing a top-level window activates it
    Log().clear();
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(MessagesFor(a, {WM_KILLFOCUS}), std::vector<UINT>{WM_KILLFOCUS});
    EXPECT_EQ(MessagesFor(b, {WM_SETFOCUS}), std::vector<UINT>{WM_SETFOCUS});
    InputKey(VK_NUMPAD0 + 7, true);
    InputKey(VK_NUMPAD0 + 7, false);
    InputKey(VK_SHIFT, true);
    InputKey('K', true);
    Pump();
    std::string chars;
    for (const Received& r : Log())
        if (r.message == WM_CHAR && r.hwnd == b) chars += char(r.wParam);
    EXPECT_EQ(chars, "7K");
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState('K'), 0);
    // Hiding the focus window hands the focus to its parent.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
}

TEST_F(DesktopTest, ManagedThreadWaitsForTimersAndPostsFromOtherThreads) {
    ManagedThread managed;  // as the program's user-interface thread
    g_timerCalls.clear();
    const UINT_PTR t = SetTimer(0, 0, 100, CountingTimerProc);
    const DWORD start = Now();
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));  // the clock jumps to the timer
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(Now() - start, 100u);
    KillTimer(0, t);

    const HWND w = TopLevel(RECT{0, 0, 10, 10});
    Pump();
    std::thread poster([w] { PostMessageA(w, WM_USER + 3, 0, 0); });
    ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 3);
    poster.join();
}

namespace {
void QuitOnFifthTick(HWND, UINT, UINT_PTR id, DWORD) {
    g_timerCalls.push_back(UINT(id));
    if (g_timerCalls.size() == 5) PostQuitMessage(0);
}
}  // namespace

// The program's loop: take everything, then WaitMessage, until WM_QUIT.
TEST_F(DesktopTest, PeekThenWaitLoopRunsTimersUntilQuit) {
    ManagedThread managed;
    g_timerCalls.clear();
    const HWND w = TopLevel(RECT{0, 0, 50, 50});
    SetTimer(0, 0, 50, QuitOnFifthTick);
    const DWORD start = Now();
    int waits = 0;
    for (bool running = true; running;) {
        MSG m;
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                running = false;
                break;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (running) {
            ASSERT_LT(++waits, 20);
            WaitMessage();
        }
    }
    EXPECT_EQ(g_timerCalls.size(), 5u);
    EXPECT_EQ(Now() - start, 250u);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));  // painted on the way
}
