#include "player/compose.h"

#include <algorithm>
#include <cstring>

#include "picture/bitmap.h"
#include "platform/util.h"
#include "player/show_file.h"
#include "player/show_set.h"
#include "player/slide_layers.h"
#include "player/slide_picture.h"

namespace {

// The black title and end picture.
Bitmap* BlackPicture() {
    Bitmap* black = BitCreate("bitmap1", 4, 3, 24);
    if (black) std::memset(black->rows[0], 0, std::size_t(black->stride) * 3);
    return black;
}

// The show's aspect ratio; a custom one gets its unset fields written.
void Aspect(ShowHeader& show, std::int32_t& aw, std::int32_t& ah) {
    aw = 4, ah = 3;
    if (show.aspectMode == 1) aw = 16, ah = 9;
    if (show.aspectMode == 2) {
        if (show.aspectWidth <= 0) show.aspectWidth = 640;
        if (show.aspectHeight <= 0) show.aspectHeight = 480;
        aw = show.aspectWidth, ah = show.aspectHeight;
    }
}

}  // namespace

Bitmap* ShowComposeSlide(ShowHeader* show, std::int32_t index, std::int32_t width, std::int32_t height,
                         std::int32_t bannerMode) {
    if (!show || index < 0 || index >= show->slideCount) return BlackPicture();
    std::int32_t aw = 0, ah = 0;
    Aspect(*show, aw, ah);
    const std::int32_t W = std::max(UtilFitSize(aw, ah, width, height, 0), 1);
    const std::int32_t H = std::max(UtilFitSize(aw, ah, width, height, 1), 1);
    const Slide& slide = show->slides[index];

    std::int32_t posX = 0, posY = 0;
    Bitmap* picture = slide.pictureOn ? ShowPrepareSlidePicture(*show, slide, W, H, posX, posY) : nullptr;
    const BackgroundBlock& block = slide.useShowBackground ? show->defaultBackground : slide.background;
    Bitmap* canvas = ShowMakeBackground(*show, block, W, H);
    if (canvas && picture) {
        ShowDrawPicture(canvas, block, picture, (W - picture->width) / 2 + posX, (H - picture->height) / 2 + posY,
                        slide.opacity);
    }
    BitDestroy(picture);
    if (!canvas) return nullptr;
    for (std::int32_t i = 0; i < slide.captionCount; ++i) ShowDrawCaption(canvas, slide.captions[i]);
    ShowDrawBanner(canvas, *show, bannerMode);
    return canvas;
}

Bitmap* ShowRenderSlide(std::int32_t width, std::int32_t height) {
    if (!CurrentShow) return nullptr;
    return ShowComposeSlide(CurrentShow, SlideIndex, width, height, CurrentShowNumber == -1 ? -1 : 1);
}
