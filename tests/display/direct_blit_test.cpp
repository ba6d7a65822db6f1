// The direct blit's ways of declining: the enable switch, rectangles across a
// monitor's edge, covered windows and sizes it does not enlarge.
#include <algorithm>
#include <vector>

#include "display/devices/direct_blit.h"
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

// The band origin moves the 2 x 2 dither of a 5-6-5 monitor: with origin
// (1, 1) each pixel shows what the pixel one column right and one row down
// shows with origin (0, 0).
TEST_F(DirectBlit, TheBandOriginShiftsTheDitherPosition) {
    BlitEnable(1);
    const HWND window = Popup({-150, 10, -50, 40});
    HDC dc = GetDC(window);
    Dib dib;
    PalBlitArgs a = dib.Args(dc, 100, 30, 100, 30);
    std::fill(dib.bits.begin(), dib.bits.end(), BYTE(134));  // rounds differently at each dither position
    EXPECT_EQ(BlitSetBandOrigin(1, 1), 0) << "not active";
    auto draw = [&](std::int32_t x, std::int32_t y) {
        std::vector<COLORREF> shown;
        EXPECT_EQ(BlitBeginBands(dc, &dib.info, 100, 30, 100, 30, nullptr), 1);
        if (x || y) {
            EXPECT_EQ(BlitSetBandOrigin(x, y), x);
        }
        EXPECT_EQ(BlitDrawRows(a), 1);
        EXPECT_EQ(BlitEndBands(), 1);
        for (LONG row = 10; row < 40; ++row)
            for (LONG column = -150; column < -50; ++column) shown.push_back(host::MonitorAt(1)->PixelAt(column, row));
        return shown;
    };
    const std::vector<COLORREF> plain = draw(0, 0), moved = draw(1, 1);
    EXPECT_NE(plain, moved);
    for (std::size_t row = 0; row + 1 < 30; ++row)
        for (std::size_t column = 0; column + 1 < 100; ++column)
            ASSERT_EQ(moved[row * 100 + column], plain[(row + 1) * 100 + column + 1]) << row << "," << column;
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
