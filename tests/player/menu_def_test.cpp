// The menu definition read back field by field, its refusals, the scaling
// to the drawn size, the hit test over every entry's edges, the label fit
// and the page picture with its thumbnails.
#include <climits>
#include <cmath>
#include <cstring>

#include "compose_testing.h"
#include "menu_builder.h"
#include "player/canvas_paint.h"
#include "player/menu_def.h"
#include "player_fixture.h"

namespace {

using namespace compose_testing;
namespace mb = menubuilder;

struct MenuDeleter {
    void operator()(MenuDefinition* menu) const { MenuFree(menu); }
};
using MenuPtr = std::unique_ptr<MenuDefinition, MenuDeleter>;

// Item k of a 2-column grid at the 800 x 600 design size: a thumbnail and,
// 5 pixels below it, its label area; 50 pixels between the columns.
mb::Item GridItem(int k) {
    const std::int16_t x = std::int16_t(50 + 250 * (k % 2)), y = std::int16_t(40 + 150 * (k / 2));
    mb::Item item;
    item.thumbLeft = x;
    item.thumbTop = y;
    item.thumbRight = x + 200;
    item.thumbBottom = y + 100;
    item.textLeft = x;
    item.textCentreX = std::int16_t(x + 100);
    item.textRight = std::int16_t(x + 200);
    item.textTop = std::int16_t(y + 105);
    item.textCentreY = std::int16_t(y + 115);
    item.textBottom = std::int16_t(y + 125);
    item.flags = 1 << 5;  // centred
    return item;
}

// A label area only, for the fixed entries at the right of the page.
mb::Item TextItem(std::int16_t left, std::int16_t top) {
    mb::Item item;
    item.textLeft = left;
    item.textCentreX = std::int16_t(left + 50);
    item.textRight = std::int16_t(left + 100);
    item.textTop = top;
    item.textCentreY = std::int16_t(top + 15);
    item.textBottom = std::int16_t(top + 30);
    return item;
}

mb::Menu GridMenu(int items) {
    mb::Menu menu;
    menu.titleText = "Shows";
    menu.backgroundName = "back.jpg";
    for (int k = 0; k < items; ++k) menu.items.push_back(GridItem(k));
    menu.fixedItems[0][0] = TextItem(650, 400);  // "Loop"
    menu.fixedItems[0][1] = TextItem(650, 450);  // never drawn
    menu.fixedItems[1][0] = TextItem(650, 500);  // "Loop All"
    menu.fixedItems[1][1] = TextItem(650, 550);  // "Play All"
    menu.titleItem = TextItem(300, 5);
    return menu;
}

class MenuTest : public PlayerTest {
protected:
    void TearDown() override {
        ShowCount = 0;
        MenuPage = 0;
        PlayerTest::TearDown();
    }
    void SaveMenu(const mb::Menu& menu) const { mb::SaveMenu(dir.prefix(), menu); }
    void SaveMenuBytes(const std::vector<std::uint8_t>& bytes) const { support::WriteFileBytes(dir / "menudef", bytes); }
};

void ExpectItem(const MenuItem& got, const mb::Item& want, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(got.thumbRect, (RECT{want.thumbLeft, want.thumbTop, want.thumbRight, want.thumbBottom}));
    EXPECT_EQ(std::string(got.fontFace), want.fontFace.substr(0, 32));
    EXPECT_EQ(std::string(got.labelFormat), want.labelFormat.substr(0, 17));
    EXPECT_EQ(got.maxFontHeight, want.maxFontHeight);
    EXPECT_EQ(got.boxAlpha, want.boxAlpha);
    EXPECT_EQ(got.textBox.left, want.textLeft);
    EXPECT_EQ(got.textBox.centreX, want.textCentreX);
    EXPECT_EQ(got.textBox.right, want.textRight);
    EXPECT_EQ(got.textBox.top, want.textTop);
    EXPECT_EQ(got.textBox.centreY, want.textCentreY);
    EXPECT_EQ(got.textBox.bottom, want.textBottom);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.textColour, want.textColour);
    EXPECT_EQ(got.outlineColour, want.outlineColour);
    EXPECT_EQ(got.boxColour, want.boxColour);
}

// An item whose every field differs from the others' and from its
// neighbours', seeded by n. Negative coordinates only for items that are
// never scaled: rounding by +0.5 moves them even at scale 1.
mb::Item DistinctItem(int n, bool negative) {
    const int sign = negative ? -1 : 1;
    mb::Item item;
    item.thumbLeft = sign * (70000 + n);
    item.thumbTop = 10 + n;
    item.thumbRight = 80000 + n;
    item.thumbBottom = 300 + n;
    item.fontFace = n % 2 ? std::string(32, char('A' + n % 26)) : "Face" + std::to_string(n);
    item.labelFormat = n % 2 ? std::string(17, 'f') : "%n) %t";
    item.maxFontHeight = std::int8_t(sign * (100 + n % 20));
    item.boxAlpha = std::uint8_t(200 + n);
    item.textLeft = std::int16_t(sign * (30000 - n));
    item.textCentreX = std::int16_t(20 + n);
    item.textRight = std::int16_t(30000 + n);
    item.textTop = std::int16_t(sign * (5 + n));
    item.textCentreY = std::int16_t(40 + n);
    item.textBottom = std::int16_t(32000 - n);
    item.flags = std::uint16_t(0x8000 | (0x1ff ^ n));
    item.textColour = 0x123456 + n;
    item.outlineColour = -1 - n;
    item.boxColour = INT32_MIN + n;
    return item;
}

TEST_F(MenuTest, EveryFieldReadsBackAtTheDesignSize) {
    mb::Menu menu;
    menu.titleText = std::string(260, 'T');  // fills its field: no NUL in the file
    menu.backgroundName = "menu back.jpg";
    menu.designWidth = 1024;
    menu.designHeight = 768;
    menu.titleItem = DistinctItem(1, false);
    for (int g = 0; g < 3; ++g) {
        for (int k = 0; k < 3; ++k) menu.fixedItems[std::size_t(g)][std::size_t(k)] = DistinctItem(10 + 3 * g + k, k > g);
    }
    for (int i = 0; i < 5; ++i) menu.items.push_back(DistinctItem(40 + i, false));
    menu.thumbShadow = 7;
    std::vector<std::uint8_t> bytes = mb::WriteMenu(menu);
    // The unread areas and the run-time pointer carry junk.
    for (std::size_t i = 521; i < 781; ++i) bytes[i] = 0xa5;
    for (std::size_t i = 2679; i < 2683; ++i) bytes[i] = 0xee;
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t at = 48; at < 144; ++at) bytes[1 + mb::HeaderBytes + 189 * i + at] = 0x5a;
    }
    ASSERT_EQ(bytes.size(), 1 + 2690 + 5 * 189u);
    SaveMenuBytes(bytes);

    MenuPtr read(MenuRead(1024, 768));
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->titleText), menu.titleText);
    EXPECT_EQ(std::string(read->backgroundName), menu.backgroundName);
    EXPECT_EQ(read->designWidth, 1024);
    EXPECT_EQ(read->designHeight, 768);
    EXPECT_EQ(read->itemsPerPage, 5);
    EXPECT_EQ(read->thumbShadow, 7);
    ExpectItem(read->titleItem, menu.titleItem, "title");
    for (int g = 0; g < 3; ++g) {
        // Only the g + 1 items of a group are scaled; at scale 1 all read back.
        for (int k = 0; k < 3; ++k) {
            ExpectItem(read->fixedItems[g][k], menu.fixedItems[std::size_t(g)][std::size_t(k)],
                       "fixed " + std::to_string(g) + "," + std::to_string(k));
        }
    }
    for (int i = 0; i < 5; ++i) ExpectItem(read->items[i], menu.items[std::size_t(i)], "item " + std::to_string(i));
}

TEST_F(MenuTest, BrokenDefinitionsAreRefused) {
    const std::vector<std::uint8_t> good = mb::WriteMenu(GridMenu(3));
    struct Case {
        const char* what;
        std::size_t keep;  // bytes kept of the file
        std::size_t at;    // a field stored at this offset, when not 0
        std::int32_t value;
    };
    const std::size_t all = good.size();
    const Case cases[] = {
        {"empty file", 0, 0, 0},
        {"version only", 1, 0, 0},
        {"header cut short", 1 + 1000, 0, 0},
        {"header without its last byte", 1 + 2689, 0, 0},
        {"no items", 1 + 2690, 0, 0},
        {"last item cut short", all - 1, 0, 0},
        {"zero items per page", all, mb::ItemsPerPageAt, 0},
        {"negative items per page", all, mb::ItemsPerPageAt, -1},
        {"most negative items per page", all, mb::ItemsPerPageAt, INT32_MIN},
        {"more items than the file holds", all, mb::ItemsPerPageAt, 4},
        {"a huge item count", all, mb::ItemsPerPageAt, INT32_MAX},
        {"zero design width", all, mb::DesignWidthAt, 0},
        {"negative design width", all, mb::DesignWidthAt, -800},
        {"zero design height", all, mb::DesignHeightAt, 0},
        {"negative design height", all, mb::DesignHeightAt, INT32_MIN},
    };
    ShowCount = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + std::ptrdiff_t(c.keep));
        if (c.at) showbuilder::Put32(bytes, c.at, c.value);
        SaveMenuBytes(bytes);
        EXPECT_EQ(MenuRead(800, 600), nullptr);
        RECT out{1, 2, 3, 4};
        EXPECT_EQ(MenuHitTest(800, 600, 660, 560, &out), -1);
        EXPECT_EQ(out, RECT{});
    }
    std::vector<std::uint8_t> version = good;
    version[0] = 1;
    SaveMenuBytes(version);
    EXPECT_EQ(MenuRead(800, 600), nullptr);
    std::filesystem::remove(dir / "menudef");
    EXPECT_EQ(MenuRead(800, 600), nullptr);
    // The good file itself is read.
    SaveMenuBytes(good);
    EXPECT_TRUE(MenuPtr(MenuRead(800, 600)));
}

std::int32_t Round(double v) { return std::int32_t(std::trunc(v + 0.5)); }

TEST_F(MenuTest, ItemsAreScaledFromTheDesignSizeWithRounding) {
    mb::Menu menu = GridMenu(2);
    menu.designWidth = 780;
    menu.designHeight = 584;
    menu.items[1].thumbLeft = menu.items[1].thumbRight = 333;  // empty: kept as it stands
    menu.items[0].maxFontHeight = 39;
    menu.fixedItems[2][2] = TextItem(13, 17);
    SaveMenu(menu);
    MenuPtr read(MenuRead(800, 600));
    ASSERT_TRUE(read);
    const double sx = 800.0 / 780, sy = 600.0 / 584;
    const mb::Item& a = menu.items[0];
    const MenuItem& got = read->items[0];
    EXPECT_EQ(got.thumbRect, (RECT{Round(a.thumbLeft * sx), Round(a.thumbTop * sy), Round(a.thumbRight * sx),
                                   Round(a.thumbBottom * sy)}));
    EXPECT_EQ(got.textBox.left, Round(a.textLeft * sx));
    EXPECT_EQ(got.textBox.centreX, Round(a.textCentreX * sx));
    EXPECT_EQ(got.textBox.right, Round(a.textRight * sx));
    EXPECT_EQ(got.textBox.top, Round(a.textTop * sy));
    EXPECT_EQ(got.textBox.centreY, Round(a.textCentreY * sy));
    EXPECT_EQ(got.textBox.bottom, Round(a.textBottom * sy));
    EXPECT_EQ(got.maxFontHeight, Round(39 * sy));
    EXPECT_EQ(read->items[1].thumbRect, (RECT{333, menu.items[1].thumbTop, 333, menu.items[1].thumbBottom}));
    EXPECT_EQ(read->titleItem.textBox.left, Round(300 * sx));
    EXPECT_EQ(read->fixedItems[2][2].textBox.left, Round(13 * sx));
    // A value such as 50 / 780 * 800 = 51.28 rounds down, 39 * 600 / 584 = 40.07 too,
    // and 140 * 600 / 584 = 143.84 up.
    EXPECT_EQ(Round(50 * sx), 51);
    EXPECT_EQ(Round(140 * sy), 144);
}

TEST_F(MenuTest, ScaledValuesKeep32BitsFarAboveTheDesignSize) {
    mb::Menu menu = GridMenu(1);
    menu.items[0].textRight = 30000;
    menu.items[0].textBottom = 30000;
    menu.items[0].maxFontHeight = 120;
    SaveMenu(menu);
    MenuPtr read(MenuRead(800 * 20, 600 * 20));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items[0].textBox.right, 600000);
    EXPECT_EQ(read->items[0].textBox.bottom, 600000);
    EXPECT_EQ(read->items[0].maxFontHeight, 2400);
    // A click far right in the widened label area still finds the item.
    ShowCount = 1;
    EXPECT_EQ(MenuHitTest(800 * 20, 600 * 20, 599999, 599999, nullptr), 0);
}

// The point lies in a rectangle given right and bottom exclusive: a probe
// at each corner inside and just outside each edge.
struct Probe {
    std::int32_t x, y;
    bool inside;
};
std::vector<Probe> EdgeProbes(const RECT& r) {
    const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    return {{r.left, r.top, true},       {r.right - 1, r.bottom - 1, true}, {r.left, r.bottom - 1, true},
            {r.right - 1, r.top, true},  {r.left - 1, cy, false},            {r.right, cy, false},
            {cx, r.top - 1, false},      {cx, r.bottom, false}};
}

TEST_F(MenuTest, HitTestFindsEveryEntryByItsEdgesOnEveryPage) {
    SaveMenu(GridMenu(4));
    MenuPtr menu(MenuRead(800, 600));
    ASSERT_TRUE(menu);
    const RECT loop{650, 400, 750, 430}, hidden{650, 450, 750, 480}, loopAll{650, 500, 750, 530},
        playAll{650, 550, 750, 580};
    for (std::int32_t shows : {0, 1, 2, 10}) {
        ShowCount = shows;
        const std::int32_t pages = std::max(ShowMenuPages(shows, 4), 1);
        for (std::int32_t page = 0; page < pages; ++page) {
            MenuPage = page;
            SCOPED_TRACE("shows " + std::to_string(shows) + " page " + std::to_string(page));
            for (std::int32_t i = 0; i < 4; ++i) {
                const MenuItem& item = menu->items[i];
                const std::int32_t show = page * 4 + i < shows ? page * 4 + i : -1;
                const RECT text{item.textBox.left, item.textBox.top, item.textBox.right, item.textBox.bottom};
                for (const RECT& r : {item.thumbRect, text}) {
                    for (const Probe& p : EdgeProbes(r)) {
                        RECT out;
                        EXPECT_EQ(MenuHitTest(800, 600, p.x, p.y, &out), p.inside ? show : -1)
                            << "item " << i << " at " << p.x << "," << p.y;
                        EXPECT_EQ(out, p.inside ? item.thumbRect : RECT{});
                    }
                }
            }
            struct Fixed {
                RECT box;
                std::int32_t result;
            };
            const std::vector<Fixed> fixed =
                shows >= 2 ? std::vector<Fixed>{{playAll, shows + 1}, {loopAll, shows}, {loop, -1}, {hidden, -1}}
                           : std::vector<Fixed>{{loop, shows}, {hidden, -1}, {loopAll, -1}, {playAll, -1}};
            for (const Fixed& f : fixed) {
                for (const Probe& p : EdgeProbes(f.box)) {
                    RECT out;
                    const std::int32_t want = p.inside ? f.result : -1;
                    EXPECT_EQ(MenuHitTest(800, 600, p.x, p.y, &out), want) << p.x << "," << p.y;
                    EXPECT_EQ(out, want >= 0 ? f.box : RECT{});
                }
            }
        }
    }
}

TEST_F(MenuTest, AnItemWithoutThumbnailAnswersWithItsLabelArea) {
    mb::Menu menu = GridMenu(1);
    menu.items[0].thumbRight = menu.items[0].thumbLeft;
    SaveMenu(menu);
    ShowCount = 1;
    RECT out;
    EXPECT_EQ(MenuHitTest(800, 600, 60, 150, &out), 0);
    EXPECT_EQ(out, (RECT{50, 145, 250, 165}));
    EXPECT_EQ(MenuHitTest(800, 600, 60, 50, &out), -1);
}

TEST_F(MenuTest, HitTestReadsTheDefinitionAtTheDrawnSize) {
    SaveMenu(GridMenu(1));
    ShowCount = 1;
    // At twice the design size the thumbnail spans 100..500 x 80..280.
    EXPECT_EQ(MenuHitTest(1600, 1200, 499, 279, nullptr), 0);
    EXPECT_EQ(MenuHitTest(1600, 1200, 500, 200, nullptr), -1);
    EXPECT_EQ(MenuHitTest(800, 600, 499, 279, nullptr), -1);
}

TEST_F(MenuTest, LabelsFollowTheirFormat) {
    struct Case {
        const char* format;
        const char* want;
    };
    const Case cases[] = {{"%n. %t", "12. Alps"}, {"%n) %t", "12) Alps"}, {"%n: %t", "12: Alps"},
                          {"%n %t", "12 Alps"},   {"%n.%t", "12"},       {"%n. %t ", "12"},
                          {"", "12"},             {"%t", "12"}};
    for (const Case& c : cases) {
        MenuItem item;
        std::strcpy(item.labelFormat, c.format);
        char out[64];
        MenuFormatLabel(item, 12, "Alps", out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.format;
    }
}

LOGFONTA ArialAt(std::int32_t height) {
    LOGFONTA font;
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = height;
    font.lfWidth = 0;
    font.lfWeight = 400;
    font.lfCharSet = DEFAULT_CHARSET;
    return font;
}

TEST_F(MenuTest, ALongLabelEndsInDotsAndFits) {
    const LOGFONTA font = ArialAt(20);
    const std::string original = "A rather long title of a show about the mountains";
    std::string text = original;
    SIZE extent{};
    ASSERT_TRUE(MenuFitText(font, text, 120, extent));
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), "...");
    EXPECT_LE((extent.cx + 3) / 4, 120);
    SIZE check{};
    ASSERT_TRUE(MeasureText(font, text.c_str(), check));
    EXPECT_EQ(check.cx, extent.cx);
    // One character more would not have fitted.
    const std::string longer = original.substr(0, text.size() - 2) + "...";
    ASSERT_TRUE(MeasureText(font, longer.c_str(), check));
    EXPECT_GT((check.cx + 3) / 4, 120);

    std::string fits = "Alps";
    ASSERT_TRUE(MenuFitText(font, fits, 500, extent));
    EXPECT_EQ(fits, "Alps");
}

TEST_F(MenuTest, ALabelWithNoRoomDrawsNothingAndEnds) {
    const LOGFONTA font = ArialAt(20);
    SIZE extent{};
    for (std::int32_t room : {0, -5, 1}) {
        std::string text = "Alps";
        EXPECT_FALSE(MenuFitText(font, text, room, extent)) << room;
    }
    std::string empty;
    EXPECT_FALSE(MenuFitText(font, empty, 100, extent));

    BitmapPtr page(BitCreate("page", 100, 60, 24));
    std::memset(page->rows[0], 0, 100 * 60 * 3);
    MenuItem item;
    std::strcpy(item.fontFace, "Arial");
    item.maxFontHeight = 40;
    item.textColour = 0xffffff;
    item.flags = MenuBox;
    item.boxAlpha = 255;
    item.boxColour = 0xffffff;
    item.textBox = MenuTextBox{50, 50, 50, 10, 20, 30};  // no width
    MenuDrawItemText(page.get(), item, "Alps");
    item.textBox = MenuTextBox{10, 30, 50, 10, 20, 30};
    MenuDrawItemText(page.get(), item, "");
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) ASSERT_EQ(PixelAt(page.get(), x, y), 0u) << x << "," << y;
    }
}

// Ink of a label drawn in white on black: its bounding box.
RECT InkBox(const Bitmap* page) {
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < page->height; ++y) {
        for (int x = 0; x < page->width; ++x) {
            if (PixelAt(page, x, y) == 0) continue;
            box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                       std::max<LONG>(box.bottom, y + 1)};
        }
    }
    return box;
}

TEST_F(MenuTest, LabelsAreAlignedInTheirArea) {
    struct Case {
        const char* what;
        std::uint16_t flags;
        bool left, right, top, bottom;  // ink touches (within 5 pixels) this side of the area
    };
    const Case cases[] = {
        {"left top", 0, true, false, true, false},
        {"right bottom", (2 << 5) | (2 << 7), false, true, false, true},
        {"box, centred", MenuBox | (1 << 5) | (1 << 7), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapPtr page(BitCreate("page", 300, 100, 24));
        std::memset(page->rows[0], 0, 300 * 100 * 3);
        MenuItem item;
        std::strcpy(item.fontFace, "Arial");
        item.maxFontHeight = 20;
        item.textColour = 0xffffff;
        item.flags = c.flags;
        item.boxAlpha = 255;
        item.boxColour = 0x404040;
        item.textBox = MenuTextBox{20, 150, 280, 10, 45, 80};
        MenuDrawItemText(page.get(), item, "Alps");
        const RECT ink = InkBox(page.get());
        ASSERT_LT(ink.left, ink.right);
        EXPECT_GE(ink.left, (c.flags & MenuBox) ? 18 : 20);
        EXPECT_LE(ink.right, 282);
        EXPECT_EQ(ink.left - 20 <= 5, c.left);
        EXPECT_EQ(280 - ink.right <= 5, c.right);
        EXPECT_EQ(ink.top - 10 <= 5, c.top);
        EXPECT_EQ(80 - ink.bottom <= 5, c.bottom);
        if (c.flags & MenuBox) {
            // Centred around (150, 45).
            EXPECT_NEAR((ink.left + ink.right) / 2, 150, 3);
            EXPECT_NEAR((ink.top + ink.bottom) / 2, 45, 4);
        }
    }
}

class MenuPageTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        SaveCells(dir.prefix() + "back.jpg", 400, 300);
        menu = GridMenu(4);
        menu.backgroundName = dir.prefix() + "back.jpg";
        SaveCells(dir.prefix() + "cells.jpg", 400, 300);
    }
    // Shows 0..count-1, each a single slide of a flat colour but for the
    // ones given slides of their own.
    void SaveShows(std::int32_t count) {
        for (std::int32_t n = 0; n < count; ++n) {
            showbuilder::Show show = PlainShow(1);
            show.title = "Show " + std::to_string(n);
            show.lastShowNumber = count - 1;
            show.slides[0].background.colour = std::int32_t(RGB(200, 10 + 20 * n, 30));
            Save(n, show);
        }
        ShowCount = count;
    }
    BitmapPtr Build(std::int32_t page) {
        ShowHeader* show0 = ShowReadFile(0);
        EXPECT_NE(show0, nullptr);
        BitmapPtr out(MenuBuildPage(show0, page, 800, 600));
        ShowFree(show0);
        return out;
    }
    mb::Menu menu;
    static COLORREF ThumbCentre(const Bitmap* page, int k) {
        const mb::Item item = GridItem(k);
        return PixelAt(page, (item.thumbLeft + item.thumbRight) / 2, (item.thumbTop + item.thumbBottom) / 2);
    }
};

TEST_F(MenuPageTest, TheLastPageHoldsTheRemainingShows) {
    SaveMenu(menu);
    SaveShows(10);
    BitmapPtr page = Build(2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 800);
    EXPECT_EQ(page->height, 600);
    EXPECT_EQ(page->bits, 24);
    EXPECT_LE(Distance(ThumbCentre(page.get(), 0), RGB(200, 170, 30)), 2);  // show 8
    EXPECT_LE(Distance(ThumbCentre(page.get(), 1), RGB(200, 190, 30)), 2);  // show 9
    // The third position shows the background.
    const mb::Item third = GridItem(2);
    EXPECT_LE(Distance(PixelAt(page.get(), third.thumbLeft + 100, third.thumbTop + 50),
                       CellColour((third.thumbLeft + 100) / 2 / kCell, (third.thumbTop + 50) / 2 / kCell)),
              8);
    MenuPage = 2;
    EXPECT_EQ(MenuHitTest(800, 600, third.thumbLeft + 100, third.thumbTop + 50, nullptr), -1);
    EXPECT_EQ(MenuHitTest(800, 600, GridItem(1).thumbLeft, GridItem(1).thumbTop, nullptr), 9);
}

TEST_F(MenuPageTest, AFlatFirstSlideIsPassedOverAndASingleFlatSlideTaken) {
    SaveMenu(menu);
    SaveShows(2);
    showbuilder::Show lively = PlainShow(2);
    lively.lastShowNumber = 1;
    lively.slides[0].background.colour = std::int32_t(RGB(0, 0, 255));
    lively.slides[1].background = {1, 0, 0, dir.prefix() + "cells.jpg", 3, 0, 0};
    Save(0, lively);
    BitmapPtr page = Build(0);
    ASSERT_TRUE(page);
    // Show 0's thumbnail holds the cells of its second slide, not blue.
    EXPECT_GT(Distance(ThumbCentre(page.get(), 0), RGB(0, 0, 255)), 60);
    // Show 1 has only a flat slide, which is taken.
    EXPECT_LE(Distance(ThumbCentre(page.get(), 1), RGB(200, 30, 30)), 2);
}

TEST_F(MenuPageTest, AMissingBackgroundOrShowIsHandled) {
    SaveMenu(menu);
    SaveShows(2);
    std::filesystem::remove(dir / "kalid1");
    BitmapPtr page = Build(0);
    ASSERT_TRUE(page);
    // The unreadable show leaves its place to the background.
    EXPECT_GT(Distance(ThumbCentre(page.get(), 1), RGB(200, 30, 30)), 20);
    // Without its background picture the page is plain grey under the items.
    menu.backgroundName = "none.jpg";
    SaveMenu(menu);
    page = Build(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(Distance(ThumbCentre(page.get(), 1), RGB(128, 128, 128)), 0);
    EXPECT_LE(Distance(ThumbCentre(page.get(), 0), RGB(200, 10, 30)), 2);
}
}  // namespace

namespace {

// Every label of the definition as read at 800 x 600: the page's items, the
// fixed entries and the title.
std::vector<const MenuItem*> Labels(const MenuDefinition& menu) {
    std::vector<const MenuItem*> labels{&menu.titleItem};
    for (std::int32_t g = 0; g < 3; ++g)
        for (std::int32_t k = 0; k <= g; ++k) labels.push_back(&menu.fixedItems[g][k]);
    for (std::int32_t i = 0; i < menu.itemsPerPage; ++i) labels.push_back(&menu.items[i]);
    return labels;
}

TEST_F(MenuPageTest, ADefinitionAsksThePainterForNoMoreThanThePageShows) {
    constexpr std::uint16_t kEffects = MenuShadow | MenuOutline | MenuBox | (1 << 5) | (1 << 7);
    struct Case {
        const char* what;
        std::int32_t designWidth, designHeight;
        bool giantBoxes;
    };
    const Case cases[] = {
        {"design size 1 x 1", 1, 1, false},
        {"design size 10 x 10", 10, 10, false},
        {"text boxes of +-32767 with font 127", 800, 600, true},
    };
    SaveShows(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mb::Menu hostile = menu;
        hostile.designWidth = c.designWidth;
        hostile.designHeight = c.designHeight;
        hostile.thumbShadow = 1;
        std::vector<mb::Item*> items{&hostile.titleItem, &hostile.fixedItems[0][0], &hostile.fixedItems[1][0],
                                     &hostile.fixedItems[1][1]};
        for (mb::Item& item : hostile.items) items.push_back(&item);
        for (mb::Item* item : items) {
            item->flags = kEffects;
            item->maxFontHeight = 127;
            if (c.giantBoxes) {
                item->textLeft = item->textTop = -32767;
                item->textRight = item->textBottom = 32767;
                item->textCentreX = item->textCentreY = 0;
            }
        }
        SaveMenu(hostile);
        MenuPtr read(MenuRead(800, 600));
        ASSERT_TRUE(read);
        for (const MenuItem* item : Labels(*read)) {
            const MenuLabelLayout layout = MenuLayLabel(*item, 800, 600);
            EXPECT_LE(layout.shadow, 600 / 20);
            EXPECT_LE(layout.blur, 8);
            EXPECT_LE(layout.fontHeight, 600 / 4);
            EXPECT_LE(layout.room, 800);
            const SIZE thumb = MenuThumbnailSize(item->thumbRect, 800, 600);
            EXPECT_LE(thumb.cx, 800);
            EXPECT_LE(thumb.cy, 600);
        }
        // Scaled far above the page, the labels and thumbnails are still drawn.
        BitmapPtr page = Build(0);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->width, 800);
    }
}

TEST_F(MenuPageTest, AThumbnailRectangleOfTheWholeIntegerRangeIsFittedToThePage) {
    const RECT whole{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    const SIZE size = MenuThumbnailSize(whole, 800, 600);
    EXPECT_EQ(size.cx, 600);
    EXPECT_EQ(size.cy, 600);
    const SIZE kept = MenuThumbnailSize(RECT{10, 20, 210, 120}, 800, 600);
    EXPECT_EQ(kept.cx, 200);
    EXPECT_EQ(kept.cy, 100);

    for (mb::Item& item : menu.items) {
        item.thumbLeft = item.thumbTop = INT32_MIN;
        item.thumbRight = item.thumbBottom = INT32_MAX;
    }
    menu.thumbShadow = 1;
    SaveMenu(menu);
    SaveShows(2);
    BitmapPtr page = Build(0);
    ASSERT_TRUE(page);
    // Centred on the rectangle's middle, the page's top-left corner, the
    // lower right quarter of the last thumbnail drawn (show 1's) shows there.
    EXPECT_LE(Distance(PixelAt(page.get(), 10, 10), RGB(200, 30, 30)), 2);
    EXPECT_LE(Distance(PixelAt(page.get(), 299, 224), RGB(200, 30, 30)), 2);
    EXPECT_GT(Distance(PixelAt(page.get(), 320, 240), RGB(200, 30, 30)), 20);
}

}  // namespace
