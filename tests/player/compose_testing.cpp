#include "compose_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codec/jpg_glue_encode.h"
#include "platform/file_stream.h"

namespace compose_testing {

COLORREF CellColour(int i, int j) { return RGB(20 + 14 * i, 20 + 14 * j, 128); }

void SaveCells(const std::string& path, int width, int height) {
    BitmapPtr cells(BitCreate("cells", width, height, 24));
    ASSERT_TRUE(cells);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = CellColour(x / kCell, y / kCell);
            BYTE* p = cells->rows[y] + 3 * x;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    }
    FileStream* out = FileOpenDisk(path.c_str(), FileWriteFlags, 0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(JpgEncodeBitmap(out, cells.get(), 100), 0);
}

COLORREF PixelAt(const Bitmap* bmp, int x, int y) {
    const BYTE* p = bmp->rows[y] + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

int Distance(COLORREF a, COLORREF b) {
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

}  // namespace compose_testing
