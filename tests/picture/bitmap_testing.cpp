#include "bitmap_testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "support/pnm.h"
#include "support/support.h"

namespace bitmap_testing {

BitmapPtr Make(int width, int height, int bits, const std::function<int(int, int, int)>& value) {
    BitmapPtr bmp(BitCreate("fixture", width, height, bits));
    if (!bmp) return bmp;
    const int bpp = bits / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c) bmp->rows[y][x * bpp + c] = BYTE(value(x, y, c));
    return bmp;
}

BitmapPtr Uniform(int width, int height, int bits, int value) {
    return Make(width, height, bits, [value](int, int, int) { return value; });
}

BitmapPtr Pattern(int width, int height, int bits) {
    return Make(width, height, bits, [](int x, int y, int c) { return (x * 37 + y * 11 + c * 71 + x * y) & 255; });
}

std::string Diff(const Bitmap* a, const Bitmap* b) {
    if (a == nullptr || b == nullptr) return "missing picture";
    std::ostringstream out;
    if (a->width != b->width || a->height != b->height || a->bits != b->bits) {
        out << a->width << "x" << a->height << "x" << a->bits << " vs " << b->width << "x" << b->height << "x"
            << b->bits;
        return out.str();
    }
    for (int y = 0; y < a->height; ++y) {
        for (int i = 0; i < a->stride; ++i) {
            if (a->rows[y][i] != b->rows[y][i]) {
                out << "row " << y << " byte " << i << ": " << int(a->rows[y][i]) << " vs " << int(b->rows[y][i]);
                return out.str();
            }
        }
    }
    return {};
}

void WritePnm(const std::filesystem::path& file, const Bitmap* bmp) {
    support::Pnm out{bmp->width, bmp->height, bmp->bits == 24 ? 3 : 1, {}};
    for (int y = 0; y < bmp->height; ++y) {
        const BYTE* row = bmp->rows[y];
        if (bmp->bits == 8) {
            out.pixels.insert(out.pixels.end(), row, row + bmp->width);
            continue;
        }
        for (int x = 0; x < bmp->width; ++x) out.pixels.insert(out.pixels.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    support::WritePnm(file, out);
}

BitmapPtr ReadPnm(const std::filesystem::path& file) {
    support::Pnm in;
    if (!std::filesystem::exists(file) || !support::DecodePnm(support::ReadFileBytes(file), &in)) return nullptr;
    const int bpp = in.channels;
    BitmapPtr bmp(BitCreate("pnm", in.width, in.height, 8 * bpp));
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            const std::uint8_t* p = &in.pixels[(std::size_t(y) * in.width + x) * bpp];
            BYTE* q = bmp->rows[y] + x * bpp;
            for (int c = 0; c < bpp; ++c) q[c] = p[bpp - 1 - c];
        }
    }
    return bmp;
}

void RunConvert(const std::vector<std::string>& args) {
    ASSERT_TRUE(support::RequireTool(support::kConvert));
    std::vector<std::string> argv{support::kConvert};
    argv.insert(argv.end(), args.begin(), args.end());
    const support::ToolRun run = support::RunTool(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace bitmap_testing
