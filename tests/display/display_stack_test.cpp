// The display stack on the headless desktop: a window across a 32-bit and a
// 5-6-5 monitor (the latter at negative coordinates) with another window
// covering part of it. A pattern written through the LockList and the
// ClipSegments and presented must reach exactly the visible part of the
// window, on DirectDraw and on GDI, also after falling back from DirectDraw.
#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "display/display_context.h"
#include "display_fixture.h"

namespace {

using disptest::DisplayTest;

constexpr RECT kWindow{-100, 10, 200, 110};  // client area on the screen, across both monitors
constexpr RECT kCover{-30, 40, 50, 70};

COLORREF Pattern(LONG x, LONG y) { return RGB(BYTE(x * 7 + 3), BYTE(y * 5 + 1), BYTE((x ^ y) * 3)); }

bool Inside(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// One pixel in a monitor entry's layout.
void Encode(const MonitorEntry& m, COLORREF c, BYTE* out) {
    const DWORD bgr[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
    if (m.format == Pix16) {
        DWORD v = 0;
        for (int i = 0; i < 3; ++i) v |= (bgr[i] >> (8 - m.bitCounts[i])) << m.shifts[i];
        out[0] = BYTE(v), out[1] = BYTE(v >> 8);
        return;
    }
    ASSERT_TRUE(m.format == PixBgr24 || m.format == PixBgrx32) << m.format;
    out[0] = BYTE(bgr[0]), out[1] = BYTE(bgr[1]), out[2] = BYTE(bgr[2]);
    if (m.format == PixBgrx32) out[3] = 0;
}

// The spans [first, end) of one viewport row that the clip allows.
std::vector<std::pair<int, int>> Spans(const ClipSegments* clip, int row, int width) {
    if (!clip) return {{0, width}};
    const std::int32_t entry = clip->rows[row];
    if (entry == kClipRowVisible) return {{0, width}};
    if (entry == kClipRowHidden) return {};
    const std::int32_t* list = ClipRowSpans(clip, entry);
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < list[0]; ++i) spans.push_back({list[1 + 2 * i], list[2 + 2 * i]});
    return spans;
}

// Writes Pattern at every pixel of the viewport that the clip lists allow.
void WritePattern(const DisplayOps* ops, DisplayContext* c, LockList* list) {
    KeyMap map;
    ops->ListLockKeys(&map, list);
    ops->GetClipLists(c, &map);
    for (int i = 0; i < list->count; ++i) {
        const HMONITOR key = list->entries[i].key;
        PixelRef pointer;
        LONG pitch = 0;
        ASSERT_EQ(ops->GetLockedPointer(list, key, &pointer, &pitch), 1);
        const MonitorEntry* m = ops->FindMonitor(c, key);
        ASSERT_NE(m, nullptr);
        const ClipSegments* clip = ops->LookupKey(&map, key);
        const int bpp = m->bitsPerPixel / 8;
        for (int row = 0; row < c->viewportHeight; ++row)
            for (auto [first, end] : Spans(clip, row, c->viewportWidth))
                for (int x = first; x < end; ++x)
                    Encode(*m, Pattern(c->clientX + c->viewportX + x, c->clientY + c->viewportY + row),
                           pointer.At(std::ptrdiff_t(row) * pitch + std::ptrdiff_t(x) * bpp));
    }
}

COLORREF Stored(const host::Monitor* m, COLORREF c) {
    BYTE pixel[4] = {};
    host::EncodePixel(m->layout, m->palette, c, pixel);
    return host::DecodePixel(m->layout, m->palette, pixel);
}

// "" when every screen pixel is the pattern inside the visible part of the
// window and black elsewhere; else the first mismatches.
std::string CheckScreen() {
    std::string report;
    int bad = 0;
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        const host::Monitor* m = host::MonitorAt(i);
        for (LONG y = m->rect.top; y < m->rect.bottom; ++y)
            for (LONG x = m->rect.left; x < m->rect.right; ++x) {
                const bool shown = Inside(kWindow, x, y) && !Inside(kCover, x, y);
                const COLORREF want = shown ? Stored(m, Pattern(x, y)) : 0;
                const COLORREF got = m->PixelAt(x, y);
                if (want != got && ++bad <= 3) {
                    char line[80];
                    std::snprintf(line, sizeof line, "(%d,%d) got %06X want %06X; ", int(x), int(y), unsigned(got),
                                  unsigned(want));
                    report += line;
                }
            }
    }
    if (bad) report += std::to_string(bad) + " pixels differ";
    return report;
}

void ClearScreen() {
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        host::Monitor* m = host::MonitorAt(i);
        std::fill(m->pixels.begin(), m->pixels.end(), BYTE(0));
    }
}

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
    // One step: lock, write the pattern, present; then the screen is checked.
    void Step() {
        ClearScreen();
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

}  // namespace
