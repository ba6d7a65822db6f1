// The slide composer: one slide of a show rendered into a new 24-bit Bitmap
// of the show's aspect ratio, as large as fits the size asked for.
#pragma once

#include <cstdint>

struct Bitmap;
struct ShowHeader;

// The slide's background, its picture placed by fit mode, zoom and offsets
// with its adjustments, border and drop shadow, its captions and the show's
// banner (banner mode -1 suppresses it). An index outside the slides gives a
// 4 x 3 black picture. Null only when even the canvas cannot be made. A show
// of custom aspect gets its zero aspect fields set to 640 and 480.
Bitmap* ShowComposeSlide(ShowHeader* show, std::int32_t index, std::int32_t width, std::int32_t height,
                         std::int32_t bannerMode);

// ShowComposeSlide of CurrentShow at SlideIndex, without the banner for the
// intro; null without a current show.
Bitmap* ShowRenderSlide(std::int32_t width, std::int32_t height);

// Frees the background canvas kept between calls.
void ShowFreeCachedBackground();
