// Display contexts: the GDI back end's buffer, lock, viewport clip, pacing
// and offscreen buffers; the back-end switch before a run; the table.
#include <functional>
#include <vector>

#include "display/devices/display_context.h"
#include "host/kernel/faults.h"
#include "host/kernel/time.h"
#include "display_pattern.h"

namespace {

using namespace disptest;

class ContextTest : public DisplayTest {
protected:
    void TearDown() override {
        DispDestroyContext(&context_);
        DisplayTest::TearDown();
    }
    void CreateGdi(const RECT& client) {
        window_ = Popup(client);
        ASSERT_NE(ops_->CreateContext(&context_, window_, 1), 0);
    }
    LockList GdiList() {
        LockList list;
        list.count = 1;
        return list;
    }
    const DisplayOps* ops_ = DispGetOps();
    DisplayContext context_;
    HWND window_ = 0;
};

TEST_F(ContextTest, TheTableHasEveryOperationButTheSpares) {
    const DisplayOps* ops = DispGetOps();
    EXPECT_EQ(ops, DispGetOps());
    EXPECT_EQ(ops->Spare1, nullptr);
    EXPECT_EQ(ops->Spare4, nullptr);
    EXPECT_NE(ops->GetOversampling, nullptr);
    Frame* target = reinterpret_cast<Frame*>(&context_);
    EXPECT_EQ(ops->GetOversampleTarget(&context_, &target), 0);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(ops->BeginStep(&context_), 1);
    EXPECT_EQ(ops->HasBuffers(&context_), 1);
    EXPECT_EQ(ops->HasFastBlend(&context_), 0);
    EXPECT_EQ(ops->SetOversampling(&context_, 1), 0);
    EXPECT_EQ(ops->GetOversampling(&context_), 0);
    EXPECT_EQ(ops->Control(&context_, 1, 2), 0);
    EXPECT_EQ(ops->CreateContext(&context_, 0, 0), 0);
}

TEST_F(ContextTest, TheGdiBackBufferIsPaddedAndZeroed) {
    for (LONG width : {1, 2, 3, 4, 5}) {
        DispDestroyContext(&context_);
        CreateGdi({0, 0, width, 3});
        EXPECT_EQ(context_.backStride, (width * 3 + 3) & ~3) << width;
        EXPECT_EQ(context_.backHeader.biHeight, 3);
        for (int i = 0; i < context_.backStride * 3; ++i) ASSERT_EQ(context_.backPixels[i], 0);
    }
    // A resize before the next run makes a new zeroed buffer of the new size.
    MoveWindow(window_, 0, 0, 7, 2, FALSE);
    LockList list = GdiList();
    ops_->SetViewport(&context_, 0, 0, 7, 2);
    ASSERT_EQ(ops_->Lock(&context_, &list), 1);
    ops_->Present(&context_, &list);
    EXPECT_EQ(context_.clientWidth, 7);
    ASSERT_EQ(ops_->SelectMonitors(&context_, 1, &list.entries[0].key), 1);
    EXPECT_EQ(context_.backWidth, 7);
    EXPECT_EQ(context_.backStride, 24);
    for (int i = 0; i < 48; ++i) ASSERT_EQ(context_.backPixels[i], 0);
}

TEST_F(ContextTest, GdiLockTakesOnlyTheOneEntryWithKeyZero) {
    CreateGdi({0, 0, 40, 30});
    LockList two;
    two.count = 2;
    EXPECT_EQ(ops_->Lock(&context_, &two), 0);
    LockList other = GdiList();
    other.entries[0].key = Handle(0);
    EXPECT_EQ(ops_->Lock(&context_, &other), 0);

    LockList list = GdiList();
    ops_->SetViewport(&context_, 5, 6, 20, 10);
    ASSERT_EQ(ops_->Lock(&context_, &list), 1);
    PixelRef p;
    LONG pitch;
    ASSERT_EQ(ops_->GetLockedPointer(&list, 0, &p, &pitch), 1);
    EXPECT_EQ(pitch, -context_.backStride);
    EXPECT_EQ(p.At(0), context_.backPixels + (30 - 6 - 1) * context_.backStride + 5 * 3);
    KeyMap map;
    ops_->ListLockKeys(&map, &list);
    ops_->GetClipLists(&context_, &map);
    EXPECT_EQ(ops_->LookupKey(&map, 0), nullptr);  // inside the buffer: no clip
    ops_->Present(&context_, &list);
    EXPECT_EQ(ops_->GetLockedPointer(&list, 0, &p, &pitch), 0);
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(pitch, 0);
}

TEST_F(ContextTest, AViewportPastTheBackBufferGetsOneSegment) {
    CreateGdi({0, 0, 40, 30});
    LockList list = GdiList();
    ops_->SetViewport(&context_, -10, -2, 60, 34);
    ASSERT_EQ(ops_->Lock(&context_, &list), 1);
    KeyMap map;
    ops_->ListLockKeys(&map, &list);
    ops_->GetClipLists(&context_, &map);
    const ClipSegments* clip = ops_->LookupKey(&map, 0);
    ASSERT_NE(clip, nullptr);
    for (int row : {0, 1, 32, 33}) EXPECT_EQ(clip->rows[row], kClipRowHidden) << row;
    for (int row : {2, 17, 31}) EXPECT_EQ(Spans(clip, row, 60), (std::vector<std::pair<int, int>>{{10, 50}})) << row;
    ops_->Present(&context_, &list);

    // Horizontally inside, vertically past: rows inside are whole.
    ops_->SetViewport(&context_, 0, 20, 40, 20);
    ASSERT_EQ(ops_->Lock(&context_, &list), 1);
    ops_->GetClipLists(&context_, &map);
    clip = ops_->LookupKey(&map, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->rows[9], kClipRowVisible);
    EXPECT_EQ(clip->rows[10], kClipRowHidden);
    ops_->Present(&context_, &list);
}

TEST_F(ContextTest, GdiFramesAreAtLeast33MillisecondsApart) {
    CreateGdi({0, 0, 40, 30});
    const DWORD start = GetTickCount();
    ops_->WaitFrame(&context_, 0);
    EXPECT_EQ(GetTickCount(), start);
    Sleep(5);
    ops_->WaitFrame(&context_, 0);
    EXPECT_EQ(GetTickCount() - start, 33u);
    Sleep(40);
    const DWORD late = GetTickCount();
    ops_->WaitFrame(&context_, 0);
    EXPECT_EQ(GetTickCount(), late);
}

TEST_F(ContextTest, DirectDrawFramesWaitForTheMonitorsRefresh) {
    window_ = Popup({-100, 10, 200, 110});
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    for (const auto& [index, hz] : {std::pair{0u, 60u}, std::pair{1u, 75u}}) {
        ops_->WaitFrame(&context_, Handle(index));
        const DWORD start = GetTickCount();
        ops_->WaitFrame(&context_, Handle(index));
        const DWORD period = GetTickCount() - start;
        EXPECT_GE(period, 1000 / hz - 1) << hz;
        EXPECT_LE(period, 1000 / hz + 1) << hz;
        EXPECT_EQ(ops_->GetRefreshRate(&context_, Handle(index)), std::int32_t(hz));
    }
}

TEST_F(ContextTest, GdiBuffers) {
    CreateGdi({0, 0, 40, 30});
    DisplayBuffer buffer;
    ASSERT_EQ(ops_->CreateBuffer(&context_, 5, 10, &buffer, 0), 0);
    EXPECT_EQ(buffer.stride, 16);
    EXPECT_EQ(buffer.storedWidth, 5);
    BufferLock lock;
    ASSERT_EQ(ops_->LockBuffer(&context_, &buffer, &lock, 0), 0);
    EXPECT_EQ(lock.pointer, buffer.pixels + 9 * 16);
    EXPECT_EQ(lock.pitch, -16);
    // Rows top to bottom: red above blue.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) {
            BYTE* p = lock.pointer + y * lock.pitch + 3 * x;
            p[0] = y < 5 ? 0 : 255, p[1] = 0, p[2] = y < 5 ? 255 : 0;
        }
    ops_->UnlockBuffer(&context_, &buffer, &lock, 0);
    const RECT bad[][2] = {{{0, 0, 5, 5}, {0, 0, 4, 5}}, {{0, 0, 5, 5}, {1, 6, 6, 11}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
    for (const auto& pair : bad) EXPECT_EQ(ops_->BlitBuffer(&context_, &buffer, &pair[0], &pair[1], 0), 1);
    const RECT to{10, 10, 14, 14}, from{1, 3, 5, 7};
    ASSERT_EQ(ops_->BlitBuffer(&context_, &buffer, &to, &from, 0), 0);
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(10, 11), RGB(255, 0, 0));
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(13, 12), RGB(0, 0, 255));
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(14, 12), RGB(0, 0, 0));
    const COLORREF black = 0, white = RGB(255, 255, 255);
    EXPECT_EQ(ops_->FillBlack(&context_, &buffer, &to, &white, 0), 1);
    EXPECT_EQ(ops_->FillBlack(&context_, &buffer, &to, &black, 0), 0);
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(10, 11), RGB(0, 0, 0));
    ops_->FreeBuffer(&context_, &buffer, 0);
    EXPECT_EQ(ops_->LockBuffer(&context_, &buffer, &lock, 0), 1);
    EXPECT_EQ(ops_->BlitBuffer(&context_, &buffer, &to, &from, 0), 1);

    host::KernelAddFault(host::KernelFault::Allocation, 0, 1);
    EXPECT_EQ(ops_->CreateBuffer(&context_, 5, 10, &buffer, 0), 1);
    host::KernelClearFaults();
    EXPECT_EQ(ops_->CreateBuffer(&context_, 0, 10, &buffer, 0), 1);
}

TEST_F(ContextTest, DirectDrawBuffers) {
    window_ = Popup({-100, 10, 200, 110});
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    DisplayBuffer buffer;
    const HMONITOR left = Handle(1);
    ASSERT_EQ(ops_->CreateBuffer(&context_, 4, 4, &buffer, left), 0);
    BufferLock lock;
    ASSERT_EQ(ops_->LockBuffer(&context_, &buffer, &lock, left), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) lock.pointer[y * lock.pitch + 2 * x] = 0xe0, lock.pointer[y * lock.pitch + 2 * x + 1] = 0x07;
    ops_->UnlockBufferRect(&context_, &buffer, &lock, 0, 0, 4, 4, left);
    const RECT to{2, 2, 6, 6}, from{0, 0, 4, 4};
    ASSERT_EQ(ops_->BlitBuffer(&context_, &buffer, &to, &from, left), 0);
    EXPECT_EQ(host::MonitorAt(1)->PixelAt(-98, 12), RGB(0, 255, 0));
    const COLORREF black = 0;
    ASSERT_EQ(ops_->FillBlack(&context_, &buffer, &to, &black, left), 0);
    EXPECT_EQ(host::MonitorAt(1)->PixelAt(-98, 12), RGB(0, 0, 0));
    ops_->FreeBuffer(&context_, &buffer, left);
    EXPECT_EQ(ops_->CreateBuffer(&context_, 4, 4, &buffer, 0x4444), 1);
}

TEST_F(ContextTest, AFailedPreparationLeavesTheOneGdiMonitor) {
    window_ = Popup({-100, 10, 200, 110});
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    ASSERT_EQ(context_.ddrawInUse, 1);
    const HMONITOR unknown = 0x4444;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(ops_->SelectMonitors(&context_, 1, &unknown), 1);
        EXPECT_EQ(context_.ddrawInUse, 0) << run;
        ASSERT_EQ(context_.monitorCount, 1) << run;
        EXPECT_EQ(context_.monitors[0].key, 0u) << run;
        EXPECT_EQ(context_.monitors[0].format, PixBgr24) << run;
        EXPECT_EQ(ops_->GetRefreshRate(&context_, 0), 30);
        EXPECT_EQ(ops_->GetRefreshRate(&context_, Handle(0)), 0);
    }
    const HMONITOR both[2] = {Handle(0), Handle(1)};
    ASSERT_EQ(ops_->SelectMonitors(&context_, 2, both), 1);
    EXPECT_EQ(context_.ddrawInUse, 1);
    EXPECT_EQ(context_.monitorCount, 2);
    EXPECT_EQ(context_.backPixels, nullptr);
}

TEST_F(ContextTest, ForcedGdiNeverSwitches) {
    window_ = Popup({-100, 10, 200, 110});
    ASSERT_NE(ops_->CreateContext(&context_, window_, 1), 0);
    const HMONITOR both[2] = {Handle(0), Handle(1)};
    ASSERT_EQ(ops_->SelectMonitors(&context_, 2, both), 1);
    EXPECT_EQ(context_.ddrawInUse, 0);
    EXPECT_EQ(context_.ddrawAllowed, 0);
    EXPECT_EQ(context_.ddrawUsable, 1);
}

TEST_F(ContextTest, AFailedLockLeavesEveryEntryUnlocked) {
    window_ = Popup({-100, 10, 200, 110});
    ASSERT_NE(ops_->CreateContext(&context_, window_, 0), 0);
    // A surface this thread still holds cannot be locked again: the probe
    // shows whether a failed Lock left the first monitor locked.
    const auto unlocked = [this](HMONITOR key) {
        SurfaceLock probe;
        const bool free = DDrawLockMonitor(key, context_.clientSlot, &probe) == 0;
        if (free) DDrawUnlock(key, context_.clientSlot, &probe);
        return free;
    };
    const std::vector<std::function<void(LockList&)>> failures = {
        [](LockList& l) { l.entries[1].key = 0x4444; },           // no such monitor
        [](LockList&) { host::DDrawFailLocks(1); },               // the first monitor's lock fails
        [this](LockList&) { MoveWindow(window_, 10, 10, 100, 50, FALSE); },  // nothing shown on the left
    };
    for (const auto& fail : failures) {
        LockList list;
        list.count = 2;
        list.entries[0].key = Handle(0);
        list.entries[1].key = Handle(1);
        fail(list);
        ops_->SetViewport(&context_, 0, 0, 300, 100);
        EXPECT_EQ(ops_->Lock(&context_, &list), 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list.entries[i].locked, 0);
            EXPECT_TRUE(list.entries[i].pointer.IsNull());
        }
        EXPECT_TRUE(unlocked(Handle(0)));
        EXPECT_TRUE(unlocked(Handle(1)));
        host::DDrawClearFaults();
    }
}

}  // namespace
