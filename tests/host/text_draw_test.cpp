// Text through FreeType and fontconfig: face matching against fc-match,
// extents and ink against FreeType's own metrics and rendering of the
// matched face, the height sign rules, DrawTextA's flags, monochrome
// bitmaps and Windows-1252 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "gdi_fixture.h"
#include "host/desktop/desktop.h"
#include "host/gdi/font_engine.h"
#include "host/gdi/gdi.h"
#include "host/kernel/code_page.h"
#include "support/support.h"

namespace {

LOGFONTA Font(const char* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0) {
    LOGFONTA font;
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = italic;
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

// The face file fontconfig's own tool picks for a pattern.
std::string FcMatch(const std::string& pattern) {
    const support::ToolRun run = support::RunTool({"fc-match", "-f", "%{file}", pattern});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// FreeType's own view of a face at a pixel size: advances, metrics and a
// reference rendering of a line of text.
class FreeTypeReference {
public:
    FreeTypeReference(const std::string& file, FT_UInt pixels) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, file.c_str(), 0, &face_), 0);
        FT_Set_Pixel_Sizes(face_, 0, pixels);
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        const long perEm = face_->units_per_EM;
        ascent = LONG((os2->usWinAscent * long(pixels) + perEm / 2) / perEm);
        descent = LONG((os2->usWinDescent * long(pixels) + perEm / 2) / perEm);
    }
    ~FreeTypeReference() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    LONG Advance(FT_ULong code) {
        FT_Load_Char(face_, code, FT_LOAD_DEFAULT);
        return LONG((face_->glyph->advance.x + 32) >> 6);
    }
    LONG Width(const std::string& text) {
        LONG w = 0;
        for (char c : text) w += Advance(BYTE(c));
        return w;
    }
    // Coverage of the text with its cell's top-left corner at (x, y) on a
    // canvas of the given size (maximum where glyphs overlap).
    std::vector<BYTE> Render(const std::string& text, LONG x, LONG y, LONG width, LONG height,
                             bool mono) {
        std::u32string codes;
        for (char c : text) codes += char32_t(BYTE(c));
        return Render(codes, x, y, width, height, mono);
    }
    std::vector<BYTE> Render(const std::u32string& text, LONG x, LONG y, LONG width, LONG height,
                             bool mono) {
        std::vector<BYTE> out(std::size_t(width * height), 0);
        LONG pen = x;
        for (char32_t c : text) {
            const LONG advance = Advance(c);
            FT_Load_Char(face_, c, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT);
            FT_Render_Glyph(face_->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
            const FT_Bitmap& b = face_->glyph->bitmap;
            for (unsigned r = 0; r < b.rows; ++r)
                for (unsigned col = 0; col < b.width; ++col) {
                    const BYTE* row = b.buffer + int(r) * b.pitch;
                    const BYTE v = mono ? ((row[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0) : row[col];
                    const LONG px = pen + face_->glyph->bitmap_left + LONG(col);
                    const LONG py = y + ascent - face_->glyph->bitmap_top + LONG(r);
                    if (px < 0 || py < 0 || px >= width || py >= height) continue;
                    BYTE& cell = out[std::size_t(py * width + px)];
                    cell = std::max(cell, v);
                }
            pen += advance;
        }
        return out;
    }
    LONG ascent = 0, descent = 0;

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// A memory context over a 32-bit bitmap filled white, black text.
class TextCanvas {
public:
    TextCanvas(LONG width, LONG height, const LOGFONTA& font) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(0);
        bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        font_ = CreateFontIndirectA(&font);
        oldFont_ = SelectObject(dc_, font_);
        SetTextColor(dc_, RGB(0, 0, 0));
        SetBkMode(dc_, TRANSPARENT);
    }
    ~TextCanvas() {
        SelectObject(dc_, oldFont_);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(font_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Ink per pixel: 255 minus the green channel of the pixel.
    std::vector<BYTE> Ink() const {
        std::vector<BYTE> raw(std::size_t(width_ * height_ * 4));
        GetBitmapBits(bitmap_, LONG(raw.size()), raw.data());
        std::vector<BYTE> ink;
        for (std::size_t i = 0; i < raw.size(); i += 4) ink.push_back(BYTE(255 - raw[i + 1]));
        return ink;
    }
    int Draw(const char* text, RECT rect, UINT format) {
        return DrawTextA(dc_, text, -1, &rect, format);
    }

private:
    LONG width_, height_;
    HDC dc_;
    HBITMAP bitmap_, font_ = 0;
    HGDIOBJ oldBitmap_, oldFont_ = 0;
};

long InkPixels(const std::vector<BYTE>& ink) {
    return long(std::count_if(ink.begin(), ink.end(), [](BYTE v) { return v != 0; }));
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(support::RequireTool("fc-match"));
        host::ResetDesktop();
    }
};

TEST_F(TextTest, FaceNamesMatchLikeFontconfigAndArialIsMetricCompatible) {
    struct Case {
        const char* face;
        LONG weight;
        BYTE italic;
        const char* pattern;
    };
    const Case cases[] = {{"Arial", FW_NORMAL, 0, "Arial:weight=80:slant=0"},
                          {"Arial", FW_BOLD, 0, "Arial:weight=200:slant=0"},
                          {"Arial", FW_NORMAL, 1, "Arial:weight=80:slant=100"},
                          {"Times New Roman", FW_NORMAL, 0, "Times New Roman:weight=80:slant=0"},
                          {"Courier New", FW_BOLD, 1, "Courier New:weight=200:slant=100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::string file = host::gdi::MatchedFontFile(Font(c.face, -20, c.weight, c.italic));
        EXPECT_EQ(file, FcMatch(c.pattern));
    }
    EXPECT_NE(host::gdi::MatchedFontFile(Font("Arial", -20)).find("LiberationSans-Regular"),
              std::string::npos);
}

TEST_F(TextTest, HelloInArialTwentyPixelsHasFreeTypesExtentAndInk) {
    const LOGFONTA font = Font("Arial", -20);
    FreeTypeReference ref(FcMatch("Arial:weight=80:slant=0"), 20);
    TextCanvas canvas(120, 40, font);
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), "Hello", 5, &size));
    EXPECT_EQ(size.cx, ref.Width("Hello"));
    EXPECT_EQ(size.cy, ref.ascent + ref.descent);
    TEXTMETRICA metrics;
    ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &metrics));
    EXPECT_EQ(metrics.tmAscent, ref.ascent);
    EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 20);

    // Anti-aliased black on white: each pixel's ink is FreeType's coverage.
    EXPECT_EQ(canvas.Draw("Hello", {7, 5, 120, 40}, DT_SINGLELINE | DT_NOPREFIX), size.cy);
    EXPECT_GT(InkPixels(canvas.Ink()), 100);
    EXPECT_EQ(canvas.Ink(), ref.Render("Hello", 7, 5, 120, 40, false));
}

TEST_F(TextTest, HeightSignSelectsCellOrCharacterHeight) {
    LONG widths[2];
    for (LONG height : {30, -30}) {
        SCOPED_TRACE(height);
        TextCanvas canvas(10, 10, Font("Arial", height));
        TEXTMETRICA m;
        ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &m));
        if (height > 0) {
            EXPECT_EQ(m.tmHeight, 30);  // the cell
        } else {
            EXPECT_EQ(m.tmHeight - m.tmInternalLeading, 30);  // the character
        }
        EXPECT_GT(m.tmInternalLeading, 0);
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), "Hamburg", 7, &size));
        EXPECT_EQ(size.cy, m.tmHeight);
        widths[height > 0 ? 0 : 1] = size.cx;
    }
    EXPECT_LT(widths[0], widths[1]);
    // A width asks for that average character width: narrower text.
    LOGFONTA narrow = Font("Arial", -30);
    narrow.lfWidth = 6;
    TextCanvas canvas(10, 10, narrow);
    TEXTMETRICA m;
    ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &m));
    EXPECT_NEAR(m.tmAveCharWidth, 6, 1);
    SIZE size;
    GetTextExtentPoint32A(canvas.dc(), "Hamburg", 7, &size);
    EXPECT_LT(size.cx, widths[1] * 3 / 4);
}

TEST_F(TextTest, AlignmentFlagsPlaceTheLineLikeAnExplicitPosition) {
    const LOGFONTA font = Font("Arial", -16);
    TextCanvas probe(10, 10, font);
    SIZE size;
    GetTextExtentPoint32A(probe.dc(), "Kalimera", 8, &size);
    const RECT box{10, 4, 190, 56};
    struct Case {
        const char* what;
        UINT format;
        LONG x, y;
    };
    const Case cases[] = {
        {"centred", DT_SINGLELINE | DT_CENTER | DT_VCENTER, box.left + (180 - size.cx) / 2,
         box.top + (52 - size.cy) / 2},
        {"right bottom", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, box.right - size.cx, box.bottom - size.cy},
        {"vcenter needs single line", DT_VCENTER, box.left, box.top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextCanvas flagged(200, 60, font), placed(200, 60, font);
        flagged.Draw("Kalimera", box, c.format);
        placed.Draw("Kalimera", {c.x, c.y, 200, 60}, DT_SINGLELINE);
        EXPECT_GT(InkPixels(flagged.Ink()), 100);
        EXPECT_EQ(flagged.Ink(), placed.Ink());
    }
}

TEST_F(TextTest, CalcRectMeasuresLinesWordBreaksAndPrefixes) {
    TextCanvas canvas(10, 10, Font("Arial", -16));
    auto extent = [&](const char* text) {
        SIZE size;
        GetTextExtentPoint32A(canvas.dc(), text, int(std::strlen(text)), &size);
        return size;
    };
    const LONG line = extent("x").cy;
    auto measure = [&](const char* text, LONG width, UINT format) {
        RECT r{5, 7, 5 + width, 7};
        const int height = DrawTextA(canvas.dc(), text, -1, &r, format | DT_CALCRECT);
        EXPECT_EQ(r.bottom - r.top, height);
        EXPECT_EQ(r.left, 5);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    struct Case {
        const char* what;
        const char* text;
        LONG width;
        UINT format;
        SIZE want;
    };
    const Case cases[] = {
        {"single line", "Hello world", 0, DT_SINGLELINE, {extent("Hello world").cx, line}},
        {"line breaks", "ab\r\ncdef\nx", 0, 0, {extent("cdef").cx, 3 * line}},
        {"word break", "aa bb cc", extent("aa bb").cx, DT_WORDBREAK, {extent("aa bb").cx, 2 * line}},
        {"long word stays whole", "abcdefgh ij", 3, DT_WORDBREAK, {extent("abcdefgh").cx, 2 * line}},
        {"prefix removed", "&File", 0, DT_SINGLELINE, {extent("File").cx, line}},
        {"double ampersand", "a&&b", 0, DT_SINGLELINE, {extent("a&b").cx, line}},
        {"no prefix", "&File", 0, DT_SINGLELINE | DT_NOPREFIX, {extent("&File").cx, line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(measure(c.text, c.width, c.format), c.want);
    }
}

TEST_F(TextTest, WordBreakDrawsTheSameLinesAsSeparateCalls) {
    const LOGFONTA font = Font("Arial", -16);
    TextCanvas wrapped(120, 60, font), separate(120, 60, font);
    SIZE size;
    GetTextExtentPoint32A(wrapped.dc(), "aa bb", 5, &size);
    wrapped.Draw("aa bb cc", {0, 0, size.cx, 60}, DT_WORDBREAK | DT_NOCLIP);
    separate.Draw("aa bb", {0, 0, 120, 60}, DT_SINGLELINE);
    separate.Draw("cc", {0, size.cy, 120, 60}, DT_SINGLELINE);
    EXPECT_GT(InkPixels(wrapped.Ink()), 50);
    EXPECT_EQ(wrapped.Ink(), separate.Ink());
}

TEST_F(TextTest, DrawingStaysInsideTheRectangleUnlessNoClip) {
    const LOGFONTA font = Font("Arial", -20);
    for (bool noClip : {false, true}) {
        TextCanvas canvas(100, 40, font);
        canvas.Draw("WWWW", {0, 0, 20, 10}, DT_SINGLELINE | (noClip ? DT_NOCLIP : 0));
        const std::vector<BYTE> ink = canvas.Ink();
        bool outside = false;
        for (LONG y = 0; y < 40; ++y)
            for (LONG x = 0; x < 100; ++x)
                if ((x >= 20 || y >= 10) && ink[std::size_t(y * 100 + x)]) outside = true;
        EXPECT_EQ(outside, noClip);
    }
}

TEST_F(TextTest, OpaqueModeFillsTheCellWithTheBackgroundColour) {
    TextCanvas canvas(80, 30, Font("Arial", -14));
    SetBkMode(canvas.dc(), OPAQUE);
    SetBkColor(canvas.dc(), RGB(0, 0, 0));
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    SIZE size;
    GetTextExtentPoint32A(canvas.dc(), "Mi", 2, &size);
    canvas.Draw("Mi", {3, 2, 80, 30}, DT_SINGLELINE);
    const std::vector<BYTE> ink = canvas.Ink();
    for (LONG y = 0; y < 30; ++y)
        for (LONG x = 0; x < 80; ++x) {
            const bool cell = x >= 3 && x < 3 + size.cx && y >= 2 && y < 2 + size.cy;
            if (cell) {
                EXPECT_EQ(ink[std::size_t(y * 80 + x)], 255) << x << "," << y;
            }
        }
}

TEST_F(TextTest, MonochromeBitmapGetsFreeTypesMonochromeGlyphs) {
    // As the text renderer of the bitmap library draws: white on black in
    // palette-relative colours into a one-bit bitmap; rows of 33 pixels take
    // 6 bytes.
    const LOGFONTA font = Font("Arial", -13);
    FreeTypeReference ref(FcMatch("Arial:weight=80:slant=0"), 13);
    HDC dc = CreateCompatibleDC(0);
    HFONT handle = CreateFontIndirectA(&font);
    HGDIOBJ oldFont = SelectObject(dc, handle);
    const LONG width = 33, height = 17;
    std::vector<BYTE> zeros(6 * height, 0);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, zeros.data());
    BITMAP info;
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidthBytes, 6);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, PALETTERGB(0, 0, 0));
    SetTextColor(dc, PALETTERGB(255, 255, 255));
    RECT r{0, 0, width, height};
    DrawTextA(dc, "Ja!", -1, &r, DT_NOPREFIX | DT_VCENTER);
    SelectObject(dc, oldBitmap);
    std::vector<BYTE> bits(6 * height);
    ASSERT_EQ(GetBitmapBits(bitmap, LONG(bits.size()), bits.data()), LONG(bits.size()));
    const std::vector<BYTE> want = ref.Render("Ja!", 0, 0, width, height, true);
    EXPECT_GT(InkPixels(want), 20);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            const bool set = bits[std::size_t(y * 6 + x / 8)] & (0x80 >> (x % 8));
            EXPECT_EQ(set, want[std::size_t(y * width + x)] != 0) << x << "," << y;
        }
    SelectObject(dc, oldFont);
    DeleteObject(handle);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(TextTest, HostileSizesAndLongTextsFailWithoutHarm) {
    LOGFONTA font = Font("Arial", -100000);  // drawn at the largest size
    font.lfWidth = LONG(0x80000000u);
    TextCanvas canvas(64, 64, font);
    const std::string text(3000, 'W');
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), text.c_str(), int(text.size()), &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(canvas.Draw(text.c_str(), {0, 0, 64, 64}, DT_SINGLELINE), 0);  // too large an image
    EXPECT_EQ(InkPixels(canvas.Ink()), 0);
    EXPECT_EQ(DrawTextA(canvas.dc(), nullptr, -1, nullptr, 0), 0);
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc(), "x", -1, &size));
}

TEST_F(TextTest, BytesAreWindows1252) {
    TextCanvas canvas(10, 10, Font("Arial", -20));
    FreeTypeReference ref(FcMatch("Arial:weight=80:slant=0"), 20);
    const struct {
        const char* text;
        FT_ULong code;
    } cases[] = {{"\x80", 0x20AC}, {"\x93", 0x201C}, {"\xE9", 0xE9}, {"\x9F", 0x178}};
    for (const auto& c : cases) {
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), c.text, 1, &size));
        EXPECT_EQ(size.cx, ref.Advance(c.code)) << std::hex << c.code;
        EXPECT_GT(size.cx, 0);
    }
}

// A file name that reached the program in the reversible form is drawn with
// its own characters, from a face fontconfig finds for them when the chosen
// one lacks them, on the chosen face's baseline.
TEST_F(TextTest, NamesInTheReversibleFormAreDrawnAsTheirCharacters) {
    const LOGFONTA font = Font("Arial", -20);
    FreeTypeReference arial(FcMatch("Arial:weight=80:slant=0"), 20);
    FreeTypeReference cjk(FcMatch(":charset=5199"), 20);
    const std::string name = host::AnsiFromMachine("\u5199\u771F \u4E00.jpg");
    std::vector<LONG> advances;
    ASSERT_TRUE(host::gdi::MeasureText(font, name, advances));
    const std::vector<LONG> expected = {cjk.Advance(0x5199), 0, 0, 0, cjk.Advance(0x771F), 0, 0, 0,
                                        arial.Advance(' '), cjk.Advance(0x4E00), 0, 0, 0,
                                        arial.Advance('.'), arial.Advance('j'), arial.Advance('p'),
                                        arial.Advance('g')};
    EXPECT_EQ(advances, expected);

    TextCanvas canvas(120, 40, font);
    const std::string three = host::AnsiFromMachine("\u5199\u771F\u4E00");
    canvas.Draw(three.c_str(), {7, 5, 120, 40}, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(InkPixels(canvas.Ink()), 100);
    EXPECT_EQ(canvas.Ink(), cjk.Render(U"\u5199\u771F\u4E00", 7, 5 + arial.ascent - cjk.ascent, 120, 40, false));
}

TEST(LogFontBytes, TheRecordIsSixtyLittleEndianBytesWithATerminatedName) {
    LOGFONTA font = Font("Arial", -0x1234);
    font.lfWeight = FW_BOLD;
    font.lfItalic = 1;
    font.lfQuality = ANTIALIASED_QUALITY;
    BYTE bytes[60];
    WriteLogFontA(font, bytes);
    EXPECT_EQ(bytes[0], 0xCC);  // -0x1234
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[16], 0xBC);  // 700
    EXPECT_EQ(bytes[17], 0x02);
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[26], ANTIALIASED_QUALITY);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 28)), "Arial");
    LOGFONTA back;
    ASSERT_TRUE(ReadLogFontA(bytes, 60, back));
    EXPECT_EQ(back.lfHeight, -0x1234);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_STREQ(back.lfFaceName, "Arial");
    // A stored name that fills all 32 bytes is cut to 31 and terminated.
    std::memset(bytes + 28, 'x', 32);
    ASSERT_TRUE(ReadLogFontA(bytes, 60, back));
    EXPECT_EQ(std::string(back.lfFaceName), std::string(31, 'x'));
    EXPECT_FALSE(ReadLogFontA(bytes, 59, back));
}

class TextOnScreen : public gditest::DesktopTest {};

TEST_F(TextOnScreen, AWindowOnA565MonitorShowsWhatAMemoryBitmapHolds) {
    const LOGFONTA font = Font("Arial", -18);
    HWND window = Popup({-150, 10, -30, 50});  // on the 5-6-5 monitor
    gditest::PaintScreen(RGB(255, 255, 255));
    HDC dc = GetDC(window);
    HFONT handle = CreateFontIndirectA(&font);
    HGDIOBJ old = SelectObject(dc, handle);
    SetTextColor(dc, RGB(200, 30, 90));
    SetBkMode(dc, TRANSPARENT);
    RECT r{0, 0, 120, 40};
    DrawTextA(dc, "Ouzo", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(dc, old);
    ReleaseDC(window, dc);

    TextCanvas memory(120, 40, font);
    SetTextColor(memory.dc(), RGB(200, 30, 90));
    memory.Draw("Ouzo", r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    HDC copyDc = CreateCompatibleDC(0);
    HBITMAP copy = CreateBitmap(120, 40, 1, 32, nullptr);
    HGDIOBJ oldCopy = SelectObject(copyDc, copy);
    BitBlt(copyDc, 0, 0, 120, 40, memory.dc(), 0, 0, SRCCOPY);
    SelectObject(copyDc, oldCopy);
    std::vector<BYTE> raw(120 * 40 * 4);
    GetBitmapBits(copy, LONG(raw.size()), raw.data());
    long differing = 0, inked = 0;
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 120; ++x) {
            const BYTE* p = &raw[std::size_t((y * 120 + x) * 4)];
            const COLORREF want = gditest::Stored(host::PixelLayout::Rgb565, RGB(p[2], p[1], p[0]));
            if (host::ReadScreenPixel(-150 + x, 10 + y) != want) ++differing;
            if (want != gditest::Stored(host::PixelLayout::Rgb565, RGB(255, 255, 255))) ++inked;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 50);
    DeleteObject(copy);
    DeleteDC(copyDc);
    DeleteObject(handle);
}

}  // namespace

// Text lines and text targets: underline and strike-out each add one solid
// band across the text's extent (the underline below the baseline, the
// strike-out through the letters above it), and a printer page gets the same
// text as a memory bitmap.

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
    ASSERT_TRUE(support::RequireTool("fc-match"));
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
    ASSERT_TRUE(support::RequireTool("fc-match"));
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
