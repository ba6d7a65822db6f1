// The direct blit's ways of declining: the enable switch, rectangles across a
// monitor's edge, covered windows and sizes it does not enlarge.
#include <vector>

#include "display/direct_blit.h"
#include "display_fixture.h"

namespace {

class DirectBlit : public disptest::DisplayTest {
protected:
    void TearDown() override {
        BlitEnable(0);
        disptest::DisplayTest::TearDown();
    }
};

struct Dib {
    BITMAPINFO info;
    std::vector<BYTE> bits;
    PalBlitArgs Args(HDC dc, std::int32_t w, std::int32_t h, std::int32_t destW, std::int32_t destH) {
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = 24;
        bits.assign(std::size_t((3 * w + 3) & ~3) * std::size_t(h), 0x80);
        PalBlitArgs a;
        a.dc = dc;
        a.destWidth = destW;
        a.destHeight = destH;
        a.srcWidth = w;
        a.srcHeight = h;
        a.rows = bits.data();
        a.info = &info;
        a.dibRows = h;
        a.dibStride = (3 * w + 3) & ~3;
        return a;
    }
};

TEST_F(DirectBlit, TheSwitchOffLeavesOnlyTheBuffer) {
    const HWND window = Popup({10, 10, 110, 60});
    HDC dc = GetDC(window);
    Dib dib;
    dib.Args(dc, 100, 50, 100, 50);
    EXPECT_EQ(BlitBeginBands(dc, &dib.info, 100, 50, 100, 50, nullptr), 0);
    BlitLock lock;
    const RECT r{0, 0, 100, 50};
    ASSERT_NE(BlitBegin(Handle(0), dc, &r, &lock), 0);
    EXPECT_EQ(lock.bufferMode, 1);
    EXPECT_EQ(lock.format, PixBgr24);
    EXPECT_EQ(lock.bufferStride % 4, 0);
    BlitEnd(Handle(0), &lock);
    EXPECT_EQ(lock.buffer, nullptr);

    BlitEnable(1);
    ASSERT_NE(BlitBegin(Handle(0), dc, &r, &lock), 0);
    EXPECT_EQ(lock.bufferMode, 0);
    EXPECT_EQ(lock.surfaceLocked, 1);
    BlitEnd(Handle(0), &lock);
    EXPECT_EQ(lock.active, 0);
    EXPECT_EQ(lock.pointer, nullptr);
    ReleaseDC(window, dc);
}

TEST_F(DirectBlit, ALossSeenByAnotherClientIsRestoredBeforeTheNextLock) {
    BlitEnable(1);
    const HWND window = Popup({10, 10, 110, 60});
    HDC dc = GetDC(window);
    Dib dib;
    dib.Args(dc, 100, 50, 100, 50);
    const RECT r{0, 0, 100, 50};
    // Another client's operation saw the surfaces lost: every slot, the
    // program's too, must restore before its next use.
    for (int way = 0; way < 2; ++way) {
        DDrawInitDefault();
        DDrawMarkAllLost();
        ASSERT_EQ(DDrawSlotIsLost(DDrawProgramSlot()), 1);
        if (way == 0) {
            BlitLock lock;
            ASSERT_NE(BlitBegin(Handle(0), dc, &r, &lock), 0);
            EXPECT_EQ(lock.bufferMode, 0) << "BlitBegin";
            EXPECT_EQ(lock.surfaceLocked, 1) << "BlitBegin";
            BlitEnd(Handle(0), &lock);
        } else {
            EXPECT_EQ(BlitBeginBands(dc, &dib.info, 100, 50, 100, 50, nullptr), 1) << "bands";
            EXPECT_EQ(BlitEndBands(), 1);
        }
        EXPECT_EQ(DDrawSlotIsLost(DDrawProgramSlot()), 0);
    }
    ReleaseDC(window, dc);
}

TEST_F(DirectBlit, ARectangleAcrossAMonitorEdgeIsNeitherLockedNorBuffered) {
    BlitEnable(1);
    const HWND window = Popup({-50, 10, 50, 60});
    HDC dc = GetDC(window);
    BlitLock lock;
    const RECT across{0, 0, 100, 50};
    EXPECT_EQ(BlitBegin(Handle(0), dc, &across, &lock), 0);
    EXPECT_EQ(BlitBegin(Handle(1), dc, &across, &lock), 0);
    const RECT leftHalf{0, 0, 50, 50};
    EXPECT_NE(BlitBegin(Handle(1), dc, &leftHalf, &lock), 0);
    BlitEnd(Handle(1), &lock);
    ReleaseDC(window, dc);
}

TEST_F(DirectBlit, EnlargingDeclinesEqualSizesAndCoveredWindows) {
    BlitEnable(1);
    const HWND window = Popup({10, 10, 210, 110});
    HDC dc = GetDC(window);
    Dib dib;
    EXPECT_EQ(BlitStretchDib(dib.Args(dc, 50, 25, 50, 25)), 0);
    EXPECT_EQ(BlitStretchDib(dib.Args(dc, 50, 25, 100, 25)), 0);  // not enlarged down
    EXPECT_EQ(BlitStretchDib(dib.Args(dc, 50, 25, 200, 100)), 1);
    // The cubic enlargement keeps a flat picture within a level per axis.
    const COLORREF c = host::MonitorAt(0)->PixelAt(100, 50);
    EXPECT_GE(GetGValue(c), 0x7E);
    EXPECT_LE(GetGValue(c), 0x80);
    Popup({50, 50, 80, 80});
    EXPECT_EQ(BlitStretchDib(dib.Args(dc, 50, 25, 200, 100)), 0);
    ReleaseDC(window, dc);
}

}  // namespace
