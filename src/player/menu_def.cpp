#include "player/menu_def.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "codec/jpg_glue_decode.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_filter.h"
#include "picture/bitmap_mask.h"
#include "picture/bitmap_text.h"
#include "picture/bitmap_tone.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "platform/util.h"
#include "player/compose.h"
#include "player/canvas_paint.h"
#include "player/record_fields.h"
#include "player/show_read.h"
#include "player/show_set.h"

namespace {

constexpr BYTE kVariablePitch = 2;
std::int32_t Span(LONG low, LONG high) { return Clamp32(std::int64_t(high) - low); }
constexpr std::int32_t kMaxShadowBlur = 8;

// The grey of a page whose background picture cannot be read.
constexpr BYTE kPlainGrey = 128;

void DecodeItem(const Fields& f, MenuItem& item) {
    item.thumbRect = RECT{f.I32(0), f.I32(4), f.I32(8), f.I32(12)};
    f.Text(16, 32, item.fontFace);
    // 48: 96 bytes the player does not read.
    f.Text(144, 17, item.labelFormat);
    item.maxFontHeight = f.I8(161);
    item.boxAlpha = f.U8(162);
    item.textBox = MenuTextBox{f.I16(163), f.I16(165), f.I16(167), f.I16(169), f.I16(171), f.I16(173)};
    item.flags = f.U16(175);
    item.textColour = f.I32(177);
    item.outlineColour = f.I32(181);
    item.boxColour = f.I32(185);
}

void DecodeHeader(const Fields& f, MenuDefinition& menu) {
    f.Text(0, 260, menu.titleText);
    f.Text(260, 260, menu.backgroundName);
    // 520: 260 bytes the player does not read.
    menu.designWidth = f.I32(780);
    menu.designHeight = f.I32(784);
    DecodeItem(Fields(f.At(788)), menu.titleItem);
    for (std::size_t g = 0; g < 3; ++g) {
        for (std::size_t k = 0; k < 3; ++k) DecodeItem(Fields(f.At(977 + 567 * g + 189 * k)), menu.fixedItems[g][k]);
    }
    // 2678: the item array's run-time pointer.
    menu.itemsPerPage = f.I32(2682);
    menu.thumbShadow = f.I32(2686);
}

// The definition and its items from the stream, or null. Counts and sizes
// that cannot be laid out are refused before the items are allocated.
MenuDefinition* ReadMenu(FileStream* stream) {
    std::uint8_t version = 1;
    if (!ReadExactly(stream, &version, 1) || version != 0) return nullptr;
    std::uint8_t bytes[MenuDefBytes];
    if (!ReadExactly(stream, bytes, MenuDefBytes)) return nullptr;
    auto* menu = new (std::nothrow) MenuDefinition();
    if (!menu) return nullptr;
    DecodeHeader(Fields(bytes), *menu);
    const std::int64_t count = menu->itemsPerPage;
    if (count <= 0 || count * MenuItemBytes > BytesLeft(stream) || menu->designWidth <= 0 || menu->designHeight <= 0 ||
        !(menu->items = new (std::nothrow) MenuItem[std::size_t(count)])) {
        delete menu;
        return nullptr;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint8_t record[MenuItemBytes];
        if (!ReadExactly(stream, record, MenuItemBytes)) {
            MenuFree(menu);
            return nullptr;
        }
        DecodeItem(Fields(record), menu->items[i]);
    }
    return menu;
}

std::int32_t Scaled(std::int32_t v, double s) {
    const double r = std::trunc(double(v) * s + 0.5);
    return Clamp32(std::int64_t(std::fmax(std::fmin(r, double(INT32_MAX)), double(INT32_MIN))));
}

bool RectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Left and top inclusive, right and bottom exclusive.
bool Inside(std::int32_t x, std::int32_t y, LONG left, LONG top, LONG right, LONG bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}
bool InThumb(const MenuItem& item, std::int32_t x, std::int32_t y) {
    const RECT& r = item.thumbRect;
    return Inside(x, y, r.left, r.top, r.right, r.bottom);
}
RECT TextRect(const MenuItem& item) {
    const MenuTextBox& b = item.textBox;
    return RECT{b.left, b.top, b.right, b.bottom};
}
bool InText(const MenuItem& item, std::int32_t x, std::int32_t y) {
    const RECT r = TextRect(item);
    return Inside(x, y, r.left, r.top, r.right, r.bottom);
}

// The start of a text of `size` aligned (0 start, 1 centre, 2 end) between
// `low` and `high` around `centre`.
std::int32_t AlignStart(std::int32_t align, std::int32_t size, std::int32_t low, std::int32_t centre, std::int32_t high) {
    const std::int32_t full = Clamp32((std::int64_t(size) + 3) / 4);
    const std::int32_t half = Clamp32((std::int64_t(size) + 3) / 8);
    if (align == 1) {
        if (std::int64_t(centre) + half > high) return Clamp32(std::int64_t(high) - full);
        if (std::int64_t(centre) - half > low) return centre - half;
        return low;
    }
    if (align == 2) return Clamp32(std::int64_t(high) - full);
    return low;
}

LOGFONTA ItemFont(const MenuItem& item, std::int32_t height) {
    LOGFONTA font;
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::memcpy(font.lfFaceName, item.fontFace, std::min<std::size_t>(std::strlen(item.fontFace), 31));
    font.lfHeight = height;
    font.lfWidth = 0;
    font.lfWeight = (item.flags & MenuBold) ? 700 : 400;
    font.lfItalic = (item.flags & MenuItalic) ? 1 : 0;
    font.lfUnderline = 0;
    font.lfStrikeOut = 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfClipPrecision = 16;
    font.lfQuality = 2;
    font.lfPitchAndFamily = kVariablePitch;
    return font;
}

// The sum of the blue, green and red differences of horizontally adjacent
// pixels, over every row but the first, is below 5000.
bool IsFlat(const Bitmap& picture) {
    std::int64_t sum = 0;
    for (std::int32_t y = 1; y < picture.height; ++y) {
        const BYTE* row = picture.rows[y];
        for (std::int32_t x = 0; x + 1 < picture.width; ++x) {
            for (std::int32_t c = 0; c < 3; ++c) sum += std::abs(int(row[3 * x + c]) - int(row[3 * x + 3 + c]));
        }
        if (sum >= 5000) return false;
    }
    return true;
}

// The first slide of the show that is not flat, composed at the size
// MenuThumbnailSize gives the rectangle on the page; the last one when all
// are flat. Null when composing fails.
Bitmap* ComposeThumbnail(ShowHeader* show, const RECT& rect, const Bitmap& page) {
    const SIZE size = MenuThumbnailSize(rect, page.width, page.height);
    for (std::int32_t j = 0;; ++j) {
        Bitmap* slide = ShowComposeSlide(show, j, size.cx, size.cy, -1);
        if (!slide || j + 1 >= show->slideCount || !IsFlat(*slide)) return slide;
        BitDestroy(slide);
    }
}

// The thumbnail fitted into its rectangle, as large as it was composed,
// centred on the rectangle.
void DrawThumbnail(Bitmap* page, const MenuDefinition& menu, const MenuItem& item, const Bitmap& thumb) {
    const RECT& r = item.thumbRect;
    const SIZE box = MenuThumbnailSize(r, page->width, page->height);
    const std::int32_t fw = UtilFitSize(thumb.width, thumb.height, box.cx, box.cy, 0);
    const std::int32_t fh = UtilFitSize(thumb.width, thumb.height, box.cx, box.cy, 1);
    const std::int32_t x = Clamp32((std::int64_t(r.left) + r.right - fw) / 2);
    const std::int32_t y = Clamp32((std::int64_t(r.top) + r.bottom - fh) / 2);
    if (menu.thumbShadow)
        FillColour(page, RECT{x, y, Clamp32(std::int64_t(x) + fw + 4), Clamp32(std::int64_t(y) + fh + 4)}, RGB(0, 0, 0),
                   128, 2);
    BitFillStyle inner;
    inner.bit = &thumb;
    inner.bitX = x;
    inner.bitY = y;
    BitFillRect(page, RECT{x, y, Clamp32(std::int64_t(x) + thumb.width), Clamp32(std::int64_t(y) + thumb.height)}, 0,
                inner, kUntouched);
}

// Show i's thumbnail and label through the item; nothing for a show that
// cannot be read or composed.
void DrawShowEntry(Bitmap* page, const MenuDefinition& menu, const MenuItem& item, ShowHeader* show0, std::int32_t i) {
    ShowHeader* show = i == 0 ? show0 : ShowReadFile(i);
    if (!show) return;
    if (Bitmap* thumb = ComposeThumbnail(show, item.thumbRect, *page)) {
        DrawThumbnail(page, menu, item, *thumb);
        BitDestroy(thumb);
        char label[600];
        MenuFormatLabel(item, i + 1, show->title, label, sizeof label);
        MenuDrawItemText(page, item, label);
    }
    if (show != show0) ShowFree(show);
}

void DrawFixedEntry(Bitmap* page, const MenuItem& item, std::int32_t number, const char* text) {
    char label[64];
    MenuFormatLabel(item, number, text, label, sizeof label);
    MenuDrawItemText(page, item, label);
}

// A plain grey page, for a menu whose background picture cannot be read: the
// items stay to be seen, whatever colour their labels have.
Bitmap* PlainBackground(std::int32_t width, std::int32_t height) {
    Bitmap* page = BitCreate("menu", width, height, 24);
    if (page) std::memset(page->rows[0], kPlainGrey, std::size_t(page->stride) * std::size_t(height));
    return page;
}

// The menu's background at width x height with show 0's menu brightness; a
// plain page when the picture cannot be read; null when memory runs out.
Bitmap* PageBackground(const MenuDefinition& menu, const ShowHeader& show0, std::int32_t width, std::int32_t height) {
    FileStream* stream = CacheOpen(menu.backgroundName);
    if (!stream) return PlainBackground(width, height);
    Bitmap* page = JpgDecodeStream(stream, -1, -1);
    StreamClose(stream);
    if (!page) return PlainBackground(width, height);
    if (page && page->bits != 24) {
        Bitmap* deep = BitConvert(page, 24);
        BitDestroy(page);
        page = deep;
    }
    if (!page) return nullptr;
    if (show0.menuBrightness > 0) BitLevels(page, 0, 0, show0.menuBrightness, 0);
    if (show0.menuBrightness < 0) BitLevels(page, 0, 0, 0, show0.menuBrightness);
    if (page->width != width || page->height != height) {
        Bitmap* sized = BitScale(page, width, height);
        BitDestroy(page);
        page = sized;
    }
    return page;
}

}  // namespace

MenuDefinition* MenuRead(std::int32_t width, std::int32_t height) {
    const std::string name = std::string(ProgramFolder()) + "menudef";
    FileStream* stream = CacheOpen(name.c_str());
    if (!stream) return nullptr;
    MenuDefinition* menu = ReadMenu(stream);
    StreamClose(stream);
    if (!menu) return nullptr;
    const double sx = double(width) / menu->designWidth, sy = double(height) / menu->designHeight;
    for (std::int32_t i = 0; i < menu->itemsPerPage; ++i) MenuScaleItem(menu->items[i], sx, sy);
    MenuScaleItem(menu->titleItem, sx, sy);
    for (std::int32_t g = 0; g < 3; ++g) {
        for (std::int32_t k = 0; k <= g; ++k) MenuScaleItem(menu->fixedItems[g][k], sx, sy);
    }
    return menu;
}

void MenuFree(MenuDefinition* menu) {
    if (!menu) return;
    delete[] menu->items;
    delete menu;
}

void MenuScaleItem(MenuItem& item, double sx, double sy) {
    RECT& r = item.thumbRect;
    if (!RectEmpty(r)) r = RECT{Scaled(r.left, sx), Scaled(r.top, sy), Scaled(r.right, sx), Scaled(r.bottom, sy)};
    MenuTextBox& b = item.textBox;
    b = MenuTextBox{Scaled(b.left, sx), Scaled(b.centreX, sx), Scaled(b.right, sx),
                    Scaled(b.top, sy),  Scaled(b.centreY, sy), Scaled(b.bottom, sy)};
    item.maxFontHeight = Scaled(item.maxFontHeight, sy);
}

bool MenuFitText(const LOGFONTA& font, std::string& text, std::int32_t room, SIZE& extent) {
    bool shortened = false;
    while (true) {
        if (text.empty() || room <= 0 || !MeasureText(font, text.c_str(), extent)) return false;
        if ((std::int64_t(extent.cx) + 3) / 4 <= room) return true;
        text.pop_back();
        if (!shortened) {
            text += "...";
            shortened = true;
        } else if (text.size() > 2) {
            text[text.size() - 3] = '.';
        }
    }
}

void MenuFormatLabel(const MenuItem& item, std::int32_t number, const char* text, char* out, std::size_t size) {
    static constexpr const char* kFormats[][2] = {
        {"%n. %t", "%d. %s"}, {"%n) %t", "%d) %s"}, {"%n: %t", "%d: %s"}, {"%n %t", "%d %s"}};
    for (const auto& f : kFormats) {
        if (std::strcmp(item.labelFormat, f[0]) == 0) {
            std::snprintf(out, size, f[1], int(number), text);
            return;
        }
    }
    std::snprintf(out, size, "%d", int(number));
}

SIZE MenuThumbnailSize(const RECT& rect, std::int32_t pageWidth, std::int32_t pageHeight) {
    const std::int32_t w = Span(rect.left, rect.right), h = Span(rect.top, rect.bottom);
    if (w <= pageWidth && h <= pageHeight) return SIZE{w, h};
    // In 64 bits: the fixed point of UtilFitSize loses a rectangle this large.
    if (std::int64_t(w) * pageHeight > std::int64_t(h) * pageWidth)
        return SIZE{pageWidth, Clamp32(std::max<std::int64_t>(1, std::int64_t(h) * pageWidth / w))};
    return SIZE{Clamp32(std::max<std::int64_t>(1, std::int64_t(w) * pageHeight / h)), pageHeight};
}

MenuLabelLayout MenuLayLabel(const MenuItem& item, std::int32_t pictureWidth, std::int32_t pictureHeight) {
    const MenuTextBox& b = item.textBox;
    // A box taller than the picture shows no more of its label than one
    // as tall as the picture, so its shadow and font are sized as for that.
    const std::int64_t boxHeight = std::min<std::int64_t>(std::int64_t(b.bottom) - b.top, pictureHeight);
    MenuLabelLayout layout;
    std::int64_t right = b.right;
    layout.bottom = b.bottom;
    if (item.flags & MenuShadow) {
        layout.shadow = Clamp32(std::max<std::int64_t>(1, boxHeight / 20));
        right -= 2 * std::int64_t(layout.shadow);
        layout.bottom = Clamp32(std::int64_t(b.bottom) - 2 * std::int64_t(layout.shadow));
    }
    // The blur softens by at most kMaxShadowBlur: each 4 more cost a pass
    // over the whole shadow, and past that a label's shadow looks the same.
    layout.blur = std::min(layout.shadow, kMaxShadowBlur);
    layout.right = Clamp32(right);
    std::int64_t h = boxHeight;
    if (item.flags & MenuOutline) h -= 2;
    if (item.flags & MenuShadow) h -= 2 * (boxHeight / 10);
    // A line of label text is at most a quarter of the picture high.
    layout.fontHeight = Clamp32(std::min<std::int64_t>({h, item.maxFontHeight, pictureHeight / 4}));
    // Nor is a label wider than the picture.
    layout.room = Clamp32(std::min<std::int64_t>(right - b.left, pictureWidth));
    return layout;
}

void MenuDrawItemText(Bitmap* picture, const MenuItem& item, const char* text) {
    if (!text || !text[0]) return;
    const MenuTextBox& b = item.textBox;
    const MenuLabelLayout layout = MenuLayLabel(item, picture->width, picture->height);
    const std::int32_t s = layout.shadow;
    if (layout.fontHeight <= 0) return;
    const LOGFONTA font = ItemFont(item, layout.fontHeight);

    std::string fitted = text;
    SIZE extent{};
    if (!MenuFitText(font, fitted, layout.room, extent)) return;
    const std::int32_t x = AlignStart(MenuAlignX(item.flags), extent.cx, b.left, b.centreX, layout.right);
    const std::int32_t y = AlignStart(MenuAlignY(item.flags), extent.cy, b.top, b.centreY, layout.bottom);
    const std::int64_t w4 = (std::int64_t(extent.cx) + 3) / 4, h4 = (std::int64_t(extent.cy) + 3) / 4;
    if (item.flags & MenuBox) {
        FillColour(picture,
                   RECT{Clamp32(std::int64_t(x) - 2), y, Clamp32(x + w4 + 2 + 2 * std::int64_t(s)),
                        Clamp32(y + h4 + 2 * std::int64_t(s))},
                   COLORREF(item.boxColour), item.boxAlpha);
    }

    Bitmap* mask = BitRenderText(const_cast<LOGFONTA*>(&font), fitted.c_str(), TRUE, DT_CENTER);
    if (!mask) return;
    Bitmap* outline = (item.flags & MenuOutline) ? BitMaskOutline(mask) : nullptr;
    const Bitmap* shape = outline ? outline : mask;
    if (item.flags & MenuShadow) {
        const char* name = outline ? "bitmap6" : "bitmap7";
        if (Bitmap* shadow = BitMaskCreate(name, shape->width + 2 * s, shape->height + 2 * s)) {
            BitMaskCombine(shadow, shape, s, s, BitMaskOp::Max);
            if (Bitmap* blurred = BitBlur(shadow, layout.blur)) {
                BitMaskPaint(picture, blurred, x, y, RGB(0, 0, 0), 128);
                BitDestroy(blurred);
            }
            BitDestroy(shadow);
        }
    }
    if (outline) BitMaskPaint(picture, outline, x, y, COLORREF(item.outlineColour), 255);
    const std::int32_t at = outline ? 1 : 0;
    BitMaskPaint(picture, mask, x + at, y + at, COLORREF(item.textColour), 255);
    BitDestroy(outline);
    BitDestroy(mask);
}

Bitmap* MenuBuildPage(ShowHeader* show, std::int32_t page, std::int32_t width, std::int32_t height) {
    if (!show) return nullptr;
    MenuDefinition* menu = MenuRead(width, height);
    if (!menu) return nullptr;
    Bitmap* picture = PageBackground(*menu, *show, width, height);
    if (!picture) {
        MenuFree(menu);
        return nullptr;
    }
    if (ShowCount >= 2) {
        DrawFixedEntry(picture, menu->fixedItems[1][1], ShowCount + 2, "Play All");
        DrawFixedEntry(picture, menu->fixedItems[1][0], ShowCount + 1, "Loop All");
    } else {
        DrawFixedEntry(picture, menu->fixedItems[0][0], 2, "Loop");
    }
    const std::int64_t first = std::int64_t(page) * menu->itemsPerPage;
    for (std::int32_t k = 0; k < menu->itemsPerPage && first + k < ShowCount; ++k) {
        if (first + k >= 0) DrawShowEntry(picture, *menu, menu->items[k], show, std::int32_t(first + k));
    }
    MenuDrawItemText(picture, menu->titleItem, menu->titleText);
    MenuFree(menu);
    return picture;
}

std::int32_t MenuHitTest(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y, RECT* out) {
    RECT unused;
    RECT& rect = out ? *out : unused;
    rect = RECT{};
    MenuDefinition* menu = MenuRead(width, height);
    if (!menu) return -1;
    std::int32_t result = -1;
    bool found = false;
    for (std::int32_t i = 0; i < menu->itemsPerPage && !found; ++i) {
        const MenuItem& item = menu->items[i];
        if (!InThumb(item, x, y) && !InText(item, x, y)) continue;
        found = true;
        rect = RectEmpty(item.thumbRect) ? TextRect(item) : item.thumbRect;
        const std::int64_t show = i + std::int64_t(menu->itemsPerPage) * MenuPage;
        result = show < ShowCount ? std::int32_t(show) : -1;
    }
    // The fixed entries as the page draws them: "Play All" and "Loop All"
    // with two shows or more, else "Loop" alone.
    struct Fixed {
        const MenuItem* item;
        std::int32_t result;
    };
    const Fixed many[] = {{&menu->fixedItems[1][1], ShowCount + 1}, {&menu->fixedItems[1][0], ShowCount}};
    const Fixed single[] = {{&menu->fixedItems[0][0], ShowCount}};
    const Fixed* begin = ShowCount >= 2 ? many : single;
    const Fixed* end = ShowCount >= 2 ? many + 2 : single + 1;
    for (const Fixed* f = begin; f != end && !found; ++f) {
        if (!InText(*f->item, x, y)) continue;
        found = true;
        rect = TextRect(*f->item);
        result = f->result;
    }
    MenuFree(menu);
    return result;
}
