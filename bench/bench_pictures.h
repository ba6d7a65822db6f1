// Pictures shared by the benchmarks.
#pragma once

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/bitmap.h"
#include "support/pnm.h"
#include "support/support.h"

// A 24-bit picture whose pixels follow their position and the seed: two
// seeds give two pictures that differ everywhere.
inline Bitmap* BenchPatternPicture(int w, int h, int seed) {
    Bitmap* b = BitCreate("pattern", w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = b->rows[y] + 3 * x;
            p[0] = BYTE(x + seed * 70);
            p[1] = BYTE(y + seed * 30);
            p[2] = BYTE((x ^ y) + seed);
        }
    return b;
}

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

inline void BenchWritePpm(const std::filesystem::path& file, const Bitmap* bmp) {
    support::Pnm out{bmp->width, bmp->height, 3, {}};
    out.pixels.reserve(std::size_t(bmp->width) * bmp->height * 3);
    for (int y = 0; y < bmp->height; ++y) {
        const BYTE* p = bmp->rows[y];
        for (int x = 0; x < bmp->width; ++x, p += 3) out.pixels.insert(out.pixels.end(), {p[2], p[1], p[0]});
    }
    support::WritePnm(file, out);
}

// Milliseconds ImageMagick takes to resize the picture with the filter (its
// figure includes starting the program and reading and writing the PPM
// files); -1 when it is missing or fails.
inline double BenchMagickResizeMs(const Bitmap* src, const char* filter, int w, int h) {
    const char* convert = support::kConvert;
    if (!support::HaveTool(convert)) return -1;
    support::TempDir dir;
    BenchWritePpm(dir / "in.ppm", src);
    const auto start = std::chrono::steady_clock::now();
    const support::ToolRun run =
        support::RunTool({convert, (dir / "in.ppm").string(), "-filter", filter, "-resize",
                          std::to_string(w) + "x" + std::to_string(h) + "!", (dir / "out.ppm").string()});
    const auto stop = std::chrono::steady_clock::now();
    if (run.exitCode != 0) return -1;
    return std::chrono::duration<double, std::milli>(stop - start).count();
}
