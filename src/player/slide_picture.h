// Placing a slide's picture in the slide area: the source rectangle cut from
// the decoded picture, the size it is shown at and its offset from the
// centre, from the fit mode, margins, zoom and offsets.
#pragma once

#include <cstdint>

#include "host/base.h"

struct Bitmap;
struct ShowHeader;
struct Slide;

struct PicturePlacement {
    bool shown = false;      // false: the rectangle is empty, no picture
    RECT source{};           // inside the picture
    std::int32_t width = 0;  // shown size, at least 1
    std::int32_t height = 0;
    std::int32_t posX = 0;   // offset of the picture's centre from the area's
    std::int32_t posY = 0;
};

// The placement of a pw x ph picture on a W x H slide area.
PicturePlacement ShowPlacePicture(const ShowHeader& show, const Slide& slide, std::int32_t pw, std::int32_t ph,
                                  std::int32_t W, std::int32_t H);

// The box of the fit modes within margins: (50 - margin) percent of twice
// the size, at least 1.
std::int32_t ShowMarginBox(std::int32_t size, std::int32_t marginPercent);

// The slide's picture decoded, turned, cut, adjusted and scaled for a W x H
// slide area, with its offset from the centre; null without a picture.
Bitmap* ShowPrepareSlidePicture(const ShowHeader& show, const Slide& slide, std::int32_t W, std::int32_t H,
                                std::int32_t& posX, std::int32_t& posY);

// A JPEG file decoded into a new Bitmap, or null.
Bitmap* ShowDecodePicture(const char* name);
