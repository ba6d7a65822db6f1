// Palettes on an 8-bit monitor (realising, palette colours, DIB_PAL_COLORS)
// and printer contexts drawing onto page bitmaps.
#include "gdi_fixture.h"
#include "host/desktop/user_test.h"

namespace {

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDesktop();
        host::MonitorSetup setup;
        setup.rect = {0, 0, 64, 32};
        setup.layout = host::PixelLayout::Pal8;
        ASSERT_TRUE(host::ConfigureMonitors({setup}));
        LOGPALETTE logPalette;
        logPalette.palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            logPalette.palPalEntry[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
        palette_ = CreatePalette(&logPalette);
        ASSERT_NE(palette_, 0u);
    }
    void TearDown() override {
        DeleteObject(palette_);
        host::ResetDesktop();
    }
    HPALETTE palette_ = 0;
};

TEST_F(PaletteTest, RealisingLoadsTheMonitorPaletteAndPaletteColoursDraw) {
    HDC dc = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(SelectPalette(dc, palette_, FALSE), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(dc), 256u);
    const host::Monitor* monitor = host::MonitorAt(0);
    EXPECT_EQ(monitor->palette[7], RGB(7, 248, 3));
    // Realising again changes nothing; a palette differing in two entries
    // changes those two.
    EXPECT_EQ(RealizePalette(dc), 0u);
    LOGPALETTE other;
    other.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) other.palPalEntry[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    other.palPalEntry[3] = other.palPalEntry[200] = {1, 2, 3, 0};
    HPALETTE second = CreatePalette(&other);
    SelectPalette(dc, second, FALSE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    SelectPalette(dc, palette_, FALSE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    DeleteObject(second);

    // A palette index colour and a DIB whose table names palette entries.
    HBRUSH brush = CreateSolidBrush(PALETTEINDEX(40));
    RECT r{0, 0, 4, 4};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EXPECT_EQ(monitor->Row(1)[1], 40);
    BITMAPINFO info;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biBitCount = 8;
    for (int i = 0; i < 256; ++i) SetDibPaletteIndex(info, i, WORD(255 - i));
    EXPECT_EQ(GetDibPaletteIndex(info, 3), 252);
    const BYTE bits[4] = {0, 1, 2, 3};
    SetDIBitsToDevice(dc, 10, 5, 4, 1, 0, 0, 0, 1, bits, &info, DIB_PAL_COLORS);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(monitor->Row(5)[10 + x], 255 - x) << x;
    ReleaseDC(0, dc);

    PALETTEENTRY entries[3];
    EXPECT_EQ(GetPaletteEntries(palette_, 254, 3, entries), 2u);
    EXPECT_EQ(entries[1], (PALETTEENTRY{255, 0, 127, 0}));
    LOGPALETTE bad;
    bad.palNumEntries = 0;
    EXPECT_EQ(CreatePalette(&bad), 0u);
    bad.palNumEntries = 4;
    bad.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&bad), 0u);
}

TEST(PrinterTest, PagesAreDrawnOntoWhiteSheetsAndRecorded) {
    host::ResetDesktop();
    host::GdiClearPrintJobs();
    host::PrinterSetup setup;
    setup.pageWidth = 120;
    setup.pageHeight = 160;
    setup.dpiX = 100;
    setup.dpiY = 200;
    setup.offsetX = 10;
    setup.offsetY = 20;
    setup.printableWidth = 100;
    setup.printableHeight = 120;
    HDC dc = host::GdiCreatePrinterDC(setup);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(WindowFromDC(dc), 0u);
    const int caps[][2] = {{TECHNOLOGY, DT_RASPRINTER}, {HORZRES, 100},      {VERTRES, 120},
                           {LOGPIXELSX, 100},           {LOGPIXELSY, 200},   {PHYSICALWIDTH, 120},
                           {PHYSICALHEIGHT, 160},       {PHYSICALOFFSETX, 10}, {PHYSICALOFFSETY, 20},
                           {BITSPIXEL, 24},             {HORZSIZE, 25},
                           {DESKTOPHORZRES, 100},       {DESKTOPVERTRES, 120}};
    for (const auto& [index, value] : caps) EXPECT_EQ(GetDeviceCaps(dc, index), value) << index;

    EXPECT_EQ(StartPage(dc), 0);  // no document yet
    DOCINFOA doc;
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Vantorel";
    EXPECT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    // A 2 x 1 DIB stretched over the printable area: left half red, right blue.
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biBitCount = 24;
    const BYTE bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 100, 120, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 120);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    const std::vector<host::PrintJob> jobs = host::GdiPrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].docName, "Vantorel");
    EXPECT_TRUE(jobs[0].ended);
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    const host::PrintedPage& page = jobs[0].pages[0];
    ASSERT_EQ(page.width, 120);
    ASSERT_EQ(page.height, 160);
    auto at = [&](int x, int y) {
        const BYTE* p = &page.pixels[std::size_t((y * 120 + x) * 3)];
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(at(5, 5), RGB(255, 255, 255));     // the margin stays white
    EXPECT_EQ(at(10, 20), RGB(255, 0, 0));       // the printable area's corner
    EXPECT_EQ(at(59, 139), RGB(255, 0, 0));
    EXPECT_EQ(at(60, 20), RGB(0, 0, 255));
    EXPECT_EQ(at(110, 20), RGB(255, 255, 255));  // right of the printable area

    // The print dialog's contexts print on the chosen printer; an aborted
    // document keeps no unfinished page.
    host::GdiSetPrinterSetup(setup);
    host::ScriptPrintDialog(true);
    PRINTDLGA pd;
    pd.Flags = PD_RETURNDC;
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_NE(pd.hDC, 0u);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALWIDTH), 120);
    StartDocA(pd.hDC, &doc);
    StartPage(pd.hDC);
    EXPECT_GT(AbortDoc(pd.hDC), 0);
    DeleteDC(pd.hDC);
    const std::vector<host::PrintJob> after = host::GdiPrintJobs();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[1].aborted);
    EXPECT_TRUE(after[1].pages.empty());
    host::GdiClearPrintJobs();
}

}  // namespace
