// The monitor list and the DirectDraw layer: start-up and its display-device
// list, format classification, client slots, losses and restores, and the
// surface operations' coordinates and results.
#include <vector>

#include "display/devices/ddraw_surface.h"
#include "display/devices/window_surface.h"
#include "display_fixture.h"

namespace {

using namespace disptest;

TEST(DDrawClassify, TheTableOfLayouts) {
    struct Case {
        std::int32_t bits;
        DWORD red, green, blue;
        std::int32_t format;
    };
    const Case cases[] = {
        {32, 0xff0000, 0xff00, 0xff, PixBgrx32},       {32, 0xff, 0xff00, 0xff0000, PixRgbx32},
        {32, 0xff000000, 0xff0000, 0xff00, PixXbgr32}, {32, 0xff00, 0xff0000, 0xff000000, PixXrgb32},
        {24, 0xff0000, 0xff00, 0xff, PixBgr24},        {24, 0xff, 0xff00, 0xff0000, PixRgb24},
        {16, 0xf800, 0x07e0, 0x001f, Pix16},           {16, 0x7c00, 0x03e0, 0x001f, Pix16},
        {16, 0x001f, 0x07e0, 0xf800, Pix16},
        // Layouts the dither cannot serve: an empty channel, 4-bit channels,
        // a channel of gaps, palettes and other masks.
        {16, 0, 0x07e0, 0x001f, PixUnsupported},       {16, 0x0f00, 0x00f0, 0x000f, PixUnsupported},
        {16, 0xf800, 0x06e0, 0x001f, PixUnsupported},  {8, 0, 0, 0, PixUnsupported},
        {32, 0xff0000, 0xff00, 0, PixUnsupported},     {24, 0xff00, 0xff0000, 0xff, PixUnsupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DDrawClassifyFormat(c.bits, c.red, c.green, c.blue), c.format)
            << c.bits << " " << std::hex << c.red << " " << c.green << " " << c.blue;
}

class DDrawTest : public DisplayTest {};

TEST_F(DDrawTest, MonitorsAreListedOnceWithTheirRectangles) {
    const MonitorList* list = MonGetList();
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->primary, Handle(0));
    RECT rect{1, 2, 3, 4};
    ASSERT_EQ(MonGetRect(0, &rect), 1);
    EXPECT_EQ(rect, kPrimary);
    ASSERT_EQ(MonGetRect(Handle(1), &rect), 1);
    EXPECT_EQ(rect, disptest::kLeft);
    rect = {1, 2, 3, 4};
    EXPECT_EQ(MonGetRect(0x5555, &rect), 0);
    EXPECT_EQ(rect, (RECT{1, 2, 3, 4}));
}

TEST_F(DDrawTest, WithoutTheMultiMonitorEntriesThePrimaryScreenIsTheOneMonitor) {
    host::ModuleSetEntryPresent("user32.dll", "EnumDisplayMonitors", false);
    host::ModuleSetEntryPresent("user32.dll", "MonitorFromPoint", false);
    const MonitorList* list = MonGetList();
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->primary, 0u);
    EXPECT_EQ(list->entries[0].handle, 0u);
    RECT rect;
    ASSERT_EQ(MonGetRect(0, &rect), 1);
    EXPECT_EQ(rect, kPrimary);
}

TEST_F(DDrawTest, StartUpMakesOneDevicePerMonitor) {
    DDrawInitDefault();
    const DDrawState* s = DDrawGetState();
    EXPECT_EQ(s->initialised.load(), 1);
    EXPECT_EQ(s->unavailable.load(), 0);
    ASSERT_EQ(s->displayDeviceCount, 2);
    EXPECT_TRUE(s->displayDevices[0].hasGuid && s->displayDevices[1].hasGuid);
    ASSERT_EQ(s->deviceCount, 2);
    std::shared_lock reader = DDrawDevicesReader();
    const DDrawDevice* left = DDrawFindDevice(Handle(1));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->format, Pix16);
    EXPECT_EQ(left->bitsPerPixel, 16);
    EXPECT_EQ((std::vector<int>(left->bitCounts, left->bitCounts + 3)), (std::vector<int>{5, 6, 5}));
    EXPECT_EQ((std::vector<int>(left->shifts, left->shifts + 3)), (std::vector<int>{0, 5, 11}));
    EXPECT_EQ(left->lockBounds, disptest::kLeft);
    EXPECT_EQ(DDrawFindDevice(0), DDrawFindDevice(Handle(0)));
    EXPECT_EQ(DDrawFindDevice(0x4444), nullptr);
}

TEST_F(DDrawTest, MissingLibraryOrFailingEnumerationMakesDirectDrawUnavailable) {
    host::ModuleSetLibraryPresent("DDRAW.DLL", false);
    DDrawInitDefault();
    EXPECT_EQ(DDrawGetState()->unavailable.load(), 1);
    EXPECT_EQ(DDrawGetState()->initialised.load(), 1);
    disptest::FreshDisplay();
    host::DDrawFailEnumerate(1);
    DDrawInitDefault();
    EXPECT_EQ(DDrawGetState()->unavailable.load(), 1);
    EXPECT_EQ(DDrawFindDevice(0), nullptr);
}

// A stand-in enumeration under the first name the start-up asks for.
std::vector<std::pair<bool, HMONITOR>> gEntries;
HRESULT FakeEnumerate(LPDDENUMCALLBACKEXA callback, void* context, DWORD) {
    GUID guid;
    for (const auto& [hasGuid, monitor] : gEntries) {
        guid.Data1 = monitor + 100;
        callback(hasGuid ? &guid : nullptr, nullptr, nullptr, context, monitor);
    }
    return DD_OK;
}

TEST_F(DDrawTest, DriverEntriesWithoutGuidAreDropped) {
    host::ModuleRegisterEntry("DDRAW.DLL", "DirectDrawEnumerateEx", reinterpret_cast<FARPROC>(&FakeEnumerate));
    host::ModuleSetEntryPresent("DDRAW.DLL", "DirectDrawEnumerateEx", true);
    struct Case {
        std::vector<std::pair<bool, HMONITOR>> entries;
        std::vector<std::pair<bool, HMONITOR>> kept;
    };
    const HMONITOR primary = Handle(0);
    const std::vector<Case> cases = {
        {{{false, 0}, {true, 7}, {true, 8}}, {{true, 7}, {true, 8}}},
        {{{false, 0}, {false, 5}}, {{false, 5}}},
        {{{false, 0}}, {{false, primary}}},
    };
    for (const Case& c : cases) {
        DDrawReset();
        gEntries = c.entries;
        DDrawInitDefault();
        const DDrawState* s = DDrawGetState();
        std::vector<std::pair<bool, HMONITOR>> kept;
        for (int i = 0; i < s->displayDeviceCount; ++i)
            kept.push_back({s->displayDevices[i].hasGuid != 0, s->displayDevices[i].monitor});
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(DDrawTest, ClientSlots) {
    DDrawInitDefault();
    EXPECT_EQ(DDrawProgramSlot(), 0);
    std::vector<int> taken;
    for (int i = 1; i < kDDrawMaxClients; ++i) taken.push_back(DDrawTakeClientSlot());
    EXPECT_EQ(taken.front(), 1);
    EXPECT_EQ(taken.back(), 15);
    EXPECT_EQ(DDrawTakeClientSlot(), -1);
    DDrawReleaseClientSlot(4);
    EXPECT_EQ(DDrawTakeClientSlot(), 4);

    EXPECT_EQ(DDrawRestore(3), DDrawFailed);  // not lost: nothing changes
    DDrawMarkAllLost();
    EXPECT_EQ(DDrawSlotIsLost(3), 1);
    EXPECT_EQ(DDrawSlotIsLost(0), 1);
    EXPECT_EQ(DDrawRestore(3), DDrawDone);  // re-creates the devices
    EXPECT_EQ(DDrawGetState()->allLost.load(), 0);
    EXPECT_EQ(DDrawSlotIsLost(3), 0);
    EXPECT_EQ(DDrawSlotIsLost(0), 1);  // stays lost until its holder restores
    EXPECT_EQ(DDrawRestore(0), DDrawDone);
    EXPECT_EQ(DDrawGetState()->deviceCount, 2);
    DDrawReset();
    EXPECT_EQ(DDrawRestore(0), DDrawNotReady);
}

class SurfaceOpsTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        DDrawInitDefault();
        slot_ = DDrawTakeClientSlot();
    }
    int slot_ = -1;
};

TEST_F(SurfaceOpsTest, LocksAddressScreenCoordinates) {
    SurfaceLock lock;
    ASSERT_EQ(DDrawLockMonitor(Handle(1), slot_, &lock), 0);
    const BYTE pixel[2] = {0x1f, 0x00};  // pure blue in 5-6-5
    std::copy_n(pixel, 2, lock.first.At(5 * lock.pitch + (-160) * 2));
    ASSERT_EQ(DDrawUnlock(Handle(1), slot_, &lock), 0);
    EXPECT_EQ(host::MonitorAt(1)->PixelAt(-160, 5), RGB(0, 0, 255));
    EXPECT_EQ(lock.base, nullptr);

    EXPECT_EQ(DDrawLockRect(Handle(1), slot_, &lock, RECT{-161, 0, -100, 10}), DDrawFailed);
    ASSERT_EQ(DDrawLockRect(Handle(1), slot_, &lock, RECT{-150, 4, -100, 10}), 0);
    std::copy_n(pixel, 2, lock.first.At(lock.pitch + 2));  // screen (-149, 5)
    DDrawUnlock(Handle(1), slot_, &lock);
    EXPECT_EQ(host::MonitorAt(1)->PixelAt(-149, 5), RGB(0, 0, 255));

    host::DDrawFailLocks(1);
    EXPECT_EQ(DDrawLockRect(Handle(0), slot_, &lock, RECT{0, 0, 10, 10}), DDrawCantLock);
    EXPECT_EQ(DDrawLockMonitor(0x4444, slot_, &lock), DDrawNoDevice);
}

TEST_F(SurfaceOpsTest, ScanLineAndTestLockAnswerForTheirDevice) {
    const int line = DDrawGetScanLine(Handle(1));
    EXPECT_GE(line, 0);
    EXPECT_LT(line, 1000);
    EXPECT_EQ(DDrawGetScanLine(0x4444), -4);
    DDrawDevice* device = DDrawFindDevice(Handle(0));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(DDrawTestLock(device), 1);
    host::DDrawFailLocks(1);
    EXPECT_EQ(DDrawTestLock(device), 0);
    host::DDrawFailLocks(1, DDERR_GENERIC);
    EXPECT_EQ(DDrawTestLock(device), 1);
    // The surface was unlocked again: a lock of the whole monitor works.
    SurfaceLock lock;
    ASSERT_EQ(DDrawLockMonitor(Handle(0), slot_, &lock), 0);
    DDrawUnlock(Handle(0), slot_, &lock);
    DDrawReset();
    EXPECT_EQ(DDrawGetScanLine(Handle(1)), -2);
}

TEST_F(SurfaceOpsTest, ALostAnswerMarksEverySlotLost) {
    host::DDrawLoseAllSurfaces(false);
    SurfaceLock lock;
    EXPECT_EQ(DDrawLockMonitor(Handle(0), slot_, &lock), DDrawLost);
    EXPECT_EQ(DDrawSlotIsLost(slot_), 1);
    EXPECT_EQ(DDrawSlotIsLost(DDrawProgramSlot()), 1);
    EXPECT_EQ(DDrawLockMonitor(Handle(0), slot_, &lock), DDrawLost);  // the slot check answers now
    EXPECT_EQ(DDrawDeviceForSlot(Handle(0), slot_), nullptr);
    ASSERT_EQ(DDrawRestore(slot_), 0);
    ASSERT_EQ(DDrawLockMonitor(Handle(0), slot_, &lock), 0);
    DDrawUnlock(Handle(0), slot_, &lock);
}

TEST_F(SurfaceOpsTest, ALossWhileLockedStillUnlocks) {
    SurfaceLock lock;
    ASSERT_EQ(DDrawLockMonitor(Handle(0), slot_, &lock), 0);
    host::DDrawLoseAllSurfaces(false);
    DDrawMarkAllLost();
    EXPECT_EQ(DDrawUnlock(Handle(0), slot_, &lock), DDrawLost);
    ASSERT_EQ(DDrawRestore(slot_), 0);
    // Held still, the surface would refuse this thread's next lock.
    ASSERT_EQ(DDrawLockMonitor(Handle(0), slot_, &lock), 0);
    EXPECT_EQ(DDrawUnlock(Handle(0), slot_, &lock), 0);
}

TEST_F(SurfaceOpsTest, OffscreenSurfacesTakeTheDeviceLayoutAndBlitToTheScreen) {
    IDirectDrawSurface* surface = nullptr;
    ASSERT_EQ(DDrawCreateOffscreen(Handle(1), slot_, 8, 4, 0, nullptr, &surface), 0);
    DDSURFACEDESC desc;
    desc.dwSize = kDdSurfaceDescSize;
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xf800u);
    BYTE* pointer = nullptr;
    LONG pitch = 0;
    EXPECT_EQ(DDrawLockSurface(Handle(1), slot_, surface, nullptr, &pointer, &pitch), DDrawFailed);
    ASSERT_EQ(DDrawLockSurface(Handle(1), slot_, surface, this, &pointer, &pitch), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) pointer[y * pitch + 2 * x] = 0x00, pointer[y * pitch + 2 * x + 1] = 0xf8;  // red
    DDrawUnlockSurface(Handle(1), surface, pointer);
    ASSERT_EQ(DDrawBlt(Handle(1), slot_, surface, RECT{-100, 20, -92, 24}, RECT{0, 0, 8, 4}, 0), 0);
    EXPECT_EQ(host::MonitorAt(1)->PixelAt(-93, 23), RGB(255, 0, 0));
    EXPECT_EQ(host::MonitorAt(1)->PixelAt(-92, 23), RGB(0, 0, 0));
    ASSERT_EQ(DDrawColorFill(Handle(1), slot_, RECT{-100, 20, -96, 22}, 0, 0), 0);
    EXPECT_EQ(host::MonitorAt(1)->PixelAt(-100, 20), RGB(0, 0, 0));
    EXPECT_EQ(DDrawBlt(Handle(1), slot_, nullptr, RECT{}, RECT{}, 0), DDrawFailed);
    DDrawReleaseSurface(Handle(1), surface);

    host::DDrawFailOffscreen(1);
    EXPECT_EQ(DDrawCreateOffscreen(Handle(1), slot_, 8, 4, 0, nullptr, &surface), DDrawFailed);
    EXPECT_EQ(surface, nullptr);
    EXPECT_GT(DDrawGetRefreshRate(Handle(1)), 0);
    EXPECT_EQ(DDrawGetRefreshRate(Handle(1)), 75);
}

TEST_F(SurfaceOpsTest, ABlitWithAWindowKeepsOffWindowsAboveIt) {
    const HWND window = Popup({10, 10, 60, 40});
    Popup({20, 20, 30, 30});
    ASSERT_EQ(DDrawColorFill(Handle(0), slot_, RECT{0, 0, 100, 100}, 0x00ff00, window), 0);
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(15, 15), RGB(0, 255, 0));
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(25, 25), RGB(0, 0, 0));
    EXPECT_EQ(host::MonitorAt(0)->PixelAt(5, 5), RGB(0, 0, 0));
}

}  // namespace
