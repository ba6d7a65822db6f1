// The display stack on the headless desktop: a window across a 32-bit and a
// 5-6-5 monitor (the latter at negative coordinates) with another window
// covering part of it. A pattern written through the LockList and the
// ClipSegments and presented must reach exactly the visible part of the
// window, on DirectDraw and on GDI, also after falling back from DirectDraw.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "display_pattern.h"

namespace {

using namespace disptest;

class DisplayStackTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        window_ = Popup(kWindow);
        Popup(kCover);
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override {
        DispDestroyContext(&context_);
        DisplayTest::TearDown();
    }

    // The monitors the frame of a run covers: both on DirectDraw, the one
    // GDI entry (key 0) on GDI.
    LockList ListFor() const {
        LockList list;
        if (context_.ddrawInUse) {
            list.count = 2;
            list.entries[0].key = Handle(0);
            list.entries[1].key = Handle(1);
        } else {
            list.count = 1;
        }
        return list;
    }
    void Select() {
        const HMONITOR keys[2] = {Handle(0), Handle(1)};
        const LockList list = ListFor();
        if (context_.ddrawInUse) ASSERT_EQ(ops_->SelectMonitors(&context_, 2, keys), 1);
        else ASSERT_EQ(ops_->SelectMonitors(&context_, 1, &list.entries[0].key), 1);
    }
    // Lock, write the pattern, present; unlocking clears every entry.
    void Draw() {
        ops_->SetViewport(&context_, 0, 0, context_.clientWidth, context_.clientHeight);
        LockList list = ListFor();
        ASSERT_EQ(ops_->Lock(&context_, &list), 1);
        WritePattern(ops_, &context_, &list);
        ops_->Present(&context_, &list);
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(list.entries[i].locked, 0);
            EXPECT_TRUE(list.entries[i].pointer.IsNull());
            EXPECT_EQ(list.entries[i].pitch, 0);
        }
    }
    // One step on a black screen; then the screen is checked.
    void Step() {
        ClearScreen();
        Draw();
        EXPECT_EQ(CheckScreen(), "");
    }
    // Two threads (the timer thread's steps, the user-interface thread's
    // repaint) draw through the same context at once.
    void DrawFromTwoThreads() {
        host::UseRealClock();
        ClearScreen();
        auto steps = [this] {
            for (int i = 0; i < 12; ++i) Draw();
        };
        std::thread timer(steps), ui(steps);
        timer.join();
        ui.join();
        EXPECT_EQ(CheckScreen(), "");
    }

    const DisplayOps* ops_ = DispGetOps();
    DisplayContext context_;
    HWND window_ = 0;
};

TEST_F(DisplayStackTest, DirectDrawWritesOnlyTheVisiblePartOnBothMonitors) {
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    EXPECT_EQ(context_.ddrawInUse, 1);
    ASSERT_EQ(context_.monitorCount, 2);
    EXPECT_EQ(context_.monitors[0].format, PixBgrx32);
    EXPECT_EQ(context_.monitors[1].format, Pix16);
    EXPECT_EQ(context_.monitors[1].refreshRate, 75);
    EXPECT_EQ(context_.unionWidth, 480);
    EXPECT_EQ(context_.unionHeight, 200);
    Select();
    EXPECT_EQ(context_.ddrawInUse, 1);
    Step();
}

TEST_F(DisplayStackTest, GdiWritesOnlyTheVisiblePart) {
    ASSERT_NE(ops_->CreateContext(&context_, window_, 1), 0);
    EXPECT_EQ(context_.ddrawInUse, 0);
    EXPECT_EQ(context_.ddrawAllowed, 0);
    ASSERT_EQ(context_.monitorCount, 1);
    EXPECT_EQ(context_.monitors[0].format, PixBgr24);
    EXPECT_EQ(context_.monitors[0].left, -160);
    EXPECT_EQ(context_.monitors[0].refreshRate, 30);
    Select();
    EXPECT_EQ(context_.ddrawInUse, 0);
    Step();
}

TEST_F(DisplayStackTest, WithoutDirectDrawTheContextDrawsThroughGdi) {
    host::ModuleSetLibraryPresent("DDRAW.DLL", false);
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    EXPECT_EQ(context_.ddrawUsable, 0);
    EXPECT_EQ(context_.ddrawInUse, 0);
    Select();
    EXPECT_EQ(context_.ddrawInUse, 0);
    Step();
}

TEST_F(DisplayStackTest, LosingEverySurfaceFallsBackToGdiAndReturns) {
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    Select();
    host::DDrawLoseAllSurfaces(false);
    LockList list = ListFor();
    ops_->SetViewport(&context_, 0, 0, context_.clientWidth, context_.clientHeight);
    EXPECT_EQ(ops_->Lock(&context_, &list), 0);
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.entries[i].locked, 0);
    EXPECT_EQ(DDrawSlotIsLost(context_.clientSlot), 1);

    // The restore before the next run succeeds, but the lock test fails: GDI.
    host::DDrawFailLocks(1);
    Select();
    EXPECT_EQ(context_.ddrawInUse, 0);
    EXPECT_EQ(DDrawSlotIsLost(context_.clientSlot), 0);
    ASSERT_EQ(context_.monitorCount, 1);
    EXPECT_EQ(context_.monitors[0].key, 0u);
    Step();

    // The run after that finds DirectDraw working again.
    const HMONITOR keys[2] = {Handle(0), Handle(1)};
    ASSERT_EQ(ops_->SelectMonitors(&context_, 2, keys), 1);
    EXPECT_EQ(context_.ddrawInUse, 1);
    Step();
}

TEST_F(DisplayStackTest, LostSurfacesThatCannotBeRestoredUntilRecreatedComeBack) {
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    Select();
    host::DDrawLoseAllSurfaces(true);
    LockList list = ListFor();
    EXPECT_EQ(ops_->Lock(&context_, &list), 0);
    Select();  // the restore re-creates every device
    EXPECT_EQ(context_.ddrawInUse, 1);
    Step();
}

TEST_F(DisplayStackTest, TwoThreadsTakeTurnsOnOneDirectDrawContext) {
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    Select();
    ASSERT_EQ(context_.ddrawInUse, 1);
    DrawFromTwoThreads();
}

TEST_F(DisplayStackTest, TwoThreadsTakeTurnsOnOneGdiContext) {
    ASSERT_NE(ops_->CreateContext(&context_, window_, 1), 0);
    Select();
    DrawFromTwoThreads();
}

TEST_F(DisplayStackTest, StepsGoOnWhileAnotherThreadLosesAndRestoresTheSurfaces) {
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    Select();
    host::UseRealClock();
    std::thread timer([this] {
        for (int i = 0; i < 20; ++i) {
            ops_->SetViewport(&context_, 0, 0, context_.clientWidth, context_.clientHeight);
            LockList list = ListFor();
            if (!ops_->Lock(&context_, &list)) continue;
            WritePattern(ops_, &context_, &list);
            ops_->Present(&context_, &list);
        }
    });
    // The user-interface thread's own DirectDraw user (the direct blit's slot).
    for (int i = 0; i < 8; ++i) {
        host::DDrawLoseAllSurfaces(false);
        DDrawMarkAllLost();
        DDrawRestore(DDrawProgramSlot());
    }
    timer.join();
    Select();
    EXPECT_EQ(context_.ddrawInUse, 1);
    Step();
}

// The window moves while Lock waits for the surface: the lock follows the
// new visible bounds and the pattern lands where the window is now.
TEST_F(DisplayTest, ALockFollowsAWindowThatMovesMeanwhile) {
    host::UseRealClock();
    constexpr RECT kBefore{20, 20, 120, 80}, kAfter{40, 30, 140, 90};
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    HWND window = 0;
    std::atomic<bool> lockReturned{false};
    auto advance = [&](int to) {
        std::lock_guard hold(m);
        stage = to;
        cv.notify_all();
    };
    auto await = [&](int at) {
        std::unique_lock hold(m);
        cv.wait(hold, [&] { return stage >= at; });
    };
    // The window belongs to this thread, so it moves without waiting for the test's thread.
    std::thread owner([&] {
        window = Popup(kBefore);
        advance(1);
        await(2);
        IDirectDraw* dd = nullptr;
        DirectDrawCreate(nullptr, &dd, nullptr);
        DDSURFACEDESC desc;
        desc.dwSize = kDdSurfaceDescSize;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface* primary = nullptr;
        dd->CreateSurface(&desc, &primary, nullptr);
        primary->Lock(nullptr, &desc, DDLOCK_WAIT, 0);
        advance(3);
        // The move comes while the test's thread waits in Lock.
        while (host::MonitorAt(0)->guard.LocksWaiting() == 0 && !lockReturned) std::this_thread::yield();
        MoveWindow(window, kAfter.left, kAfter.top, 100, 60, FALSE);
        primary->Unlock(nullptr);
        primary->Release();
        dd->Release();
        await(4);
        DestroyWindow(window);
    });
    await(1);
    const DisplayOps* ops = DispGetOps();
    DisplayContext context;
    ASSERT_NE(ops->CreateContext(&context, window, 0), 0);
    LockList list;
    list.count = 1;
    list.entries[0].key = Handle(0);
    ops->SelectMonitors(&context, 1, &list.entries[0].key);
    ops->SetViewport(&context, 0, 0, 100, 60);
    advance(2);
    await(3);
    const int locked = ops->Lock(&context, &list);
    lockReturned = true;
    ASSERT_EQ(locked, 1);
    WritePattern(ops, &context, &list);
    ops->Present(&context, &list);
    EXPECT_EQ(context.clientX, kAfter.left);
    const host::Monitor* monitor = host::MonitorAt(0);
    int bad = 0;
    for (LONG y = 0; y < 120; ++y)
        for (LONG x = 0; x < 200; ++x)
            bad += monitor->PixelAt(x, y) != (Inside(kAfter, x, y) ? Stored(monitor, Pattern(x, y)) : 0);
    EXPECT_EQ(bad, 0);
    DispDestroyContext(&context);
    advance(4);
    owner.join();
}

}  // namespace
