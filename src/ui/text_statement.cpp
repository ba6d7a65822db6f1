// The "text" statement: a text rendered as a coverage mask and painted into a
// picture, with an optional outline, shadow, backlight glow and emboss.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "host/gdi/gdi.h"
#include "picture/bitmap.h"
#include "picture/bitmap_fill.h"
#include "picture/bitmap_filter.h"
#include "picture/bitmap_text.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_statements.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"

namespace {

struct BitmapFree {
    void operator()(Bitmap* bmp) const { BitDestroy(bmp); }
};
using Owned = std::unique_ptr<Bitmap, BitmapFree>;

std::int32_t Or(std::int32_t value, std::int32_t fallback) { return ParamGiven(value) ? value : fallback; }
COLORREF Or(COLORREF value, COLORREF fallback) { return ParamGiven(value) ? value : fallback; }

LOGFONTA TextFont(const ScriptParams& p) {
    LOGFONTA font;
    font.lfHeight = -Or(p.textHeight, 20);
    font.lfWidth = Or(p.textWidth, 0);
    font.lfWeight = Or(p.bold, 0) != 0 ? 700 : 400;
    font.lfItalic = BYTE(Or(p.italic, 0) != 0);
    font.lfUnderline = BYTE(Or(p.underline, 0) != 0);
    font.lfStrikeOut = BYTE(Or(p.strike, 0) != 0);
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = 0;
    font.lfClipPrecision = 16;
    font.lfQuality = 2;
    font.lfPitchAndFamily = 2;
    std::strcpy(font.lfFaceName, "Arial");
    return font;
}

// The text to draw: $name follows string objects, and a result that still
// begins with '$' names an object attribute ($obj.attr) when there is one.
std::string TextOf(const char* text) {
    const char* resolved = ObjResolveName(text);
    if (resolved[0] == '$') {
        if (const auto* attr = static_cast<const char*>(ObjGet(resolved + 1, -1))) return attr;
    }
    return resolved;
}

// Paints the mask's coverage in one colour with its top-left pixel at (x, y),
// over a box of the given size (the mask tiles it).
void PaintMask(Bitmap* target, const Bitmap* mask, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height, COLORREF color, std::int32_t opacity, const Bitmap* tile = nullptr,
               std::int32_t tileX = 0, std::int32_t tileY = 0) {
    if (mask == nullptr) return;
    BitFillStyle inner;
    inner.color = color;
    inner.opacity = opacity;
    inner.bit = tile;
    inner.bitX = tileX;
    inner.bitY = tileY;
    inner.xpar = mask;
    inner.xparX = x;
    inner.xparY = y;
    BitFillStyle outer;
    outer.opacity = 0;
    BitFillRect(target, RECT{x, y, x + width, y + height}, 0, inner, outer);
}

void PaintMask(Bitmap* target, const Bitmap* mask, std::int32_t x, std::int32_t y, COLORREF color,
               std::int32_t opacity) {
    if (mask != nullptr) PaintMask(target, mask, x, y, mask->width, mask->height, color, opacity);
}

// Takes the shape, placed at (dx, dy) inside the mask, out of the mask.
void CutOut(Bitmap* mask, const Bitmap* shape, std::int32_t dx, std::int32_t dy) {
    if (mask == nullptr) return;
    for (std::int32_t y = 0; y < shape->height; ++y) {
        const std::int32_t my = y + dy;
        if (my < 0 || my >= mask->height) continue;
        for (std::int32_t x = 0; x < shape->width; ++x) {
            const std::int32_t mx = x + dx;
            if (mx < 0 || mx >= mask->width) continue;
            BYTE& m = mask->rows[my][mx];
            m = BYTE(std::max(0, m - shape->rows[y][x]));
        }
    }
}

int StatementText(ScriptParams& p, std::string&) {
    Bitmap* target = UiPicture(p.name);
    if (target == nullptr || p.text == nullptr) return 0;
    LOGFONTA font = TextFont(p);
    const std::string text = TextOf(p.text);
    const Owned mask(BitRenderText(&font, text.c_str(), Or(p.oversample, 1) > 1, 0));
    if (mask == nullptr) return 0;

    const std::int32_t width = Or(p.width, mask->width);
    const std::int32_t height = Or(p.height, mask->height);
    const std::int32_t left = ParamGiven(p.left)    ? p.left
                              : ParamGiven(p.right) ? p.right - width
                                                    : (target->width - width) / 2;
    const std::int32_t top = ParamGiven(p.top)      ? p.top
                             : ParamGiven(p.bottom) ? p.bottom - height
                                                    : (target->height - height) / 2;
    const COLORREF color = Or(p.innerColor, COLORREF(0));
    const std::int32_t opacity = Or(p.innerOpacity, 255);

    const std::int32_t outline = Or(p.outline, 0) >= 1 ? p.outline : 0;
    const Owned outlineMask(outline > 0 ? BitSpreadPadded(mask.get(), outline, -1, 0) : nullptr);
    const Bitmap* shape = outlineMask != nullptr ? outlineMask.get() : mask.get();

    if (ParamGiven(p.shadow)) {
        const std::int32_t r = std::max(1, mask->height / 8);
        const Owned shadow(BitBlurPadded(shape, r));
        const std::int32_t offset = mask->height / 8 - r - outline;
        PaintMask(target, shadow.get(), left + offset, top + offset, Or(p.shadowColor, COLORREF(0)), p.shadow);
    }
    if (ParamGiven(p.backlight)) {
        const std::int32_t r = std::max(1, shape->height / 10);
        const Owned grown(BitSpreadPadded(shape, r, -1, 0));
        const Owned glow(grown != nullptr ? BitBlurPadded(grown.get(), r) : nullptr);
        CutOut(glow.get(), shape, 2 * r, 2 * r);
        PaintMask(target, glow.get(), left - 2 * r - outline, top - 2 * r - outline, p.backlight, 255);
    }
    if (outlineMask != nullptr) {
        CutOut(outlineMask.get(), mask.get(), outline, outline);
        PaintMask(target, outlineMask.get(), left - outline, top - outline, Or(p.outerColor, COLORREF(0)),
                  Or(p.outerOpacity, opacity));
    }
    PaintMask(target, mask.get(), left, top, width, height, color, opacity, UiPicture(p.innerBit),
              Or(p.innerBitX, 0), Or(p.innerBitY, 0));
    if (Or(p.emboss, 0) > 0) {
        const std::int32_t gloss = Or(p.gloss, 60);
        const std::int32_t rim = gloss <= 50 ? 127 : (gloss - 50) * 128 / 100 + 127;
        BitEmboss(target, mask.get(), left, top, 0xFFFFFF, rim, 0, 96, Or(p.angle, 45), p.emboss, gloss);
    }
    return 0;
}

}  // namespace

void UiRegisterTextStatement() { ScriptSetStatement(KwText, StatementText); }
