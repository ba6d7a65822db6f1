#include "player/slide_picture.h"

#include <algorithm>
#include <climits>

#include "codec/jpg_glue_decode.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_geometry.h"
#include "picture/bitmap_tone.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"
#include "platform/util.h"
#include "player/show_file.h"

namespace {

// File values may be anything: the arithmetic runs in 64 bits or doubles and
// is brought back into int32 only at the end. Coordinates are held within
// +-2^52, far beyond any picture, so that sums of them never overflow.
constexpr std::int64_t kFar = std::int64_t(1) << 52;

std::int32_t Clamp32(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }
std::int64_t Trunc(double v) { return std::int64_t(std::clamp<double>(v, -double(kFar), double(kFar))); }
// a * b / c truncated toward 0, exactly.
std::int64_t MulDivTrunc(std::int64_t a, std::int64_t b, std::int64_t c) {
    return std::int64_t(std::clamp<__int128>(__int128(a) * b / c, -kFar, kFar));
}

struct Rect64 {
    std::int64_t left, top, right, bottom;
    std::int64_t Width() const { return right - left; }
    std::int64_t Height() const { return bottom - top; }
};

// Step of the fit modes: the source rectangle and the size it is shown at
// for a box of bw x bh.
Rect64 FitSource(std::int32_t fit, std::int64_t pw, std::int64_t ph, std::int32_t bw, std::int32_t bh,
                 std::int64_t& dw, std::int64_t& dh) {
    dw = bw;
    dh = bh;
    switch (fit) {
    case 0: {
        const std::int64_t left = (pw - bw) / 2, top = (ph - bh) / 2;
        return {left, top, left + bw, top + bh};
    }
    case 1:
    case 4: {
        // The picture's rectangle widened to the box's shape.
        const double sx = double(bw) / double(pw), sy = double(bh) / double(ph);
        Rect64 r;
        if (sx < sy) {
            const std::int64_t t = Trunc(bh / sx);
            r = {0, ph / 2 - t / 2, pw, ph / 2 - t / 2 + t};
        } else {
            const std::int64_t t = Trunc(bw / sy);
            r = {pw / 2 - t / 2, 0, pw / 2 - t / 2 + t, ph};
        }
        dw = UtilFitSize(Clamp32(r.Width()), Clamp32(r.Height()), bw, bh, 0);
        dh = UtilFitSize(Clamp32(r.Width()), Clamp32(r.Height()), bw, bh, 1);
        return r;
    }
    case 2:
    case 5: {
        const std::int64_t fw = UtilFitSize(bw, bh, std::int32_t(pw), std::int32_t(ph), 0);
        const std::int64_t fh = UtilFitSize(bw, bh, std::int32_t(pw), std::int32_t(ph), 1);
        const std::int64_t left = (pw - fw) / 2, top = (ph - fh) / 2;
        return {left, top, left + fw, top + fh};
    }
    default:
        return {0, 0, pw, ph};
    }
}

// Keeps `next` in place of the picture when the step made one.
std::int32_t Per1000To255(std::int32_t v) { return Clamp32(std::int64_t(v) * 255 / 1000); }

// Tint and levels; the levels flag counts only after scaling.
void Adjust(Bitmap* picture, const Slide& slide, bool withLevelsFlag) {
    if (slide.tintOn) BitColorize(picture, RGB(0, 0, 0), COLORREF(slide.tintColour), RGB(255, 255, 255));
    const bool levels = slide.brightness || slide.blackLevel || slide.whiteLevel || (withLevelsFlag && slide.levelsOn);
    if (levels) {
        BitLevels(picture, Per1000To255(slide.brightness), 0, Per1000To255(slide.blackLevel),
                  Per1000To255(slide.whiteLevel));
    }
}

}  // namespace

std::int32_t ShowMarginBox(std::int32_t size, std::int32_t marginPercent) {
    const std::int64_t box = (50 - std::int64_t(marginPercent)) * size * 2 / 100;
    return std::int32_t(std::clamp<std::int64_t>(box, 1, INT32_MAX));
}

PicturePlacement ShowPlacePicture(const ShowHeader& show, const Slide& slide, std::int32_t pw, std::int32_t ph,
                                  std::int32_t W, std::int32_t H) {
    PicturePlacement out;
    if (pw < 1 || ph < 1) return out;
    const bool margins = slide.fit == 4 || slide.fit == 5;
    std::int32_t bw = margins ? ShowMarginBox(W, show.marginX) : W;
    std::int32_t bh = margins ? ShowMarginBox(H, show.marginY) : H;
    std::int64_t dw = 0, dh = 0;
    Rect64 r = FitSource(slide.fit, pw, ph, bw, bh, dw, dh);

    if (margins) {
        // Widen the rectangle so that it covers the whole area with the
        // picture inside the margins.
        const double mx = double(W - bw) / bw * 0.5, my = double(H - bh) / bh * 0.5;
        const std::int64_t ex = Trunc(double(r.Width()) * mx), ey = Trunc(double(r.Height()) * my);
        r = {r.left - ex, r.top - ey, r.right + ex, r.bottom + ey};
        dw += Trunc(double(dw) * mx * 2);
        dh += Trunc(double(dh) * my * 2);
        bw = W;
        bh = H;
    }

    const std::int32_t zoom = slide.zoom > 0 ? slide.zoom : 10000;
    if (zoom != 10000) {
        const double z = zoom * 0.0001;
        const std::int64_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        r = {cx - Trunc(double(cx - r.left) / z), cy - Trunc(double(cy - r.top) / z),
             cx - Trunc(double(cx - r.right) / z), cy - Trunc(double(cy - r.bottom) / z)};
    }

    // A positive offset moves the picture right or down.
    const std::int64_t mx = MulDivTrunc(r.Width(), slide.offsetX, 10000);
    const std::int64_t my = MulDivTrunc(r.Height(), slide.offsetY, 10000);
    r = {r.left - mx, r.top - my, r.right - mx, r.bottom - my};
    // Zoom and offsets may have emptied the rectangle: nothing to scale from.
    if (r.Width() <= 0 || r.Height() <= 0) return out;

    // Clip to the picture; the parts cut away become padding of the shown
    // size.
    const double sx = double(dw) / double(r.Width()), sy = double(dh) / double(r.Height());
    std::int64_t padL = 0, padR = 0, padT = 0, padB = 0;
    const bool clipX = r.left < 0 || r.right > pw, clipY = r.top < 0 || r.bottom > ph;
    if (r.left < 0) padL = Trunc(double(-r.left) * sx), r.left = 0;
    if (r.right > pw) padR = Trunc(double(r.right - pw) * sx), r.right = pw;
    if (r.top < 0) padT = Trunc(double(-r.top) * sy), r.top = 0;
    if (r.bottom > ph) padB = Trunc(double(r.bottom - ph) * sy), r.bottom = ph;
    // Unclipped, the shown size is the box's.
    dw = clipX ? std::max<std::int64_t>(dw - padL - padR, 1) : bw;
    dh = clipY ? std::max<std::int64_t>(dh - padT - padB, 1) : bh;
    if (r.left >= r.right || r.top >= r.bottom) return out;
    out.shown = true;
    out.source = {std::int32_t(r.left), std::int32_t(r.top), std::int32_t(r.right), std::int32_t(r.bottom)};
    out.width = std::int32_t(std::clamp<std::int64_t>(dw, 1, INT32_MAX));
    out.height = std::int32_t(std::clamp<std::int64_t>(dh, 1, INT32_MAX));
    out.posX = Clamp32((padL - padR) / 2);
    out.posY = Clamp32((padT - padB) / 2);
    return out;
}

Bitmap* ShowDecodePicture(const char* name) {
    FileStream* stream = CacheOpen(name);
    if (!stream) return nullptr;
    Bitmap* picture = JpgDecodeStream(stream, -1, -1);
    StreamClose(stream);
    return picture;
}

Bitmap* ShowPrepareSlidePicture(const ShowHeader& show, const Slide& slide, std::int32_t W, std::int32_t H,
                                std::int32_t& posX, std::int32_t& posY) {
    Bitmap* picture = ShowDecodePicture(slide.pictureName);
    if (!picture) return nullptr;
    if (picture->bits != 24) BitReplace(picture, BitConvert(picture, 24));
    if (slide.rotation != 0) BitReplace(picture, BitRotate(picture, slide.rotation));
    if (slide.flipX || slide.flipY) BitReplace(picture, BitFlip(picture, slide.flipX ? 1 : 0, slide.flipY ? 1 : 0));

    const PicturePlacement place = ShowPlacePicture(show, slide, picture->width, picture->height, W, H);
    if (!place.shown) {
        BitDestroy(picture);
        return nullptr;
    }
    const RECT& s = place.source;
    if (s.left != 0 || s.top != 0 || s.right != picture->width || s.bottom != picture->height) BitCrop(picture, s);

    // Adjust whichever of the cut picture and the shown one is smaller.
    std::int32_t dw = place.width, dh = place.height;
    const bool early = std::int64_t(picture->width) * picture->height < std::int64_t(dw) * dh;
    if (early) Adjust(picture, slide, false);
    if (show.limitSize) {
        // A limit below 1 limits nothing.
        const std::int32_t lw = show.limitWidth >= 1 ? show.limitWidth : INT32_MAX;
        const std::int32_t lh = show.limitHeight >= 1 ? show.limitHeight : INT32_MAX;
        if (dw > lw || dh > lh) {
            const std::int32_t fw = UtilFitSize(dw, dh, lw, lh, 0), fh = UtilFitSize(dw, dh, lw, lh, 1);
            dw = std::max(fw, 1);
            dh = std::max(fh, 1);
        }
    }
    if (picture->width != dw || picture->height != dh) BitReplace(picture, BitScale(picture, dw, dh));
    posX = place.posX;
    posY = place.posY;
    if (!early) Adjust(picture, slide, true);
    return picture;
}
