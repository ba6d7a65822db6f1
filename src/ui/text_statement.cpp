// The "text" statement: a text rendered as a coverage mask and painted into a
// picture, with an optional outline, shadow, backlight glow and emboss.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/gdi/gdi.h"
#include "picture/bitmap.h"
#include "picture/bitmap_filter.h"
#include "picture/bitmap_mask.h"
#include "picture/bitmap_text.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_statements.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"

namespace {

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

int StatementText(ScriptParams& p, std::string&) {
    Bitmap* target = UiPicture(p.name);
    if (target == nullptr || p.text == nullptr) return 0;
    LOGFONTA font = TextFont(p);
    const std::string text = TextOf(p.text);
    const BitmapHandle mask(BitRenderText(&font, text.c_str(), Or(p.oversample, 1) > 1, 0));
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
    const BitmapHandle outlineMask(outline > 0 ? BitSpreadPadded(mask.get(), outline, -1, 0) : nullptr);
    const Bitmap* shape = outlineMask != nullptr ? outlineMask.get() : mask.get();

    if (ParamGiven(p.shadow)) {
        const std::int32_t r = std::max(1, mask->height / 8);
        const BitmapHandle shadow(BitBlurPadded(shape, r));
        const std::int32_t offset = mask->height / 8 - r - outline;
        BitMaskPaint(target, shadow.get(), left + offset, top + offset, Or(p.shadowColor, COLORREF(0)), p.shadow);
    }
    if (ParamGiven(p.backlight)) {
        const std::int32_t r = std::max(1, shape->height / 10);
        const BitmapHandle grown(BitSpreadPadded(shape, r, -1, 0));
        const BitmapHandle glow(grown != nullptr ? BitBlurPadded(grown.get(), r) : nullptr);
        BitMaskCombine(glow.get(), shape, 2 * r, 2 * r, BitMaskOp::Subtract);
        BitMaskPaint(target, glow.get(), left - 2 * r - outline, top - 2 * r - outline, p.backlight, 255);
    }
    if (outlineMask != nullptr) {
        BitMaskCombine(outlineMask.get(), mask.get(), outline, outline, BitMaskOp::Subtract);
        BitMaskPaint(target, outlineMask.get(), left - outline, top - outline, Or(p.outerColor, COLORREF(0)),
                     Or(p.outerOpacity, opacity));
    }
    BitMaskPaintBox(target, mask.get(), left, top, width, height, color, opacity, UiPicture(p.innerBit),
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
