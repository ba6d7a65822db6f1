#include <atomic>
#include <bit>
#include <thread>

#include "desktop_fixture.h"
#include "host/kernel/modules.h"
#include "support/support.h"

using namespace host;
using desktop_test::DesktopTest;

namespace {

std::vector<MonitorSetup> TwoMonitors() {
    // The primary at 0,0 and a 5-6-5 monitor to its left and higher up.
    return {MonitorSetup{RECT{0, 0, 640, 480}, 60, PixelLayout::Bgrx32},
            MonitorSetup{RECT{-800, -100, 0, 500}, 75, PixelLayout::Rgb565}};
}

}  // namespace

TEST(DesktopPixels, EncodeEachLayout) {
    const std::array<COLORREF, 256> palette{};
    const COLORREF c = RGB(0x12, 0x9A, 0xF7);
    const struct {
        PixelLayout layout;
        std::vector<BYTE> bytes;
        DWORD redMask;
    } cases[] = {
        {PixelLayout::Bgrx32, {0xF7, 0x9A, 0x12, 0}, 0xFF0000},
        {PixelLayout::Rgbx32, {0x12, 0x9A, 0xF7, 0}, 0xFF},
        {PixelLayout::Xbgr32, {0, 0xF7, 0x9A, 0x12}, 0xFF000000},
        {PixelLayout::Xrgb32, {0, 0x12, 0x9A, 0xF7}, 0xFF00},
        {PixelLayout::Bgr24, {0xF7, 0x9A, 0x12}, 0xFF0000},
        {PixelLayout::Rgb24, {0x12, 0x9A, 0xF7}, 0xFF},
        // 5-6-5: r 0x12>>3 = 2, g 0x9A>>2 = 38, b 0xF7>>3 = 30 -> 0x14DE
        {PixelLayout::Rgb565, {0xDE, 0x14}, 0xF800},
        // 5-5-5: r 2, g 0x9A>>3 = 19, b 30 -> 0x0A7E
        {PixelLayout::Rgb555, {0x7E, 0x0A}, 0x7C00},
    };
    for (const auto& tc : cases) {
        const LayoutInfo info = DescribeLayout(tc.layout);
        ASSERT_EQ(std::size_t(info.bitsPerPixel / 8), tc.bytes.size());
        EXPECT_EQ(info.redMask, tc.redMask);
        std::vector<BYTE> out(tc.bytes.size());
        EncodePixel(tc.layout, palette, c, out.data());
        EXPECT_EQ(out, tc.bytes) << int(tc.layout);
        // The masks describe where the channels landed.
        DWORD value = 0;
        for (std::size_t i = 0; i < out.size(); ++i) value |= DWORD(out[i]) << (8 * i);
        const DWORD red = (value & info.redMask) / (info.redMask & ~(info.redMask << 1));
        EXPECT_EQ(red, DWORD(0x12 >> (8 - std::popcount(info.redMask))));
    }
}

TEST(DesktopPixels, DecodeWidensAndPaletteMatchesNearest) {
    const std::array<COLORREF, 256> none{};
    const BYTE white565[] = {0xFF, 0xFF};
    EXPECT_EQ(DecodePixel(PixelLayout::Rgb565, none, white565), RGB(255, 255, 255));
    const BYTE mid555[] = {0x10, 0x42};  // 0x4210: 16, 16, 16
    EXPECT_EQ(DecodePixel(PixelLayout::Rgb555, none, mid555), RGB(132, 132, 132));

    std::array<COLORREF, 256> palette{};
    palette[3] = RGB(200, 10, 10);
    palette[9] = RGB(10, 10, 200);
    palette[10] = RGB(10, 10, 200);
    BYTE index = 0;
    EncodePixel(PixelLayout::Pal8, palette, RGB(20, 0, 190), &index);
    EXPECT_EQ(index, 9);  // nearest, lowest index on ties
    EXPECT_EQ(DecodePixel(PixelLayout::Pal8, palette, &index), RGB(10, 10, 200));
}

TEST_F(DesktopTest, MonitorSetValidation) {
    EXPECT_EQ(MonitorCount(), 1u);
    EXPECT_EQ(MonitorAt(0)->rect, (RECT{0, 0, 1024, 768}));
    EXPECT_EQ(MonitorAt(0)->pitch, 4096);
    const struct {
        std::vector<MonitorSetup> setups;
        bool ok;
    } cases[] = {
        {{}, false},
        {std::vector<MonitorSetup>(9, MonitorSetup{}), false},
        {{MonitorSetup{RECT{10, 0, 100, 100}}}, false},                                  // primary off 0,0
        {{MonitorSetup{RECT{0, 0, 100, 100}}, MonitorSetup{RECT{50, 0, 150, 100}}}, false},  // overlap
        {{MonitorSetup{RECT{0, 0, 0, 100}}}, false},                                     // empty
        {TwoMonitors(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(ConfigureMonitors(c.setups), c.ok) << c.setups.size();
    ASSERT_EQ(MonitorCount(), 2u);
    const Monitor* second = MonitorAt(1);
    EXPECT_EQ(second->bitsPerPixel, 16);
    EXPECT_EQ(second->pitch, 1600);
    EXPECT_EQ(second->refreshHz, 75u);
    EXPECT_EQ(MonitorAtPoint(-1, -100), second);
    EXPECT_EQ(MonitorAtPoint(-1, -101), nullptr);
}

TEST_F(DesktopTest, MetricsAndMonitorCallsOnNegativeCoordinates) {
    ASSERT_TRUE(ConfigureMonitors(TwoMonitors()));
    const struct {
        int index, value;
    } metrics[] = {
        {SM_CXSCREEN, 640},         {SM_CYSCREEN, 480},         {SM_XVIRTUALSCREEN, -800},
        {SM_YVIRTUALSCREEN, -100},  {SM_CXVIRTUALSCREEN, 1440}, {SM_CYVIRTUALSCREEN, 600},
        {SM_CMONITORS, 2},          {SM_SAMEDISPLAYFORMAT, 0},
    };
    for (const auto& m : metrics) EXPECT_EQ(GetSystemMetrics(m.index), m.value) << m.index;

    const HMONITOR primary = MonitorAt(0)->handle, left = MonitorAt(1)->handle;
    EXPECT_NE(primary, 0u);
    EXPECT_EQ(MonitorFromPoint(POINT{-5, 490}, MONITOR_DEFAULTTONULL), left);
    EXPECT_EQ(MonitorFromPoint(POINT{100, 490}, MONITOR_DEFAULTTONULL), 0u);
    EXPECT_EQ(MonitorFromPoint(POINT{100, 490}, MONITOR_DEFAULTTONEAREST), primary);
    EXPECT_EQ(MonitorFromPoint(POINT{-900, 0}, MONITOR_DEFAULTTONEAREST), left);
    EXPECT_EQ(MonitorFromPoint(POINT{-900, 0}, MONITOR_DEFAULTTOPRIMARY), primary);

    struct Seen {
        HMONITOR handle;
        RECT rect;
    };
    std::vector<Seen> seen;
    const RECT clip{-10, 0, 10, 10};
    auto proc = [](HMONITOR h, HDC, RECT* r, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<Seen>*>(data)->push_back({h, *r});
        return TRUE;
    };
    ASSERT_TRUE(EnumDisplayMonitors(0, &clip, proc, LPARAM(&seen)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].handle, primary);
    EXPECT_EQ(seen[0].rect, (RECT{0, 0, 10, 10}));
    EXPECT_EQ(seen[1].rect, (RECT{-10, 0, 0, 10}));

    MONITORINFOEXA ex;
    ASSERT_TRUE(GetMonitorInfoA(left, reinterpret_cast<MONITORINFO*>(&ex)));
    EXPECT_EQ(ex.rcMonitor, (RECT{-800, -100, 0, 500}));
    EXPECT_EQ(ex.dwFlags, 0u);
    EXPECT_STREQ(ex.szDevice, "\\\\.\\DISPLAY2");
    MONITORINFO plain;
    ASSERT_TRUE(GetMonitorInfoA(primary, &plain));
    EXPECT_EQ(plain.dwFlags, MONITORINFOF_PRIMARY);
    plain.cbSize = 44;
    EXPECT_FALSE(GetMonitorInfoA(primary, &plain));
}

TEST_F(DesktopTest, DumpWritesPpmAcrossMonitors) {
    ASSERT_TRUE(ConfigureMonitors({MonitorSetup{RECT{0, 0, 4, 2}, 60, PixelLayout::Rgb24},
                                   MonitorSetup{RECT{-2, 0, 0, 2}, 60, PixelLayout::Rgb565}}));
    Monitor* primary = MonitorAt(0);
    Monitor* left = MonitorAt(1);
    EncodePixel(primary->layout, primary->palette, RGB(10, 20, 30), primary->Row(1) + 3 * 3);
    EncodePixel(left->layout, left->palette, RGB(255, 255, 255), left->Row(0));
    support::TempDir dir;
    ASSERT_TRUE(DumpScreenRect(RECT{-2, 0, 4, 3}, dir / "s.ppm"));
    const auto bytes = support::ReadFileBytes(dir / "s.ppm");
    const std::string header = "P6\n6 3\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 6 * 3 * 3);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(header.size())), header);
    auto pixel = [&](int x, int y) {
        const std::size_t at = header.size() + std::size_t(y * 6 + x) * 3;
        return RGB(bytes[at], bytes[at + 1], bytes[at + 2]);
    };
    EXPECT_EQ(pixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixel(5, 1), RGB(10, 20, 30));
    EXPECT_EQ(pixel(5, 2), 0u);  // below every monitor
    EXPECT_EQ(ReadScreenPixel(3, 1), RGB(10, 20, 30));
    EXPECT_FALSE(DumpScreenRect(RECT{0, 0, 0, 5}, dir / "e.ppm"));
    EXPECT_TRUE(DumpMonitor(1, dir / "m.ppm"));
    EXPECT_FALSE(DumpMonitor(2, dir / "n.ppm"));
}

TEST_F(DesktopTest, SurfaceGuardKeepsOutputOffAnotherThreadsLock) {
    Monitor* m = MonitorAt(0);
    ASSERT_TRUE(m->guard.Lock(false));
    EXPECT_FALSE(m->guard.Lock(false));  // already held by this thread
    m->guard.BeginOutput();              // the holder itself may draw
    m->guard.EndOutput();

    std::atomic<int> stage{0};
    std::thread other([&] {
        EXPECT_FALSE(m->guard.Lock(false));
        stage = 1;
        m->guard.BeginOutput();  // waits for the unlock
        stage = 2;
        m->guard.EndOutput();
        EXPECT_TRUE(m->guard.Lock(true));
        EXPECT_TRUE(m->guard.Unlock());
    });
    while (m->guard.OutputsWaiting() == 0 && stage.load() != 2) std::this_thread::yield();
    EXPECT_EQ(stage.load(), 1);
    EXPECT_TRUE(m->guard.Unlock());
    other.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_FALSE(m->guard.Unlock());
}

TEST_F(DesktopTest, MultiMonitorCallsAreTakenByNameFromUser32) {
    ModuleResetSwitches();
    const HMODULE user32 = LoadLibraryA("user32.dll");
    ASSERT_NE(user32, 0u);
    using FromPoint = HMONITOR (*)(POINT, DWORD);
    const auto fromPoint = reinterpret_cast<FromPoint>(GetProcAddress(user32, "MonitorFromPoint"));
    ASSERT_NE(fromPoint, nullptr);
    EXPECT_EQ(fromPoint(POINT{5, 5}, MONITOR_DEFAULTTONULL), MonitorAt(0)->handle);
    EXPECT_NE(GetProcAddress(user32, "EnumDisplayMonitors"), nullptr);
    EXPECT_NE(GetProcAddress(user32, "GetMonitorInfoA"), nullptr);
    ModuleSetEntryPresent("user32.dll", "MonitorFromPoint", false);
    EXPECT_EQ(GetProcAddress(user32, "MonitorFromPoint"), nullptr);
    ModuleResetSwitches();
    FreeLibrary(user32);
}

TEST(UserRects, HelpersFollowThePlatform) {
    struct Case {
        RECT a, b;
        BOOL intersects;
        RECT intersection;
        BOOL unites;
        RECT united;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, TRUE, {5, 5, 10, 10}, TRUE, {0, 0, 20, 20}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {}, TRUE, {0, 0, 20, 10}},      // edges only touch
        {{-5, -5, 5, 5}, {-2, -8, 2, 8}, TRUE, {-2, -5, 2, 5}, TRUE, {-5, -8, 5, 8}},
        {{0, 0, 0, 10}, {3, 3, 4, 4}, FALSE, {}, TRUE, {3, 3, 4, 4}},            // an empty one drops out
        {{5, 5, 1, 1}, {0, 0, 0, 0}, FALSE, {}, FALSE, {}},                      // both empty
        {{0, 0, 4, 4}, {0, 0, 4, 4}, TRUE, {0, 0, 4, 4}, TRUE, {0, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        RECT r{1, 2, 3, 4};
        EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.intersects);
        EXPECT_EQ(r, c.intersection);
        r = RECT{1, 2, 3, 4};
        EXPECT_EQ(UnionRect(&r, &c.a, &c.b), c.unites);
        EXPECT_EQ(r, c.united);
    }
    RECT r;
    EXPECT_TRUE(SetRect(&r, 1, 2, 5, 7));
    EXPECT_TRUE(OffsetRect(&r, -3, 4));
    EXPECT_EQ(r, (RECT{-2, 6, 2, 11}));
    EXPECT_TRUE(InflateRect(&r, 1, -2));
    EXPECT_EQ(r, (RECT{-3, 8, 3, 9}));
    // Sums past 32 bits wrap round as the platform's do.
    RECT far{INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MIN + 1};
    EXPECT_TRUE(OffsetRect(&far, 100, -1));
    EXPECT_EQ(far, (RECT{INT32_MIN + 98, INT32_MAX, INT32_MIN + 99, INT32_MIN}));
    EXPECT_TRUE(InflateRect(&far, INT32_MIN, 1));
    EXPECT_EQ(far, (RECT{98, INT32_MAX - 1, 99, INT32_MIN + 1}));
    const struct {
        POINT p;
        BOOL in;
    } points[] = {{{-3, 8}, TRUE}, {{2, 8}, TRUE}, {{3, 8}, FALSE}, {{0, 9}, FALSE}, {{-4, 8}, FALSE}};
    for (const auto& k : points) EXPECT_EQ(PtInRect(&r, k.p), k.in) << k.p.x << "," << k.p.y;
    EXPECT_FALSE(IsRectEmpty(&r));
    EXPECT_TRUE(SetRectEmpty(&r));
    EXPECT_TRUE(IsRectEmpty(&r));
    EXPECT_TRUE(IsRectEmpty(nullptr));
    RECT copy;
    EXPECT_TRUE(CopyRect(&copy, &r));
    EXPECT_TRUE(EqualRect(&copy, &r));
    EXPECT_FALSE(IntersectRect(nullptr, &r, &r));
}

// A window goes to the monitor holding most of it; among equal parts to the
// one holding its centre, else the first; off every monitor by its centre.
TEST_F(DesktopTest, MonitorFromWindowTakesTheLargestPart) {
    ASSERT_TRUE(ConfigureMonitors({MonitorSetup{RECT{0, 0, 640, 480}}, MonitorSetup{RECT{640, 0, 1280, 480}},
                                   MonitorSetup{RECT{-640, 0, 0, 480}}}));
    const HMONITOR primary = MonitorAt(0)->handle, right = MonitorAt(1)->handle, left = MonitorAt(2)->handle;
    const struct {
        RECT window;
        DWORD flags;
        HMONITOR expected;
    } cases[] = {
        {{600, 0, 700, 50}, MONITOR_DEFAULTTONULL, right},       // 60 on the right, 40 on the primary
        {{540, 0, 740, 50}, MONITOR_DEFAULTTONULL, right},       // a tie; the centre is on the right
        {{-100, 0, 100, 50}, MONITOR_DEFAULTTONULL, primary},    // a tie; the centre is on the primary
        {{-101, 0, 99, 50}, MONITOR_DEFAULTTONULL, left},        // one column more on the left
        {{-50, 500, 50, 600}, MONITOR_DEFAULTTONULL, 0},         // below every monitor
        {{-50, 500, 50, 600}, MONITOR_DEFAULTTOPRIMARY, primary},
        {{-50, 500, 40, 600}, MONITOR_DEFAULTTONEAREST, left},   // centre -5, 550
        {{1300, 10, 1400, 20}, MONITOR_DEFAULTTONEAREST, right},
    };
    for (const auto& c : cases) {
        const HWND w = TopLevel(c.window);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(MonitorFromWindow(w, c.flags), c.expected)
            << c.window.left << "," << c.window.top << "," << c.window.right << "," << c.window.bottom;
        DestroyWindow(w);
    }
    EXPECT_EQ(MonitorFromWindow(0x12345, MONITOR_DEFAULTTONULL), 0u);
    EXPECT_EQ(MonitorFromWindow(0x12345, MONITOR_DEFAULTTOPRIMARY), primary);
}
