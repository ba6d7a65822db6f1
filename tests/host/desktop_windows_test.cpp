#include "desktop_fixture.h"

using namespace host;
using namespace desktop_test;

namespace {

RectSet Rects(const std::vector<RECT>& rects) { return RectSet::FromRects(rects); }

}  // namespace

TEST_F(DesktopTest, ClientAreaFollowsFrameStyles) {
    const struct {
        DWORD style, exStyle;
        RECT client;  // in window coordinates for a 200 x 100 window
    } cases[] = {
        {WS_POPUP, 0, {0, 0, 200, 100}},
        {WS_POPUP | WS_BORDER, 0, {1, 1, 199, 99}},
        {WS_POPUP | WS_CAPTION, 0, {3, 22, 197, 97}},
        {WS_OVERLAPPEDWINDOW, 0, {4, 23, 196, 96}},
        {WS_POPUP | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL, 0, {4, 4, 180, 80}},
        {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, {3, 3, 197, 97}},
    };
    for (const auto& c : cases) {
        const HWND w = CreateWindowExA(c.exStyle, "rec", "", c.style, 10, 20, 200, 100, 0, 0, 0, nullptr);
        ASSERT_TRUE(w);
        RECT client{}, window{};
        GetClientRect(w, &client);
        GetWindowRect(w, &window);
        EXPECT_EQ(window, (RECT{10, 20, 210, 120}));
        EXPECT_EQ(client, (RECT{0, 0, c.client.right - c.client.left, c.client.bottom - c.client.top})) << c.style;
        POINT p{0, 0};
        ClientToScreen(w, &p);
        EXPECT_EQ(p, (POINT{10 + c.client.left, 20 + c.client.top}));
        ScreenToClient(w, &p);
        EXPECT_EQ(p, (POINT{0, 0}));
        RECT adjusted = RECT{0, 0, 50, 50};
        AdjustWindowRectEx(&adjusted, c.style & ~(WS_VSCROLL | WS_HSCROLL), FALSE, c.exStyle);
        if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
            EXPECT_EQ(adjusted, (RECT{-c.client.left, -c.client.top, 50 + 200 - c.client.right, 50 + 100 - c.client.bottom}));
        }
        DestroyWindow(w);
    }
}

TEST_F(DesktopTest, VisibleRegionIsTheUncoveredClientArea) {
    const HWND below = TopLevel(RECT{0, 0, 300, 200});
    const HWND above = TopLevel(RECT{100, 50, 200, 400});
    EXPECT_EQ(WindowVisibleRegion(below, false),
              Rects({{0, 0, 300, 50}, {0, 50, 100, 200}, {200, 50, 300, 200}}));
    // The covering window is itself cut to the monitor (1024 x 768).
    EXPECT_EQ(WindowVisibleRegion(above, false), RectSet(RECT{100, 50, 200, 400}));

    // Moving the covering window changes the region and the change counter,
    // and the uncovered strip needs painting.
    Pump();
    ValidateRect(below, nullptr);
    const DWORD before = WindowClipGeneration(below);
    MoveWindow(above, 250, 50, 100, 350, TRUE);
    EXPECT_EQ(WindowVisibleRegion(below, false), Rects({{0, 0, 300, 50}, {0, 50, 250, 200}}));
    EXPECT_NE(WindowClipGeneration(below), before);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(below, &update, FALSE));
    EXPECT_EQ(update, (RECT{100, 50, 200, 200}));  // only what was covered

    // A change elsewhere leaves the counter alone.
    const DWORD now = WindowClipGeneration(below);
    const HWND far = TopLevel(RECT{600, 600, 700, 700});
    MoveWindow(far, 610, 600, 100, 100, TRUE);
    EXPECT_EQ(WindowClipGeneration(below), now);

    // Hiding shows everything again; hiding the window itself empties it.
    ShowWindow(above, SW_HIDE);
    EXPECT_EQ(WindowVisibleRegion(below, false), RectSet(RECT{0, 0, 300, 200}));
    ShowWindow(below, SW_HIDE);
    EXPECT_TRUE(WindowVisibleRegion(below, false).IsEmpty());
    EXPECT_EQ(WindowClipGeneration(0x7FFF0000), 0u);
}

TEST_F(DesktopTest, ChildAndSiblingClipping) {
    const HWND parent = TopLevel(RECT{100, 100, 400, 300}, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    const HWND first = Child(parent, RECT{10, 10, 110, 110}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    // Created later, so below `first`; sticks out of the parent.
    const HWND second = Child(parent, RECT{60, 60, 400, 160}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    const HWND plain = Child(parent, RECT{0, 150, 50, 250});  // no WS_CLIPSIBLINGS

    EXPECT_EQ(WindowVisibleRegion(first, false), RectSet(RECT{110, 110, 210, 210}));
    EXPECT_EQ(WindowVisibleRegion(second, false),
              Rects({{210, 160, 400, 210}, {160, 210, 400, 260}}));
    // Without WS_CLIPSIBLINGS a child draws over siblings above it.
    EXPECT_EQ(WindowVisibleRegion(plain, false), RectSet(RECT{100, 250, 150, 300}));
    // The parent keeps only what no child covers.
    const RectSet parentRegion = WindowVisibleRegion(parent, false);
    EXPECT_FALSE(parentRegion.Contains(150, 150));
    EXPECT_TRUE(parentRegion.Contains(105, 105));
    EXPECT_EQ(parentRegion.Area(), 300 * 200 - 100 * 100 - (240 * 100 - 50 * 50) - 50 * 50);

    // Without WS_CLIPCHILDREN the parent's region includes its children.
    SetWindowLongA(parent, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(WindowVisibleRegion(parent, false), RectSet(RECT{100, 100, 400, 300}));
    // The whole-window region of a child includes nothing outside its parent.
    EXPECT_EQ(WindowVisibleRegion(second, true).Bounds().right, 400);
    EXPECT_EQ(WindowDcOrigin(second, false), (POINT{160, 160}));
    // A hidden parent hides its children.
    ShowWindow(parent, SW_HIDE);
    EXPECT_TRUE(WindowVisibleRegion(first, false).IsEmpty());
    EXPECT_FALSE(IsWindowVisible(first));
}

TEST_F(DesktopTest, VisibleRegionIsCutToMonitorsWithGaps) {
    ASSERT_TRUE(ConfigureMonitors({MonitorSetup{RECT{0, 0, 640, 480}},
                                   MonitorSetup{RECT{-320, 100, 0, 340}, 60, PixelLayout::Rgb565}}));
    const HWND w = TopLevel(RECT{-100, 50, 100, 150});
    EXPECT_EQ(WindowVisibleRegion(w, false), Rects({{0, 50, 100, 100}, {-100, 100, 100, 150}}));
}

TEST_F(DesktopTest, WindowFromPointFindsTheDeepestVisibleWindow) {
    const HWND back = TopLevel(RECT{0, 0, 500, 500});
    const HWND front = TopLevel(RECT{200, 200, 300, 300}, WS_POPUP | WS_VISIBLE | WS_BORDER);
    const HWND child = Child(back, RECT{10, 10, 60, 60});
    const HWND grandchild = Child(child, RECT{5, 5, 15, 15});
    Child(back, RECT{100, 100, 150, 150}, WS_CHILD);  // hidden: never found
    const struct {
        POINT p;
        HWND expected;
    } cases[] = {
        {{1, 1}, back},      {{12, 12}, child},  {{16, 16}, grandchild}, {{250, 250}, front},
        {{200, 200}, front}, {{120, 120}, back}, {{600, 600}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowFromPoint(c.p), c.expected) << c.p.x << "," << c.p.y;
    SetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), back);
    // A topmost window stays above a window brought to the top later.
    SetWindowPos(front, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), front);
}

TEST_F(DesktopTest, CreateAndDestroyMessageOrder) {
    const HWND parent = TopLevel(RECT{0, 0, 100, 100});
    const HWND child = Child(parent, RECT{0, 0, 10, 10});
    const HWND grandchild = Child(child, RECT{0, 0, 5, 5});
    EXPECT_EQ(MessagesFor(parent, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    Log().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Received& r : Log())
        if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) order.emplace_back(r.hwnd, r.message);
    const std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_DESTROY},       {child, WM_DESTROY},   {grandchild, WM_DESTROY},
        {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(grandchild));
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(DesktopTest, DestroyWindowFromInsideWmDestroyIsHarmless) {
    int destroys = 0;
    bool sawWindowInside = false;
    HWND w = 0;
    Hook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_DESTROY) {
            ++destroys;
            EXPECT_TRUE(DestroyWindow(hwnd));
            if (hwnd == w) sawWindowInside = IsWindow(hwnd) && GetPropA(hwnd, "data") == 7;
            // Destroying the parent from a child's WM_DESTROY is harmless too.
            if (HWND parent = GetParent(hwnd)) {
                EXPECT_TRUE(DestroyWindow(parent));
            }
        }
        return false;
    };
    w = TopLevel(RECT{0, 0, 100, 100});
    const HWND child = Child(w, RECT{0, 0, 10, 10});
    SetPropA(w, "data", 7);
    PostMessageA(w, WM_USER, 0, 0);
    SetTimer(w, 5, 10, nullptr);
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(destroys, 2);
    EXPECT_TRUE(sawWindowInside);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(child));
    // Its queued messages and timers went with it.
    ClockAdvance(50);
    EXPECT_TRUE(Pump().empty());
}

TEST_F(DesktopTest, CreateFailsWhenTheProcedureRefuses) {
    Hook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_CREATE) return false;
        *result = -1;
        return true;
    };
    EXPECT_EQ(TopLevel(RECT{0, 0, 10, 10}), 0u);
    EXPECT_EQ(MessagesFor(Log().front().hwnd, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(CreateWindowExA(0, "nosuchclass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(CreateWindowExA(0, "rec", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
}

TEST_F(DesktopTest, WindowPosChangingMayAlterTheMove) {
    const HWND w = TopLevel(RECT{0, 0, 100, 100});
    Hook() = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        if (message == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lParam)->cx = 50;
        return false;
    };
    Log().clear();
    ASSERT_TRUE(SetWindowPos(w, 0, 10, 20, 300, 300, SWP_NOZORDER));
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{10, 20, 60, 320}));
    EXPECT_EQ(MessagesFor(w, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    for (const Received& m : Log())
        if (m.message == WM_SIZE) {
            EXPECT_EQ(m.lParam, MAKELPARAM(50, 300));
        }
    // Nothing moved: no WM_MOVE or WM_SIZE.
    Log().clear();
    SetWindowPos(w, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(MessagesFor(w, {WM_MOVE, WM_SIZE}), std::vector<UINT>{});
    // A new scroll bar shrinks the client area and reports it.
    Hook() = nullptr;
    Log().clear();
    ShowScrollBar(w, SB_VERT, TRUE);
    EXPECT_EQ(MessagesFor(w, {WM_SIZE}), std::vector<UINT>{WM_SIZE});
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 50 - 16);
}

TEST_F(DesktopTest, MaximizeFillsTheMonitorAndRestoreReturns) {
    ASSERT_TRUE(ConfigureMonitors({MonitorSetup{RECT{0, 0, 640, 480}},
                                   MonitorSetup{RECT{-800, 0, 0, 600}}}));
    const HWND w = TopLevel(RECT{-500, 100, -300, 200}, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client, (RECT{0, 0, 800, 600}));
    EXPECT_EQ(WindowVisibleRegion(w, false), RectSet(RECT{-800, 0, 0, 600}));
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_MAXIMIZE);
    SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{-500, 100, -300, 200}));
    // A captioned window keeps its caption on the monitor; only its frame
    // lies outside.
    const HWND titled = TopLevel(RECT{10, 10, 200, 100}, WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    ShowWindow(titled, SW_MAXIMIZE);
    GetWindowRect(titled, &r);
    EXPECT_EQ(r, (RECT{-3, -3, 643, 483}));
    GetClientRect(titled, &client);
    EXPECT_EQ(client, (RECT{0, 0, 640, 480 - 19}));
}

TEST_F(DesktopTest, TextPropertiesAndAtoms) {
    const HWND w = CreateWindowExA(0, "rec", "Initializing...", WS_POPUP, 0, 0, 300, 60, 0, 0, 0, nullptr);
    char text[8];
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 7);
    EXPECT_STREQ(text, "Initial");
    EXPECT_EQ(GetWindowTextLengthA(w), 15);
    SetWindowTextA(w, "Buffering Audio...");
    char full[64];
    GetWindowTextA(w, full, sizeof full);
    EXPECT_STREQ(full, "Buffering Audio...");

    const ATOM mini = GlobalAddAtomA("mini");
    ASSERT_GE(mini, 0xC000);
    EXPECT_EQ(GlobalAddAtomA("MINI"), mini);
    EXPECT_EQ(GlobalFindAtomA("Mini"), mini);
    EXPECT_EQ(GlobalAddAtomA("#42"), 42);
    // A property set by atom is found by name and the other way round.
    ASSERT_TRUE(SetPropA(w, MAKEINTATOM(mini), 0x1234));
    EXPECT_EQ(GetPropA(w, "MiNi"), 0x1234u);
    EXPECT_EQ(RemovePropA(w, "mini"), 0x1234u);
    EXPECT_EQ(GetPropA(w, MAKEINTATOM(mini)), 0u);
    EXPECT_EQ(GlobalDeleteAtom(mini), 0);
    EXPECT_EQ(GlobalFindAtomA("mini"), mini);  // one reference left
    EXPECT_EQ(GlobalDeleteAtom(mini), 0);
    EXPECT_EQ(GlobalFindAtomA("mini"), 0);
    EXPECT_EQ(GlobalDeleteAtom(mini), mini);  // no longer there
    char name[16];
    EXPECT_EQ(GlobalGetAtomNameA(42, name, sizeof name), 3u);
    EXPECT_STREQ(name, "#42");
}

TEST_F(DesktopTest, ClassesCannotGoWhileWindowsUseThem) {
    WNDCLASSA wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "REC";
    EXPECT_EQ(RegisterClassA(&wc), 0);  // names ignore case
    const HWND w = TopLevel(RECT{0, 0, 10, 10});
    EXPECT_FALSE(UnregisterClassA("rec", 0));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("Rec", 0));
    EXPECT_FALSE(UnregisterClassA("rec", 0));
    // The platform's plain button class exists for a splash window.
    const HWND splash = CreateWindowExA(0, "button", "Initializing...", WS_POPUP | WS_THICKFRAME, 0, 0, 300, 60, 0, 0, 0, nullptr);
    EXPECT_TRUE(IsWindow(splash));
    char cls[16];
    GetClassNameA(splash, cls, sizeof cls);
    EXPECT_STREQ(cls, "Button");
}

TEST_F(DesktopTest, ForeignWindowParentsAndTakesItsChildrenAlong) {
    const HWND foreign = CreateForeignWindow(RECT{50, 50, 250, 200});
    ASSERT_TRUE(IsWindow(foreign));
    RECT client{};
    GetClientRect(foreign, &client);
    EXPECT_EQ(client, (RECT{0, 0, 200, 150}));
    EXPECT_FALSE(DestroyWindow(foreign));  // not the program's
    EXPECT_EQ(SendMessageA(foreign, WM_USER, 0, 0), 0);
    const HWND preview = Child(foreign, RECT{0, 0, 200, 150});
    EXPECT_EQ(WindowVisibleRegion(preview, false), RectSet(RECT{50, 50, 250, 200}));
    EXPECT_EQ(GetParent(preview), foreign);
    EXPECT_EQ(Pump(), std::vector<UINT>{WM_PAINT});  // the child inside is painted
    Log().clear();
    EXPECT_TRUE(DestroyForeignWindow(foreign));
    EXPECT_FALSE(IsWindow(foreign));
    EXPECT_FALSE(IsWindow(preview));
    // It goes with its parent: destroyed without being hidden first.
    EXPECT_EQ(MessagesFor(preview, {WM_SHOWWINDOW, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(DestroyForeignWindow(foreign));
}

// GetParent names a child's parent and a pop-up's owner, never the owner of
// an overlapped window; the owner of a window created with a child as its
// parent is that child's top-level window.
TEST_F(DesktopTest, ParentsOwnersAndMaximizedState) {
    const HWND top = TopLevel(RECT{0, 0, 200, 200});
    const HWND child = Child(top, RECT{0, 0, 50, 50});
    const HWND popup = CreateWindowExA(0, "rec", "", WS_POPUP, 0, 0, 10, 10, child, 0, 0, nullptr);
    const HWND overlapped = CreateWindowExA(0, "rec", "", WS_OVERLAPPED, 0, 0, 10, 10, top, 0, 0, nullptr);
    const struct {
        HWND hwnd, parent;
    } cases[] = {{child, top}, {popup, top}, {overlapped, 0}, {top, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetParent(c.hwnd), c.parent) << c.hwnd;
    EXPECT_EQ(GetParent(GetParent(child)), 0u);

    EXPECT_FALSE(IsZoomed(top));
    SendMessageA(top, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(top));
    SendMessageA(top, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(top));
    EXPECT_FALSE(IsZoomed(0));
}

// DestroyWindow hides a child with WM_SHOWWINDOW and destroys the windows
// the destroyed one owns before its own WM_DESTROY.
TEST_F(DesktopTest, DestroyTakesOwnedWindowsFirstAndHidesChildren) {
    const HWND owner = TopLevel(RECT{0, 0, 200, 200});
    const HWND owned = CreateWindowExA(0, "rec", "", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, owner, 0, 0, nullptr);
    const HWND child = Child(owner, RECT{0, 0, 50, 50});
    Log().clear();
    ASSERT_TRUE(DestroyWindow(child));
    EXPECT_EQ(MessagesFor(child, {WM_SHOWWINDOW, WM_DESTROY}), (std::vector<UINT>{WM_SHOWWINDOW, WM_DESTROY}));
    Log().clear();
    ASSERT_TRUE(DestroyWindow(owner));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Received& r : Log())
        if (r.message == WM_DESTROY || r.message == WM_SHOWWINDOW) order.emplace_back(r.hwnd, r.message);
    // Top-level windows are hidden without WM_SHOWWINDOW.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY}, {owner, WM_DESTROY}}));
    EXPECT_FALSE(IsWindow(owned));
}

// When the active window is hidden or destroyed, its shown owner, else the
// highest shown top-level window, becomes active and takes the focus, so
// keys still reach the program.
TEST_F(DesktopTest, ActivationPassesOnWhenTheActiveWindowGoes) {
    const HWND owner = TopLevel(RECT{0, 0, 100, 100});
    const HWND other = TopLevel(RECT{200, 0, 300, 100});
    const HWND owned = CreateWindowExA(0, "rec", "", WS_POPUP | WS_VISIBLE, 0, 200, 50, 50, owner, 0, 0, nullptr);
    ASSERT_EQ(GetActiveWindow(), owned);
    ShowWindow(owned, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), owner);  // the owner, though `other` is above it
    EXPECT_EQ(GetFocus(), owner);
    DestroyWindow(owner);
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(GetFocus(), other);
    Pump();
    Log().clear();
    InputKey(VK_ESCAPE, true);
    Pump();
    EXPECT_EQ(MessagesFor(other, {WM_KEYDOWN}), std::vector<UINT>{WM_KEYDOWN});
    DestroyWindow(other);
    EXPECT_EQ(GetActiveWindow(), 0u);
    EXPECT_EQ(GetFocus(), 0u);
}

namespace {

// The windows an enumeration reached, each invalidated on the way; it stops
// after `stopAfter` of them.
struct Walk {
    std::vector<HWND> seen;
    std::size_t stopAfter;
};

BOOL WalkStep(HWND h, LPARAM data) {
    auto* walk = reinterpret_cast<Walk*>(data);
    walk->seen.push_back(h);
    InvalidateRect(h, nullptr, TRUE);
    return walk->seen.size() < walk->stopAfter;
}

}  // namespace

// EnumChildWindows reaches every descendant, each before its own children,
// siblings top first, and stops when the procedure says so; this is how a
// window that clips its children invalidates them too.
TEST_F(DesktopTest, EnumChildWindowsWalksTheWholeTree) {
    const HWND top = TopLevel(RECT{0, 0, 200, 200}, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    const HWND a = Child(top, RECT{0, 0, 50, 50});
    const HWND b = Child(top, RECT{100, 0, 150, 50});
    const HWND a1 = Child(a, RECT{0, 0, 10, 10});
    Pump();
    const WNDENUMPROC proc = &WalkStep;
    Walk all{{}, 99};
    EXPECT_TRUE(EnumChildWindows(top, proc, LPARAM(&all)));
    // New children go below their siblings: a is above b.
    EXPECT_EQ(all.seen, (std::vector<HWND>{a, a1, b}));
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(a1, &update, FALSE));
    EXPECT_TRUE(GetUpdateRect(b, &update, FALSE));
    EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
    Walk two{{}, 2};
    EnumChildWindows(top, proc, LPARAM(&two));
    EXPECT_EQ(two.seen.size(), 2u);
    EXPECT_FALSE(EnumChildWindows(0x1234, proc, LPARAM(&two)));
}

// EnumWindows reaches the top-level windows only, top first, and stops when
// the procedure says so.
TEST_F(DesktopTest, EnumWindowsWalksTheTopLevelWindows) {
    const HWND lower = TopLevel(RECT{0, 0, 100, 100});
    const HWND upper = TopLevel(RECT{50, 50, 150, 150});
    Child(upper, RECT{0, 0, 10, 10});
    Pump();
    const WNDENUMPROC proc = &WalkStep;
    Walk all{{}, 99};
    EXPECT_TRUE(EnumWindows(proc, LPARAM(&all)));
    EXPECT_EQ(all.seen, (std::vector<HWND>{upper, lower}));
    Walk one{{}, 1};
    EnumWindows(proc, LPARAM(&one));
    EXPECT_EQ(one.seen, std::vector<HWND>{upper});
}
