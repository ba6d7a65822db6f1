// Pictures shared by the benchmarks.
#pragma once

#include <cmath>

#include "picture/bitmap.h"

// A smooth photograph-like 24-bit picture with some fine detail in red.
inline Bitmap* BenchSmoothPicture(int w, int h) {
    Bitmap* bmp = BitCreate("bench", w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* p = bmp->rows[y];
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = BYTE(128 + 100 * std::sin(x * 0.01));
            p[1] = BYTE(128 + 100 * std::cos(y * 0.013));
            p[2] = BYTE((x ^ y) & 255);
        }
    }
    return bmp;
}
