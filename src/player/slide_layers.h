// The layers of a composed slide: the background canvas (kept between
// calls), the picture with its shadow and border, the captions and the
// banner.
#pragma once

#include <cstdint>

struct Bitmap;
struct BackgroundBlock;
struct Caption;
struct ShowHeader;

// A new W x H canvas with the background: a copy of the kept canvas when it
// was made from an equal block at this size, else built and kept.
Bitmap* ShowMakeBackground(const ShowHeader& show, const BackgroundBlock& block, std::int32_t W, std::int32_t H);

// The picture at (left, top) with the block's drop shadow and border, at the
// slide's opacity.
void ShowDrawPicture(Bitmap* canvas, const BackgroundBlock& block, const Bitmap* picture, std::int32_t left,
                     std::int32_t top, std::int32_t opacity);

// One caption with its outline and shadow; nothing for an empty text or one
// that cannot be rendered.
void ShowDrawCaption(Bitmap* canvas, const Caption& caption);

// The show's banner text on its band, when the banner is on and allowed.
void ShowDrawBanner(Bitmap* canvas, const ShowHeader& show, std::int32_t bannerMode);
