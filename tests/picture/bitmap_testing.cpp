#include "bitmap_testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>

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
    std::ostringstream header;
    header << (bmp->bits == 24 ? "P6" : "P5") << "\n" << bmp->width << " " << bmp->height << "\n255\n";
    std::string text = header.str();
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    for (int y = 0; y < bmp->height; ++y) {
        const BYTE* row = bmp->rows[y];
        if (bmp->bits == 8) {
            bytes.insert(bytes.end(), row, row + bmp->width);
            continue;
        }
        for (int x = 0; x < bmp->width; ++x) {
            bytes.push_back(row[3 * x + 2]);
            bytes.push_back(row[3 * x + 1]);
            bytes.push_back(row[3 * x]);
        }
    }
    support::WriteFileBytes(file, bytes);
}

namespace {

// Reads one header number, skipping blanks and comments.
bool HeaderNumber(const std::vector<std::uint8_t>& bytes, std::size_t& pos, long& value) {
    while (pos < bytes.size()) {
        if (bytes[pos] == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
        } else if (std::isspace(bytes[pos])) {
            ++pos;
        } else {
            break;
        }
    }
    if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
    value = 0;
    while (pos < bytes.size() && std::isdigit(bytes[pos])) value = value * 10 + (bytes[pos++] - '0');
    return true;
}

}  // namespace

BitmapPtr ReadPnm(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = support::ReadFileBytes(file);
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return nullptr;
    const int bits = bytes[1] == '6' ? 24 : 8;
    std::size_t pos = 2;
    long width = 0, height = 0, maxval = 0;
    if (!HeaderNumber(bytes, pos, width) || !HeaderNumber(bytes, pos, height) || !HeaderNumber(bytes, pos, maxval))
        return nullptr;
    ++pos;  // the one blank after the maximum value
    const std::size_t bpp = std::size_t(bits / 8);
    if (maxval != 255 || bytes.size() - pos < std::size_t(width * height) * bpp) return nullptr;
    BitmapPtr bmp(BitCreate("pnm", int(width), int(height), bits));
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x) {
            const std::uint8_t* p = &bytes[pos + (std::size_t(y * width + x)) * bpp];
            BYTE* q = bmp->rows[y] + x * bpp;
            if (bits == 8) {
                q[0] = p[0];
            } else {
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
            }
        }
    }
    return bmp;
}

void RunConvert(const std::vector<std::string>& args) {
    const std::string tool = "/usr/bin/convert";
    ASSERT_TRUE(support::HaveTool(tool)) << tool << " is missing: install the imagemagick package";
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    const support::ToolRun run = support::RunTool(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace bitmap_testing
