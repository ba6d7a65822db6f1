#include <cstring>
#include <thread>

#include "desktop_fixture.h"
#include "host/kernel/memory.h"

using namespace host;
using namespace desktop_test;

namespace {

HGLOBAL BlockWith(const std::vector<BYTE>& bytes) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

HDC g_printerDc = 0;
HDC FakePrinter() { return g_printerDc; }

}  // namespace

TEST_F(DesktopTest, SaveDialogRecordsTheRequestAndAnswersAsScripted) {
    char file[260] = "pictures\\beach.jpg";
    OPENFILENAMEA ofn;
    ofn.hwndOwner = 0x1234;
    ofn.lpstrFilter = "JPEG Files\0*.jpg\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;

    EXPECT_FALSE(GetSaveFileNameA(&ofn));  // nothing scripted: cancelled
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ScriptSaveDialog(true, "C:\\out\\beach2.jpg");
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_STREQ(file, "C:\\out\\beach2.jpg");
    EXPECT_EQ(ofn.nFileOffset, 7);
    EXPECT_EQ(ofn.nFileExtension, 14);
    ScriptSaveDialog(false);
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    // A path longer than the buffer is refused, not cut; the buffer's first
    // two bytes say how many it needs.
    char small[8] = "a.jpg";
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    ScriptSaveDialog(true, "C:\\long.jpg");
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(BYTE(small[0]) | BYTE(small[1]) << 8, 12);
    EXPECT_STREQ(small + 2, "jpg");

    const auto records = RecordedSaveDialogs();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].owner, 0x1234u);
    EXPECT_EQ(records[0].filter, (std::vector<std::string>{"JPEG Files", "*.jpg"}));
    EXPECT_EQ(records[0].initialFile, "pictures\\beach.jpg");
    EXPECT_EQ(records[0].maxFile, 260u);
    EXPECT_EQ(records[0].flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
}

// The extension offset: the character after the name's last '.', the
// terminating NUL's when the name has none (a '.' of a folder does not
// count), and 0 when the name ends with its '.'.
TEST_F(DesktopTest, SaveDialogExtensionOffsetFollowsTheNamesLastDot) {
    const struct {
        const char* path;
        WORD nameAt, extensionAt;
    } cases[] = {
        {"C:\\out\\beach.tar.jpg", 7, 17},
        {"C:\\out.d\\beach", 9, 14},
        {"C:\\out\\beach.", 7, 0},
        {"/tmp/.jpg", 5, 6},
        {"beach", 0, 5},
    };
    for (const auto& c : cases) {
        char file[260] = "";
        OPENFILENAMEA ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ScriptSaveDialog(true, c.path);
        ASSERT_TRUE(GetSaveFileNameA(&ofn)) << c.path;
        EXPECT_STREQ(file, c.path);
        EXPECT_EQ(ofn.nFileOffset, c.nameAt) << c.path;
        EXPECT_EQ(ofn.nFileExtension, c.extensionAt) << c.path;
    }
}

TEST_F(DesktopTest, PrintDialogHandsOutTheGdiPrinterContext) {
    const GdiHooks saved = GetGdiHooks();
    GdiHooks hooks = saved;
    hooks.createPrinterDc = FakePrinter;
    SetGdiHooks(hooks);
    PRINTDLGA pd;
    pd.hwndOwner = 0x99;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION;
    pd.nFromPage = pd.nToPage = pd.nMinPage = pd.nMaxPage = 1;
    EXPECT_FALSE(PrintDlgA(&pd));  // cancelled without a script
    g_printerDc = 0x4242;
    ScriptPrintDialog(true);
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(pd.hDC, 0x4242u);
    g_printerDc = 0;
    ScriptPrintDialog(true);
    EXPECT_FALSE(PrintDlgA(&pd));  // no printer context to be had
    EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
    SetGdiHooks(saved);
    const auto records = RecordedPrintDialogs();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].owner, 0x99u);
    EXPECT_EQ(records[1].flags, PD_RETURNDC | PD_NOSELECTION);
    EXPECT_EQ(records[1].maxPage, 1);
}

TEST_F(DesktopTest, ClipboardKeepsBlocksUntilEmptied) {
    const HWND w = TopLevel(RECT{0, 0, 10, 10});
    const int blocksBefore = GlobalBlockCount();
    const std::vector<BYTE> dib = {40, 0, 0, 0, 1, 2, 3};
    const HGLOBAL h = BlockWith(dib);
    EXPECT_EQ(SetClipboardData(CF_DIB, h), 0u);  // not open
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_EQ(SetClipboardData(CF_DIB, h), 0u);  // not emptied by the opener
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_DIB, h), h);
    EXPECT_EQ(GetClipboardData(CF_DIB), h);
    // Another thread cannot open it meanwhile.
    bool otherOpened = true;
    std::thread([&] { otherOpened = OpenClipboard(0); }).join();
    EXPECT_FALSE(otherOpened);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    EXPECT_EQ(ClipboardBytes(CF_DIB), dib);
    EXPECT_TRUE(ClipboardBytes(CF_HDROP).empty());
    EXPECT_EQ(GetClipboardOwner(), w);
    EXPECT_EQ(GetClipboardData(CF_DIB), 0u);  // closed

    // Emptying frees the blocks the clipboard took over.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GlobalBlockCount(), blocksBefore);
}
