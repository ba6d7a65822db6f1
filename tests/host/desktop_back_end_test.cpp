// The back-end interface on the headless back end: what the desktop tells it
// about top-level windows, the user's moves and resizes through the input
// API, and presenting once per refresh with the latest finished frame.
#include <atomic>
#include <thread>

#include "desktop_fixture.h"
#include "host/ddraw/ddraw.h"
#include "host/desktop/back_end.h"
#include "host/gdi/gdi.h"
#include "host/headless/headless.h"

namespace {

using desktop_test::DesktopTest;
using host::headless::Told;

class BackEndTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        host::headless::ClearRecordedCalls();
    }
    void TearDown() override {
        DesktopTest::TearDown();
        host::headless::ClearRecordedCalls();
    }

    // The recorded calls about one window, of one kind.
    static std::vector<Told> CallsFor(HWND hwnd, Told::Kind kind) {
        std::vector<Told> out;
        for (const Told& t : host::headless::RecordedCalls())
            if (t.view.hwnd == hwnd && t.kind == kind) out.push_back(t);
        return out;
    }
};

TEST_F(BackEndTest, TopLevelWindowsAreToldAsTheyChange) {
    ASSERT_EQ(host::CurrentBackEnd(), &host::headless::BackEndOps());
    const HWND w = CreateWindowExA(0, "rec", "First", WS_OVERLAPPEDWINDOW, 100, 50, 300, 200, 0, 0, 0, nullptr);
    const HWND child = Child(w, RECT{0, 0, 10, 10});
    std::vector<Told> created = CallsFor(w, Told::Created);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_FALSE(created[0].view.visible);
    EXPECT_TRUE(created[0].view.decorated);
    EXPECT_TRUE(created[0].view.sizable);
    EXPECT_EQ(created[0].view.title, "First");
    RECT client;
    GetClientRect(w, &client);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // A window with a caption is shown as its client area.
    EXPECT_EQ(created[0].view.shown.left, origin.x);
    EXPECT_EQ(created[0].view.Width(), client.right);
    EXPECT_TRUE(CallsFor(child, Told::Created).empty()) << "child windows are the desktop's own";

    struct Step {
        const char* what;
        std::function<void()> act;
        unsigned changes;
    };
    const Step steps[] = {
        {"show", [&] { ShowWindow(w, SW_SHOW); }, host::kWindowShown},
        {"move", [&] { SetWindowPos(w, 0, 120, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, host::kWindowMoved},
        {"size", [&] { SetWindowPos(w, 0, 0, 0, 320, 210, SWP_NOMOVE | SWP_NOZORDER); }, host::kWindowResized},
        {"title", [&] { SetWindowTextA(w, "Second"); }, host::kWindowRetitled},
        {"style", [&] { SetWindowLongA(w, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE)); },
         host::kWindowRestyled | host::kWindowMoved | host::kWindowResized},
        {"hide", [&] { ShowWindow(w, SW_HIDE); }, host::kWindowHidden},
    };
    for (const Step& s : steps) {
        host::headless::ClearRecordedCalls();
        s.act();
        const std::vector<Told> changed = CallsFor(w, Told::Changed);
        ASSERT_EQ(changed.size(), 1u) << s.what;
        EXPECT_EQ(changed[0].changes, s.changes) << s.what;
    }
    EXPECT_EQ(host::TopLevelViews().size(), 1u);
    host::headless::ClearRecordedCalls();
    DestroyWindow(w);
    EXPECT_EQ(CallsFor(w, Told::Destroyed).size(), 1u);
    EXPECT_TRUE(host::TopLevelViews().empty());
}

TEST_F(BackEndTest, TheCursorSetIsToldByItsShape) {
    const HINSTANCE program = 0x400000;
    const HCURSOR cell = LoadCursorA(program, MAKEINTRESOURCEA(205));
    const HCURSOR first = LoadCursorA(program, MAKEINTRESOURCEA(200));
    // System cursors by id, program cursors by resource id, named ones as
    // the arrow, none as 0; setting the cursor already set tells nothing.
    const HCURSOR steps[] = {LoadCursorA(0, IDC_ARROW), cell, cell, first, LoadCursorA(program, "drag"),
                             LoadCursorA(0, IDC_NO), 0};
    for (HCURSOR c : steps) SetCursor(c);
    std::vector<unsigned> shapes;
    for (const Told& t : host::headless::RecordedCalls())
        if (t.kind == Told::CursorSet) shapes.push_back(t.changes);
    EXPECT_EQ(shapes, (std::vector<unsigned>{32512, 205, 200, 32512, 32648, 0}));
}

TEST_F(BackEndTest, UserMovesAndResizesRunOnTheWindowsThread) {
    const HWND w = CreateWindowExA(0, "rec", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 300, 200, 0, 0, 0,
                                   nullptr);
    const RECT before = host::TopLevelViews().at(0).shown;
    // From another thread, as the SDL main thread calls it: nothing happens
    // until the window's thread looks at its queue.
    std::thread([&] {
        host::InputUserMove(w, POINT{before.left + 30, before.top + 20});
        host::InputUserResize(w, 200, 100);
    }).join();
    EXPECT_EQ(host::TopLevelViews().at(0).shown.left, before.left);
    Pump();
    const RECT after = host::TopLevelViews().at(0).shown;
    EXPECT_EQ(after.left, before.left + 30);
    EXPECT_EQ(after.top, before.top + 20);
    EXPECT_EQ(after.right - after.left, 200);
    EXPECT_EQ(after.bottom - after.top, 100);

    // Without a sizing frame the window keeps its size.
    const HWND fixed = TopLevel(RECT{0, 0, 50, 40});
    host::InputUserResize(fixed, 10, 10);
    Pump();
    RECT r;
    GetWindowRect(fixed, &r);
    EXPECT_EQ(r.right - r.left, 50);

    host::InputUserClose(w);
    EXPECT_EQ(Pump().back(), UINT(WM_CLOSE));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(BackEndTest, ClosingAForeignWindowTakesTheProgramsWindowsAlong) {
    const HWND foreign = host::CreateForeignWindow(RECT{0, 0, 100, 100});
    const HWND inside = Child(foreign, RECT{0, 0, 50, 50});
    host::InputUserClose(foreign);
    EXPECT_TRUE(IsWindow(foreign)) << "carried out by the child's thread";
    Pump();
    EXPECT_FALSE(IsWindow(foreign));
    EXPECT_FALSE(IsWindow(inside));
}

TEST_F(BackEndTest, OnlyChangedWindowsArePresented) {
    const HWND a = TopLevel(RECT{10, 10, 14, 12});
    const HWND b = TopLevel(RECT{100, 100, 102, 101});
    const HWND hidden = TopLevel(RECT{200, 200, 210, 210}, WS_POPUP);
    EXPECT_EQ(host::PresentWindows(), 2);
    EXPECT_EQ(host::PresentWindows(), 0) << "nothing was drawn";
    const std::vector<Told> first = CallsFor(a, Told::Presented);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].view.Width(), 4);
    EXPECT_EQ(first[0].pixels.size(), 4u * 2u * 4u);
    EXPECT_TRUE(CallsFor(hidden, Told::Presented).empty());

    // Drawing anywhere on the monitor presents the windows over it again;
    // a move presents the moved window.
    const HDC dc = GetDC(a);
    const RECT one{0, 0, 1, 1};
    FillRect(dc, &one, HBRUSH(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(a, dc);
    EXPECT_EQ(host::PresentWindows(), 2);
    const std::vector<Told> second = CallsFor(a, Told::Presented);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].pixels[0], 0xFF);
    EXPECT_EQ(second[1].pixels[4], 0x00);
    SetWindowPos(b, 0, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(host::PresentWindows(), 1);
    EXPECT_EQ(CallsFor(b, Told::Presented).size(), 3u);
}

// A program drawing one frame per vertical blank inside a DirectDraw lock
// (lock, wait for the blank, draw, unlock) and a presenter running once per
// refresh: every frame is presented once, none twice, also with another
// window on the same monitor read in the same refresh.
TEST_F(BackEndTest, EveryFrameDrawnPerBlankIsPresentedOnce) {
    TopLevel(RECT{100, 100, 110, 110});
    const HWND w = TopLevel(RECT{0, 0, 8, 8});
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    DDSURFACEDESC desc;
    desc.dwSize = kDdSurfaceDescSize;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    host::PresentWindows();
    host::headless::ClearRecordedCalls();

    constexpr int kFrames = 120;
    std::atomic<bool> drawing{true};
    std::atomic<bool> presenting{false};
    std::thread presenter;
    {
        // The program's thread holds time back while it draws, from before
        // the presenter starts.
        const host::ManagedThread managed;
        presenter = std::thread([&] {
            const host::ManagedThread presenterManaged;
            presenting = true;
            while (drawing) {
                host::ClockSleepUntil(host::NextPresentTime(host::ClockNowNs()));
                host::PresentWindows();
            }
        });
        while (!presenting) std::this_thread::yield();
        for (int frame = 1; frame <= kFrames; ++frame) {
            DDSURFACEDESC locked;
            locked.dwSize = kDdSurfaceDescSize;
            EXPECT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, 0), DD_OK);
            EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0), DD_OK);
            static_cast<BYTE*>(locked.lpSurface)[0] = BYTE(frame);
            EXPECT_EQ(primary->Unlock(nullptr), DD_OK);
        }
    }
    drawing = false;
    presenter.join();
    primary->Release();
    dd->Release();

    std::vector<int> shown;
    for (const Told& t : CallsFor(w, Told::Presented)) shown.push_back(t.pixels[0]);
    ASSERT_GE(shown.size(), std::size_t(kFrames));
    for (int frame = 1; frame <= kFrames; ++frame) EXPECT_EQ(shown[std::size_t(frame - 1)], frame & 0xFF);
    EXPECT_LE(shown.size(), std::size_t(kFrames)) << "a frame was presented twice";
}

}  // namespace
