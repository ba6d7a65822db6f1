#include "player/slide_layers.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/gdi/gdi.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_fill.h"
#include "picture/bitmap_filter.h"
#include "picture/bitmap_mask.h"
#include "picture/bitmap_text.h"
#include "picture/bitmap_tone.h"
#include "platform/util.h"
#include "player/compose.h"
#include "player/launch_state.h"
#include "player/canvas_paint.h"
#include "player/show_file.h"
#include "player/show_set.h"
#include "player/slide_picture.h"

namespace {

// The last background canvas made and what it was made from.
struct BackgroundKey {
    std::int32_t width = 0, height = 0;
    BackgroundBlock block;
    bool operator==(const BackgroundKey& o) const {
        const BackgroundBlock& a = block;
        const BackgroundBlock& b = o.block;
        return width == o.width && height == o.height && a.pictureOn == b.pictureOn && a.colour == b.colour &&
               a.border == b.border && std::strcmp(a.pictureName, b.pictureName) == 0 && a.fit == b.fit &&
               a.brightness == b.brightness && a.shadow == b.shadow;
    }
};
Bitmap* CachedBackground = nullptr;
BackgroundKey CachedKey;

constexpr BYTE kVariablePitch = 2;

// The background picture sized by the block's fit for a W x H canvas.
void FitBackground(Bitmap*& picture, const ShowHeader& show, std::int32_t fit, std::int32_t W, std::int32_t H) {
    const std::int32_t pw = picture->width, ph = picture->height;
    switch (fit) {
    case 1:
        BitReplace(picture, BitScale(picture, UtilFitSize(pw, ph, W, H, 0), UtilFitSize(pw, ph, W, H, 1)));
        break;
    case 2: {
        const std::int32_t fw = UtilFitSize(W, H, pw, ph, 0), fh = UtilFitSize(W, H, pw, ph, 1);
        BitCrop(picture, RECT{(pw - fw) / 2, (ph - fh) / 2, (pw - fw) / 2 + fw, (ph - fh) / 2 + fh});
        if (picture->width != W || picture->height != H) BitReplace(picture, BitScale(picture, W, H));
        break;
    }
    case 3:
        // Scaled only when neither side matches the canvas.
        if (pw != W && ph != H) BitReplace(picture, BitScale(picture, W, H));
        break;
    case 4: {
        const std::int32_t bw = ShowMarginBox(W, show.marginX), bh = ShowMarginBox(H, show.marginY);
        BitReplace(picture, BitScale(picture, UtilFitSize(pw, ph, bw, bh, 0), UtilFitSize(pw, ph, bw, bh, 1)));
        break;
    }
    default:
        break;
    }
}

// A new canvas with the block's background; a picture that cannot be read
// leaves the block's colour.
Bitmap* BuildBackground(const ShowHeader& show, const BackgroundBlock& block, std::int32_t W, std::int32_t H) {
    Bitmap* canvas = BitCreate("bitmap2", W, H, 24);
    if (!canvas) return nullptr;
    const RECT whole{0, 0, W, H};
    Bitmap* picture = block.pictureOn ? ShowDecodePicture(block.pictureName) : nullptr;
    if (picture && picture->bits != 24) BitReplace(picture, BitConvert(picture, 24));
    if (!picture || picture->bits != 24) {
        FillColour(canvas, whole, COLORREF(block.colour), 255);
        BitDestroy(picture);
        return canvas;
    }
    FitBackground(picture, show, block.fit, W, H);
    if (block.brightness > 0) BitLevels(picture, 0, 0, block.brightness, 0);
    if (block.brightness < 0) BitLevels(picture, 0, 0, 0, block.brightness);
    // Tiled so that one tile is centred; the tiling repeats every picture
    // width, so the centred tile's corner is the origin.
    BitFillStyle tiles;
    tiles.bit = picture;
    tiles.bitX = (W - picture->width) / 2;
    tiles.bitY = (H - picture->height) / 2;
    BitFillRect(canvas, whole, 0, tiles, kUntouched);
    BitDestroy(picture);
    return canvas;
}

struct Masks {
    Bitmap* text = nullptr;
    Bitmap* outline = nullptr;
    Bitmap* shadow = nullptr;
    ~Masks() {
        BitDestroy(text);
        BitDestroy(outline);
        BitDestroy(shadow);
    }
};

}  // namespace

Bitmap* ShowMakeBackground(const ShowHeader& show, const BackgroundBlock& block, std::int32_t W, std::int32_t H) {
    const BackgroundKey key{W, H, block};
    if (CachedBackground && key == CachedKey) {
        if (Bitmap* copy = BitCopy(CachedBackground)) return copy;
    }
    Bitmap* canvas = BuildBackground(show, block, W, H);
    if (!canvas) return nullptr;
    ShowFreeCachedBackground();
    CachedBackground = BitCopy(canvas);
    CachedKey = key;
    return canvas;
}

void ShowFreeCachedBackground() {
    BitDestroy(CachedBackground);
    CachedBackground = nullptr;
}

void ShowDrawPicture(Bitmap* canvas, const BackgroundBlock& block, const Bitmap* picture, std::int32_t left,
                     std::int32_t top, std::int32_t opacity) {
    const std::int32_t pw = picture->width, ph = picture->height;
    if (block.shadow) {
        // Only the band right of and below the picture stays visible.
        const std::int32_t d = canvas->width / 160;
        FillColour(canvas, RECT{left, top, left + pw + 2 * d, top + ph + 2 * d}, RGB(0, 0, 0), 128, d);
    }
    if (block.border) {
        for (const RECT& line : {RECT{left - 1, top - 1, left + pw + 1, top}, RECT{left - 1, top + ph, left + pw + 1, top + ph + 1},
                                 RECT{left - 1, top, left, top + ph}, RECT{left + pw, top, left + pw + 1, top + ph}}) {
            FillColour(canvas, line, RGB(0, 0, 0), 255);
        }
    }
    BitFillStyle inner;
    inner.bit = picture;
    inner.bitX = left;
    inner.bitY = top;
    inner.opacity = opacity;
    BitFillRect(canvas, RECT{left, top, left + pw, top + ph}, 0, inner, kUntouched);
}

void ShowDrawCaption(Bitmap* canvas, const Caption& caption) {
    const char* text = caption.captionText;
    if (!text || !text[0]) return;
    const std::int32_t W = canvas->width, H = canvas->height;
    LOGFONTA font = caption.font;
    font.lfWidth = 0;
    font.lfHeight = Clamp32(std::int64_t(font.lfHeight) * H / 20000);
    std::int64_t ax = std::int64_t(caption.x) * W / 10000, ay = std::int64_t(caption.y) * H / 10000;

    SIZE extent{};
    if (!MeasureText(font, text, extent)) return;
    std::int64_t w = (std::int64_t(extent.cx) + 3) / 4, h = (std::int64_t(extent.cy) + 3) / 4;
    if (caption.outlineOn) w += 2, h += 2;
    std::int32_t s = 0;
    if (caption.shadowOn) {
        s = std::max<std::int32_t>(std::int32_t(((h / 10 + 1) & ~std::int64_t(1)) / 2), 1);
        w += 2 * s, h += 2 * s;
    }
    UINT format = DT_LEFT;
    if (caption.align == 1) ax -= w, format = DT_RIGHT;
    if (caption.align == 2) ax -= w / 2, format = DT_CENTER;
    ay -= h / 2;
    const std::int32_t x = Clamp32(ax), y = Clamp32(ay);

    Masks m;
    m.text = BitRenderText(&font, text, TRUE, format);
    if (!m.text) return;
    if (caption.outlineOn && !(m.outline = BitMaskOutline(m.text))) return;
    if (caption.shadowOn) {
        m.shadow = BitMaskCreate("bitmap4", Clamp32(w), Clamp32(h));
        if (!m.shadow) return;
        BitMaskCombine(m.shadow, m.outline ? m.outline : m.text, s, s, BitMaskOp::Max);
        BitReplace(m.shadow, BitBlur(m.shadow, std::min(s, 3)));
        BitMaskPaint(canvas, m.shadow, x, y, RGB(0, 0, 0), caption.shadowOpacity);
    }
    const std::int32_t textAt = caption.outlineOn ? 1 : 0;
    if (m.outline) {
        // Only the rim remains once the text's own shape is cleared.
        BitMaskCombine(m.outline, m.text, 1, 1, BitMaskOp::Clear);
        BitMaskPaint(canvas, m.outline, x, y, COLORREF(caption.outlineColour), caption.opacity);
    }
    BitMaskPaint(canvas, m.text, Clamp32(std::int64_t(x) + textAt), Clamp32(std::int64_t(y) + textAt),
                    COLORREF(caption.colour), caption.opacity);
}

void ShowDrawBanner(Bitmap* canvas, const ShowHeader& show, std::int32_t bannerMode) {
    if (bannerMode == -1 || !show.bannerOn) return;
    // A preview in a small window shows no banner unless asked for.
    if (Launch.windowArg != 0 && !Launch.passwordMode && !SoundInSaver) return;
    const std::int32_t w = canvas->width, h = canvas->height;
    const std::int32_t left = w / 10, right = std::int32_t(std::int64_t(w) * 9 / 10);
    const std::int32_t top = std::int32_t(std::int64_t(h) * (show.bannerMiddle ? 19 : 34) / 40);
    const std::int32_t bottom = std::int32_t(std::int64_t(h) * (show.bannerMiddle ? 21 : 36) / 40);
    if (right <= left || bottom <= top) return;

    LOGFONTA font;
    std::strcpy(font.lfFaceName, "Arial");
    font.lfWeight = FW_BOLD;
    font.lfHeight = -2 * (bottom - top);
    font.lfWidth = 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfClipPrecision = 16;
    font.lfQuality = 2;
    font.lfPitchAndFamily = kVariablePitch;
    Bitmap* text = BitRenderText(&font, show.bannerText, TRUE, DT_CENTER);
    if (!text) return;
    Bitmap* scaled = BitScale(text, right - left, bottom - top);
    BitDestroy(text);
    if (!scaled) return;
    FillColour(canvas, RECT{0, top - h / 40, w, bottom + h / 40}, RGB(128, 0, 50), 200);
    BitMaskPaint(canvas, scaled, left, top, RGB(255, 192, 64), 255);
    BitDestroy(scaled);
}
