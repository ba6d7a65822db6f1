// Text lines and text targets: underline and strike-out each add one solid
// band across the text's extent (the underline below the baseline, the
// strike-out through the letters above it), and a printer page gets the same
// text as a memory bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/gdi/gdi.h"
#include "support/support.h"

namespace {

constexpr LONG kWidth = 140, kHeight = 40, kLeft = 6, kTop = 4;

struct Drawn {
    std::vector<BYTE> ink;  // 255 minus the green channel, per pixel
    SIZE extent{};
    TEXTMETRICA metrics{};
};

// Arial, 20 pixels character height.
LOGFONTA Arial20(BYTE underline, BYTE strikeOut) {
    LOGFONTA font;
    font.lfHeight = -20;
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    std::strncpy(font.lfFaceName, "Arial", LF_FACESIZE - 1);
    return font;
}

// Draws "Hamburg" in black at (kLeft, kTop) and measures it.
void DrawInto(HDC dc, const LOGFONTA& font, Drawn& d) {
    HFONT handle = CreateFontIndirectA(&font);
    HGDIOBJ oldFont = SelectObject(dc, handle);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    GetTextExtentPoint32A(dc, "Hamburg", 7, &d.extent);
    GetTextMetricsA(dc, &d.metrics);
    RECT box{kLeft, kTop, kWidth, kHeight};
    DrawTextA(dc, "Hamburg", -1, &box, DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(handle);
}

// The text on a white 32-bit memory bitmap of kWidth x kHeight.
Drawn DrawLine(BYTE underline, BYTE strikeOut) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Drawn d;
    DrawInto(dc, Arial20(underline, strikeOut), d);
    std::vector<BYTE> raw(std::size_t(kWidth * kHeight * 4));
    GetBitmapBits(bitmap, LONG(raw.size()), raw.data());
    for (std::size_t i = 0; i < raw.size(); i += 4) d.ink.push_back(BYTE(255 - raw[i + 1]));
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return d;
}

// Rows where `with` has ink that `plain` lacks; each such row must be solid
// across the text extent and add nothing outside it.
std::vector<LONG> AddedSolidRows(const Drawn& plain, const Drawn& with) {
    std::vector<LONG> rows;
    for (LONG y = 0; y < kHeight; ++y) {
        bool added = false;
        for (LONG x = 0; x < kWidth; ++x) {
            const std::size_t i = std::size_t(y * kWidth + x);
            EXPECT_GE(with.ink[i], plain.ink[i]) << x << "," << y;
            if (with.ink[i] != plain.ink[i]) added = true;
        }
        if (!added) continue;
        rows.push_back(y);
        for (LONG x = 0; x < kWidth; ++x) {
            const BYTE ink = with.ink[std::size_t(y * kWidth + x)];
            const bool inside = x >= kLeft && x < kLeft + with.extent.cx;
            if (inside) {
                EXPECT_EQ(ink, 255) << "gap in the band at " << x << "," << y;
            } else {
                EXPECT_EQ(ink, plain.ink[std::size_t(y * kWidth + x)]) << "band beyond the extent at " << x << "," << y;
            }
        }
    }
    return rows;
}

}  // namespace

TEST(TextLines, UnderlineAndStrikeOutAddSolidBandsAcrossTheExtent) {
    ASSERT_TRUE(support::HaveTool("fc-match")) << "fc-match (package fontconfig) is needed";
    host::ResetDesktop();
    const Drawn plain = DrawLine(0, 0);
    const Drawn under = DrawLine(1, 0);
    const Drawn strike = DrawLine(0, 1);
    const Drawn both = DrawLine(1, 1);
    // The lines change neither the measurement nor the cell.
    EXPECT_EQ(under.extent.cx, plain.extent.cx);
    EXPECT_EQ(under.extent.cy, plain.extent.cy);
    EXPECT_EQ(strike.extent.cx, plain.extent.cx);

    const LONG baseline = kTop + plain.metrics.tmAscent;  // first row below the letters' base
    const std::vector<LONG> underRows = AddedSolidRows(plain, under);
    ASSERT_FALSE(underRows.empty());
    EXPECT_GE(underRows.front(), baseline);
    EXPECT_LT(underRows.back(), kTop + plain.metrics.tmHeight);

    const std::vector<LONG> strikeRows = AddedSolidRows(plain, strike);
    ASSERT_FALSE(strikeRows.empty());
    EXPECT_LT(strikeRows.back(), baseline);
    EXPECT_GT(strikeRows.front(), kTop + plain.metrics.tmInternalLeading);
    // Through the letters: the strike-out rows cross the ink of the plain text.
    bool crossesInk = false;
    for (LONG y : strikeRows)
        for (LONG x = 0; x < kWidth; ++x) crossesInk |= plain.ink[std::size_t(y * kWidth + x)] != 0;
    EXPECT_TRUE(crossesInk);

    // Both flags: each pixel is the darker of the two single-line drawings.
    for (std::size_t i = 0; i < both.ink.size(); ++i)
        ASSERT_EQ(both.ink[i], std::max(under.ink[i], strike.ink[i])) << "pixel " << i;
}

// A printer page gets the same text as a memory bitmap, shifted by the
// printable area's offset on the sheet.
TEST(TextLines, PrinterPagesGetTheTextOfAMemoryBitmap) {
    ASSERT_TRUE(support::HaveTool("fc-match")) << "fc-match (package fontconfig) is needed";
    host::ResetDesktop();
    host::GdiClearPrintJobs();
    const Drawn memory = DrawLine(1, 0);
    host::PrinterSetup setup;
    setup.pageWidth = kWidth + 20;
    setup.pageHeight = kHeight + 30;
    setup.offsetX = 5;
    setup.offsetY = 7;
    setup.printableWidth = kWidth;
    setup.printableHeight = kHeight;
    HDC dc = host::GdiCreatePrinterDC(setup);
    ASSERT_NE(dc, 0u);
    DOCINFOA doc;
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "text";
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    Drawn printed;
    DrawInto(dc, Arial20(1, 0), printed);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_EQ(printed.extent.cx, memory.extent.cx);

    const std::vector<host::PrintJob> jobs = host::GdiPrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    const host::PrintedPage& page = jobs[0].pages[0];
    ASSERT_EQ(page.width, setup.pageWidth);
    long inked = 0;
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x) {
            const BYTE* p = &page.pixels[std::size_t(((y + setup.offsetY) * page.width + x + setup.offsetX) * 3)];
            const BYTE want = memory.ink[std::size_t(y * kWidth + x)];
            ASSERT_EQ(BYTE(255 - p[1]), want) << x << "," << y;
            inked += want != 0;
        }
    EXPECT_GT(inked, 100);
}
