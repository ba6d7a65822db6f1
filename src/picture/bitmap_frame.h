// Frames (display/devices/frame.h) made from a Bitmap: the picture at (left, top) of
// a black frame of width x height.
#pragma once

#include <cstdint>

#include "display/devices/frame.h"

struct Bitmap;

// Null for a null bitmap, one that does not fit at (left, top), a format
// that is not a frame format, or no memory.
Frame* FrameFromBitmap(const Bitmap* bitmap, std::int32_t width, std::int32_t height, std::int32_t left,
                       std::int32_t top, std::int32_t format, const std::int32_t bits[3]);
// The frame cut into one piece per monitor of the display it is centred on,
// each piece in its monitor's format.
Frame* FrameFromBitmapOnDisplay(const Bitmap* bitmap, std::int32_t width, std::int32_t height,
                                std::int32_t left, std::int32_t top, DisplayContext* display);
