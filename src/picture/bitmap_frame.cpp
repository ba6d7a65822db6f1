#include "picture/bitmap_frame.h"

#include "picture/bitmap.h"

namespace {

// The Bitmap's rows, and its palette entries red, green, blue as blue,
// green, red, 0.
struct BitmapSource {
    explicit BitmapSource(const Bitmap& bitmap) {
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = bitmap.palette[i].blue;
            palette[4 * i + 1] = bitmap.palette[i].green;
            palette[4 * i + 2] = bitmap.palette[i].red;
            palette[4 * i + 3] = 0;
        }
        source.width = bitmap.width;
        source.height = bitmap.height;
        source.bits = bitmap.bits;
        source.rows = bitmap.rows;
        source.palette = palette;
    }
    BYTE palette[1024];
    FrameSource source;
};

}  // namespace

Frame* FrameFromBitmap(const Bitmap* bitmap, std::int32_t width, std::int32_t height, std::int32_t left,
                       std::int32_t top, std::int32_t format, const std::int32_t bits[3]) {
    if (!bitmap) return nullptr;
    const BitmapSource s(*bitmap);
    return FrameFromRows(s.source, width, height, left, top, format, bits);
}

Frame* FrameFromBitmapOnDisplay(const Bitmap* bitmap, std::int32_t width, std::int32_t height,
                                std::int32_t left, std::int32_t top, DisplayContext* display) {
    if (!bitmap) return nullptr;
    const BitmapSource s(*bitmap);
    return FrameFromRowsOnDisplay(s.source, width, height, left, top, display);
}
