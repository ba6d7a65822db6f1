// The pixel layouts of a screen surface, as the display code classifies them.
#pragma once

#include <cstdint>

enum PixelFormat : std::int32_t {
    PixBgr24 = 0,        // bytes blue, green, red
    PixRgb24 = 1,        // bytes red, green, blue
    PixBgrx32 = 2,       // bytes blue, green, red, unused
    PixRgbx32 = 3,       // bytes red, green, blue, unused
    PixXbgr32 = 4,       // bytes unused, blue, green, red
    PixXrgb32 = 5,       // bytes unused, red, green, blue
    Pix16 = 6,           // 15- or 16-bit pixels from channel shifts and widths, dithered
    PixUnsupported = 9,
};
