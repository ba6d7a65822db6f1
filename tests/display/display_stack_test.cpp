// The display stack on the headless desktop: a window across a 32-bit and a
// 5-6-5 monitor (the latter at negative coordinates) with another window
// covering part of it. A pattern written through the LockList and the
// ClipSegments and presented must reach exactly the visible part of the
// window, on DirectDraw and on GDI, also after falling back from DirectDraw.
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

}  // namespace
