// The statements that make and change pictures: "bitmap", "crop", "rect",
// "oval", "emboss", "adjust", "rotate", "flip", "blur", "spread", "scale".
#include <cstring>
#include <string>

#include "codec/jpg_glue_decode.h"
#include "picture/bitmap.h"
#include "picture/bitmap_fill.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_filter.h"
#include "picture/bitmap_geometry.h"
#include "picture/bitmap_tone.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "platform/util.h"
#include "script/keywords.h"
#include "script/script_statements.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"

namespace {

constexpr std::int32_t kShareRead = 0x40;

std::int32_t Or(std::int32_t value, std::int32_t fallback) { return ParamGiven(value) ? value : fallback; }
COLORREF Or(COLORREF value, COLORREF fallback) { return ParamGiven(value) ? value : fallback; }

// "bitmap": a JPEG file below the program folder, or a new black picture.
int StatementBitmap(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    Bitmap* bmp = nullptr;
    if (p.source != nullptr) {
        FileStream* stream = FileOpen((std::string(ProgramFolder()) + p.source).c_str(), kShareRead);
        if (stream == nullptr) return 0;
        bmp = JpgDecodeStream(stream, 0, 0);
        StreamClose(stream);
    } else {
        if (!ParamGiven(p.width) || !ParamGiven(p.height)) return 0;
        const std::int32_t bits = Or(p.bits, 24);
        if (bits != 8 && bits != 24) return 0;
        bmp = BitCreate(p.name, p.width, p.height, bits);
        if (bmp != nullptr && bmp->height > 0) std::memset(bmp->rows[0], 0, std::size_t(bmp->stride) * bmp->height);
    }
    UiReplacePicture(p.name, bmp);
    return 0;
}

// "crop": left, top, right and bottom are margins cut away.
int StatementCrop(ScriptParams& p, std::string&) {
    if (p.name == nullptr || std::strcmp(p.name, "viewer") == 0) return 0;  // the viewer crops itself
    Bitmap* pic = UiPicture(p.name);
    if (pic == nullptr) return 0;
    const RECT rect{Or(p.left, 0), Or(p.top, 0), pic->width - Or(p.right, 0), pic->height - Or(p.bottom, 0)};
    BitCrop(pic, rect);
    return 0;
}

// The rectangle of a painting statement: the whole picture, with the given
// edges, widths and heights in place.
RECT PaintRect(const ScriptParams& p, const Bitmap* pic) {
    RECT r{0, 0, pic->width, pic->height};
    if (ParamGiven(p.left)) r.left = p.left;
    if (ParamGiven(p.top)) r.top = p.top;
    if (ParamGiven(p.right)) r.right = p.right;
    if (ParamGiven(p.bottom)) r.bottom = p.bottom;
    if (ParamGiven(p.width)) {
        if (ParamGiven(p.right) && !ParamGiven(p.left))
            r.left = p.right - p.width;
        else
            r.right = Or(p.left, 0) + p.width;
    }
    if (ParamGiven(p.height)) {
        if (ParamGiven(p.bottom) && !ParamGiven(p.top))
            r.top = p.bottom - p.height;
        else
            r.bottom = Or(p.top, 0) + p.height;
    }
    return r;
}

// One side of a painting statement: a colour, or the tiled picture and mask
// named, each at its offset (0 when unset).
BitFillStyle Style(COLORREF color, std::int32_t opacity, const char* bit, std::int32_t bitX, std::int32_t bitY,
                   const char* xpar, std::int32_t xparX, std::int32_t xparY) {
    BitFillStyle style;
    style.color = color;
    style.opacity = opacity;
    style.bit = UiPicture(bit);
    style.bitX = Or(bitX, 0);
    style.bitY = Or(bitY, 0);
    style.xpar = UiPicture(xpar);
    style.xparX = Or(xparX, 0);
    style.xparY = Or(xparY, 0);
    return style;
}

void Paint(ScriptParams& p, bool oval) {
    Bitmap* pic = UiPicture(p.name);
    if (pic == nullptr) return;
    const BitFillStyle inner = Style(Or(p.innerColor, COLORREF(0xFFFFFF)), Or(p.innerOpacity, 255), p.innerBit,
                                     p.innerBitX, p.innerBitY, p.innerXpar, p.innerXparX, p.innerXparY);
    const BitFillStyle outer = Style(Or(p.outerColor, COLORREF(0)), Or(p.outerOpacity, 0), p.outerBit, p.outerBitX,
                                     p.outerBitY, p.outerXpar, p.outerXparX, p.outerXparY);
    const RECT rect = PaintRect(p, pic);
    const std::int32_t thickness = Or(p.thickness, 0);
    if (oval)
        BitFillOval(pic, rect, thickness, inner, outer);
    else
        BitFillRect(pic, rect, thickness, inner, outer);
}

int StatementRect(ScriptParams& p, std::string&) {
    Paint(p, false);
    return 0;
}

int StatementOval(ScriptParams& p, std::string&) {
    Paint(p, true);
    return 0;
}

// "emboss": the mask picture source raised out of the target.
int StatementEmboss(ScriptParams& p, std::string&) {
    Bitmap* target = UiPicture(p.name);
    const Bitmap* mask = UiPicture(p.source);
    if (target == nullptr || mask == nullptr) return 0;
    const std::int32_t opacity = Or(p.innerOpacity, 192);
    BitEmboss(target, mask, Or(p.left, 0), Or(p.top, 0), Or(p.innerColor, COLORREF(0xFFFFFF)), opacity,
              Or(p.outerColor, COLORREF(0)), Or(p.outerOpacity, opacity), Or(p.angle, 45), Or(p.radius, 3),
              Or(p.gloss, 30));
    return 0;
}

int StatementAdjust(ScriptParams& p, std::string&) {
    if (Bitmap* pic = UiPicture(p.name))
        BitLevels(pic, Or(p.bright, 0), Or(p.contrast, 0), Or(p.black, 0), Or(p.white, 0));
    return 0;
}

// "rotate": clockwise by minus the angle, so a positive angle turns left.
int StatementRotate(ScriptParams& p, std::string&) {
    if (const Bitmap* pic = UiPicture(p.name))
        UiReplacePicture(p.name, BitRotate(pic, std::int32_t(-std::int64_t(Or(p.angle, 90)))));
    return 0;
}

int StatementFlip(ScriptParams& p, std::string&) {
    if (const Bitmap* pic = UiPicture(p.name)) UiReplacePicture(p.name, BitFlip(pic, Or(p.horz, 0), Or(p.vert, 0)));
    return 0;
}

int StatementBlur(ScriptParams& p, std::string&) {
    if (const Bitmap* pic = UiPicture(p.name)) UiReplacePicture(p.name, BitBlurPadded(pic, Or(p.radius, 1)));
    return 0;
}

// "spread": emboss is the angle and gloss the opacity as they stand; an unset
// emboss is negative and asks for growth.
int StatementSpread(ScriptParams& p, std::string&) {
    if (const Bitmap* pic = UiPicture(p.name))
        UiReplacePicture(p.name, BitSpreadPadded(pic, Or(p.radius, 1), p.emboss, p.gloss));
    return 0;
}

// "scale": a missing side follows the picture's aspect ratio.
int StatementScale(ScriptParams& p, std::string&) {
    const Bitmap* pic = UiPicture(p.name);
    if (pic == nullptr || (!ParamGiven(p.width) && !ParamGiven(p.height))) return 0;
    const std::int32_t width = ParamGiven(p.width) ? p.width : UtilFitSize(pic->width, pic->height, 10000, p.height, 0);
    const std::int32_t height = ParamGiven(p.height) ? p.height : UtilFitSize(pic->width, pic->height, p.width, 10000, 1);
    UiReplacePicture(p.name, BitScale(pic, width, height));
    return 0;
}

}  // namespace

void UiRegisterPictureStatements() {
    ScriptSetStatement(KwBitmap, StatementBitmap);
    ScriptSetStatement(KwCrop, StatementCrop);
    ScriptSetStatement(KwRect, StatementRect);
    ScriptSetStatement(KwOval, StatementOval);
    ScriptSetStatement(KwEmboss, StatementEmboss);
    ScriptSetStatement(KwAdjust, StatementAdjust);
    ScriptSetStatement(KwRotate, StatementRotate);
    ScriptSetStatement(KwFlip, StatementFlip);
    ScriptSetStatement(KwBlur, StatementBlur);
    ScriptSetStatement(KwSpread, StatementSpread);
    ScriptSetStatement(KwScale, StatementScale);
}
