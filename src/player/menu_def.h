// The show menu: the definition file "menudef" (the layout of one menu page,
// made for a design size and scaled to the page's size), the page picture
// and the hit test that turns a click on the page into a show number.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

#include "host/gdi/gdi.h"

struct Bitmap;
struct ShowHeader;

// Record sizes in the file: a version byte 0, the header, then
// itemsPerPage items.
inline constexpr std::int32_t MenuDefBytes = 2690;
inline constexpr std::int32_t MenuItemBytes = 189;

// Flag bits of MenuItem::flags.
inline constexpr std::uint16_t MenuBold = 1 << 0;
inline constexpr std::uint16_t MenuItalic = 1 << 1;
inline constexpr std::uint16_t MenuShadow = 1 << 2;
inline constexpr std::uint16_t MenuOutline = 1 << 3;
inline constexpr std::uint16_t MenuBox = 1 << 4;
// Horizontal alignment in bits 5-6, vertical in bits 7-8: 0 left or top,
// 1 centre, 2 right or bottom.
inline std::int32_t MenuAlignX(std::uint16_t flags) { return (flags >> 5) & 3; }
inline std::int32_t MenuAlignY(std::uint16_t flags) { return (flags >> 7) & 3; }

// Where a label goes: its area's edges and centre. The file's 16-bit values
// are kept in 32 bits, so scaling far above the design size cannot wrap.
struct MenuTextBox {
    std::int32_t left = 0, centreX = 0, right = 0;
    std::int32_t top = 0, centreY = 0, bottom = 0;
};

// One entry of the page: a thumbnail rectangle (empty when left >= right or
// top >= bottom) and a label. Texts are kept one byte longer than their
// field, so they always end in a NUL.
struct MenuItem {
    RECT thumbRect;
    char fontFace[32 + 1] = {};
    char labelFormat[17 + 1] = {};  // "%n. %t", "%n) %t", "%n: %t", "%n %t"; else the number alone
    std::int32_t maxFontHeight = 0;  // pixels; the file's 8 bits, kept in 32
    std::uint8_t boxAlpha = 0;
    MenuTextBox textBox;
    std::uint16_t flags = 0;
    std::int32_t textColour = 0;
    std::int32_t outlineColour = 0;
    std::int32_t boxColour = 0;
};

// Fixed entries: group g holds g + 1 items; group 0 item 0 is "Loop" (a
// single show), group 1 item 0 "Loop All", group 1 item 1 "Play All".
struct MenuDefinition {
    char titleText[260 + 1] = {};
    char backgroundName[260 + 1] = {};  // JPEG
    std::int32_t designWidth = 0;
    std::int32_t designHeight = 0;
    MenuItem titleItem;
    MenuItem fixedItems[3][3];
    MenuItem* items = nullptr;  // itemsPerPage items
    std::int32_t itemsPerPage = 0;
    std::int32_t thumbShadow = 0;
};

// "<program folder>menudef" scaled from its design size to width x height.
// Null when the file is missing or short, its version byte is not 0,
// itemsPerPage is not positive or its items do not fit in the rest of the
// file, a design size is not positive, or memory runs out; nothing stays
// allocated then.
MenuDefinition* MenuRead(std::int32_t width, std::int32_t height);
// Frees the item array and the definition; null does nothing.
void MenuFree(MenuDefinition* menu);

// Scales one item by sx across and sy down, each value rounded as
// trunc(v * s + 0.5): the thumbnail rectangle only when it is not empty,
// the text box, and maxFontHeight by sy.
void MenuScaleItem(MenuItem& item, double sx, double sy);

// What a label asks of the painter on a picture of the given size: the
// shadow's size s (0 without the shadow flag) and its blur radius (s, at
// most 8), the
// font height, the area's right and bottom edges (moved in by 2s with a
// shadow) and the room across for the text. A text box taller or wider
// than the picture is sized as one of the picture's height or width, so
// no file asks for more than the picture can show.
struct MenuLabelLayout {
    std::int32_t shadow = 0, blur = 0;
    std::int32_t fontHeight = 0;
    std::int32_t right = 0, bottom = 0;
    std::int32_t room = 0;
};
MenuLabelLayout MenuLayLabel(const MenuItem& item, std::int32_t pictureWidth, std::int32_t pictureHeight);

// The size a thumbnail is composed at for its rectangle on a page: the
// rectangle's, or, for one larger than the page, that size fitted into
// the page.
SIZE MenuThumbnailSize(const RECT& rect, std::int32_t pageWidth, std::int32_t pageHeight);

// Draws the label text through the item: its box, shadow, outline and the
// text shrunk to end in "..." until it fits the area. Nothing for an empty
// text or an area without width.
void MenuDrawItemText(Bitmap* picture, const MenuItem& item, const char* text);

// Shortens `text` until its width in `font` at four times its height,
// divided by four, fits `room`: each step removes the last character, the
// first one appends "..." and later ones keep the text ending in "...".
// `extent` receives the last measure (four times the size). False, with
// nothing to draw, when the text runs out, `room` is not positive or the
// text cannot be measured.
bool MenuFitText(const LOGFONTA& font, std::string& text, std::int32_t room, SIZE& extent);

// The label of an entry numbered `number` with `text` in the item's format.
void MenuFormatLabel(const MenuItem& item, std::int32_t number, const char* text, char* out, std::size_t size);

// A new 24-bit picture of menu page `page` at width x height: the
// background, the fixed entries, a thumbnail and label for each show of the
// page, and the title. `show` is show 0. A background picture that cannot be
// read gives a plain grey page under the items. Null when the definition
// cannot be read.
Bitmap* MenuBuildPage(ShowHeader* show, std::int32_t page, std::int32_t width, std::int32_t height);

// The entry under (x, y) of MenuPage drawn at width x height: a show index,
// ShowCount for "Loop All" (or "Loop"), ShowCount + 1 for "Play All", or -1.
// `out` (when given) is cleared, then receives the entry's rectangle.
std::int32_t MenuHitTest(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y, RECT* out);
