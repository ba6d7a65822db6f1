// Device-independent bitmaps: decoding of every depth against ImageMagick's
// reading of the same bytes as a BMP file, the lower-left source origin,
// banded calls against one whole call, stretching against ImageMagick's
// centre sampling, and refusal of malformed headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/gdi/gdi.h"
#include "support/pnm.h"
#include "support/support.h"

namespace {

using support::kConvert;

// A DIB with deterministic pseudo-random pixels and colour table; the row
// padding bytes are filled too, so that reading them would show.
struct Dib {
    BITMAPINFO info;
    std::vector<BYTE> bits;
    LONG stride = 0;
};

Dib MakeDib(LONG width, LONG height, WORD bitCount, unsigned seed) {
    Dib dib;
    dib.info.bmiHeader.biWidth = width;
    dib.info.bmiHeader.biHeight = height;
    dib.info.bmiHeader.biBitCount = bitCount;
    dib.stride = ((width * bitCount + 31) / 32) * 4;
    dib.bits.resize(std::size_t(dib.stride * height));
    unsigned state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return BYTE(state >> 16);
    };
    for (BYTE& b : dib.bits) b = next();
    if (bitCount == 32)  // the fourth byte is unused; keep it 0 for the reference
        for (std::size_t i = 3; i < dib.bits.size(); i += 4) dib.bits[i] = 0;
    if (bitCount == 16)  // 5-5-5: the top bit is unused
        for (std::size_t i = 1; i < dib.bits.size(); i += 2) dib.bits[i] &= 0x7F;
    for (RGBQUAD& q : dib.info.bmiColors) q = {next(), next(), next(), 0};
    return dib;
}

// The same DIB as a BMP file: 14-byte file header, 40-byte header, colour
// table, rows.
std::vector<BYTE> BmpFile(const Dib& dib) {
    const WORD bits = dib.info.bmiHeader.biBitCount;
    const std::size_t colours = bits <= 8 ? std::size_t(1) << bits : 0;
    const std::size_t offset = 14 + 40 + 4 * colours;
    std::vector<BYTE> file(offset);
    const DWORD size = DWORD(offset + dib.bits.size());
    file[0] = 'B', file[1] = 'M';
    for (int i = 0; i < 4; ++i) file[2 + i] = BYTE(size >> (8 * i));
    for (int i = 0; i < 4; ++i) file[10 + i] = BYTE(offset >> (8 * i));
    WriteBitmapInfoHeader(dib.info.bmiHeader, &file[14]);
    for (std::size_t i = 0; i < colours; ++i) {
        const RGBQUAD& q = dib.info.bmiColors[i];
        file[54 + 4 * i] = q.rgbBlue, file[55 + 4 * i] = q.rgbGreen, file[56 + 4 * i] = q.rgbRed;
    }
    file.insert(file.end(), dib.bits.begin(), dib.bits.end());
    return file;
}

// Pixels of a binary PPM as colours, top row first; empty when malformed.
std::vector<COLORREF> ParsePpm(const std::string& ppm, LONG& width, LONG& height) {
    support::Pnm picture;
    if (!support::DecodePnm(std::vector<std::uint8_t>(ppm.begin(), ppm.end()), &picture) || picture.channels != 3)
        return {};
    std::vector<COLORREF> out;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
        out.push_back(RGB(picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]));
    width = picture.width, height = picture.height;
    return out;
}

// ImageMagick's reading of the DIB (written as a BMP) after `operations`.
std::vector<COLORREF> Reference(const Dib& dib, const std::vector<std::string>& operations,
                                LONG& width, LONG& height) {
    support::TempDir dir;
    support::WriteFileBytes(dir / "dib.bmp", BmpFile(dib));
    std::vector<std::string> argv{kConvert, (dir / "dib.bmp").string()};
    argv.insert(argv.end(), operations.begin(), operations.end());
    // Eight bits per channel even for pictures ImageMagick finds bilevel.
    argv.insert(argv.end(), {"-depth", "8", "ppm:-"});
    const support::ToolRun run = support::RunTool(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ParsePpm(run.out, width, height);
}

// A memory context over a 32-bit bitmap, first filled with `background`.
class Canvas32 {
public:
    Canvas32(LONG width, LONG height, COLORREF background = RGB(1, 2, 3))
        : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(0);
        bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
        old_ = SelectObject(dc_, bitmap_);
        HBRUSH brush = CreateSolidBrush(background);
        RECT all{0, 0, width, height};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas32() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    std::vector<COLORREF> Pixels() const {
        std::vector<BYTE> raw(std::size_t(width_ * height_ * 4));
        GetBitmapBits(bitmap_, LONG(raw.size()), raw.data());
        std::vector<COLORREF> out;
        for (std::size_t i = 0; i < raw.size(); i += 4) out.push_back(RGB(raw[i + 2], raw[i + 1], raw[i]));
        return out;
    }

private:
    LONG width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

class DibTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(support::RequireTool(kConvert));
        host::ResetDesktop();
    }
};

TEST_F(DibTest, EveryDepthDecodesAsImageMagickReadsTheSameBmp) {
    const WORD depths[] = {1, 4, 8, 16, 24, 32};
    for (WORD bits : depths) {
        SCOPED_TRACE("bits " + std::to_string(bits));
        const Dib dib = MakeDib(37, 11, bits, 7u + bits);  // 37 pixels: rows need padding
        LONG w = 0, h = 0;
        const std::vector<COLORREF> want = Reference(dib, {}, w, h);
        ASSERT_EQ(w, 37);
        ASSERT_EQ(h, 11);
        Canvas32 canvas(37, 11);
        EXPECT_EQ(SetDIBitsToDevice(canvas.dc(), 0, 0, 37, 11, 0, 0, 0, 11, dib.bits.data(),
                                    &dib.info, DIB_RGB_COLORS),
                  11);
        EXPECT_EQ(canvas.Pixels(), want);
    }
}

TEST_F(DibTest, SourceOriginCountsFromTheLowerLeftCorner) {
    // 3 x 2, 24-bit: bottom row red, green, blue; top row cyan, magenta, yellow.
    BITMAPINFO info;
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 24;
    const BYTE bits[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,
                         255, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 0};
    Canvas32 canvas(2, 2, RGB(7, 7, 7));
    // One row from source (1, 1): the top row's magenta and yellow.
    SetDIBitsToDevice(canvas.dc(), 0, 0, 2, 1, 1, 1, 0, 2, bits, &info, DIB_RGB_COLORS);
    // One row from source (1, 0): the bottom row's green and blue.
    SetDIBitsToDevice(canvas.dc(), 0, 1, 2, 1, 1, 0, 0, 2, bits, &info, DIB_RGB_COLORS);
    const std::vector<COLORREF> want{RGB(255, 0, 255), RGB(255, 255, 0), RGB(0, 255, 0),
                                     RGB(0, 0, 255)};
    EXPECT_EQ(canvas.Pixels(), want);
}

TEST_F(DibTest, BandedCallsMatchOneWholeCall) {
    struct Case {
        WORD bits;
        int xSrc, ySrc, width, height, xDest, yDest;
    };
    // Whole pictures and sub-rectangles (whose source origin is the lower-left).
    const Case cases[] = {{24, 0, 0, 45, 31, 0, 0}, {8, 0, 0, 45, 31, 2, 3},
                          {1, 0, 0, 45, 31, 0, 0},  {32, 5, 4, 30, 20, 1, 1},
                          {24, 3, 9, 40, 20, -4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits) + " origin " + std::to_string(c.xSrc) +
                     "," + std::to_string(c.ySrc));
        const Dib dib = MakeDib(45, 31, c.bits, 99u + c.bits);
        Canvas32 whole(50, 40), banded(50, 40);
        SetDIBitsToDevice(whole.dc(), c.xDest, c.yDest, DWORD(c.width), DWORD(c.height), c.xSrc,
                          c.ySrc, 0, 31, dib.bits.data(), &dib.info, DIB_RGB_COLORS);
        // Bands of 7 rows from the bottom, drawn last band first.
        for (int start = 28; start >= 0; start -= 7) {
            const UINT lines = UINT(std::min(7, 31 - start));
            EXPECT_EQ(SetDIBitsToDevice(banded.dc(), c.xDest, c.yDest, DWORD(c.width),
                                        DWORD(c.height), c.xSrc, c.ySrc, UINT(start), lines,
                                        dib.bits.data() + std::size_t(start * dib.stride),
                                        &dib.info, DIB_RGB_COLORS),
                      int(lines));
        }
        EXPECT_EQ(banded.Pixels(), whole.Pixels());
    }
}

// A buffer put on the screen a part at a time, each part handed over as its
// own lowest row with the whole buffer's header, first scan 0 and the
// part's row count: horizontal bands from the top, and rectangles whose
// rows start inside a row (bits moved on by their left column).
TEST_F(DibTest, PartsGivenFromTheirLowestRowMatchOneWholeCall) {
    const Dib dib = MakeDib(45, 31, 24, 7u);
    const LONG h = 31;
    Canvas32 whole(50, 40);
    SetDIBitsToDevice(whole.dc(), 2, 3, 45, 31, 0, 0, 0, 31, dib.bits.data(), &dib.info,
                      DIB_RGB_COLORS);
    struct Part {
        LONG left, top, right, bottom;  // in the buffer, top-down
    };
    const std::vector<Part> bands{{0, 0, 45, 3}, {0, 3, 45, 17}, {0, 17, 45, 31}};
    const std::vector<Part> rects{{0, 0, 45, 10}, {0, 10, 20, 31}, {20, 10, 44, 25},
                                  {20, 25, 45, 31}, {44, 10, 45, 25}};
    for (const auto& parts : {bands, rects}) {
        Canvas32 pieces(50, 40);
        for (const Part& p : parts) {
            const LONG rows = p.bottom - p.top;
            const BYTE* lowest = dib.bits.data() + std::size_t((h - p.bottom) * dib.stride + p.left * 3);
            EXPECT_EQ(SetDIBitsToDevice(pieces.dc(), 2 + p.left, 3 + p.top, DWORD(p.right - p.left),
                                        DWORD(rows), 0, 0, 0, UINT(rows), lowest, &dib.info,
                                        DIB_RGB_COLORS),
                      rows);
        }
        EXPECT_EQ(pieces.Pixels(), whole.Pixels());
    }
}

TEST_F(DibTest, StretchingTakesThePixelUnderEachCentreLikeImageMagickSample) {
    struct Case {
        LONG srcW, srcH, destW, destH;
        bool mirror;
    };
    const Case cases[] = {{13, 9, 7, 5, false}, {5, 3, 12, 7, false}, {8, 6, 8, 6, false},
                          {7, 5, 11, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " to " +
                     std::to_string(c.destW) + "x" + std::to_string(c.destH));
        const Dib dib = MakeDib(c.srcW, c.srcH, 24, 5u);
        std::vector<std::string> ops{"-sample",
                                     std::to_string(c.destW) + "x" + std::to_string(c.destH) + "!"};
        if (c.mirror) ops.push_back("-flop");
        LONG w = 0, h = 0;
        const std::vector<COLORREF> want = Reference(dib, ops, w, h);
        Canvas32 canvas(c.destW, c.destH);
        // A negative destination width mirrors left to right.
        const int x = c.mirror ? c.destW : 0;
        const int width = c.mirror ? -c.destW : c.destW;
        EXPECT_EQ(StretchDIBits(canvas.dc(), x, 0, width, c.destH, 0, 0, c.srcW, c.srcH,
                                dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY),
                  c.destH);
        EXPECT_EQ(canvas.Pixels(), want);
    }
}

TEST_F(DibTest, MalformedDescriptionsDrawNothing) {
    const Dib good = MakeDib(8, 8, 24, 1u);
    struct Case {
        const char* what;
        void (*spoil)(BITMAPINFOHEADER&);
    };
    const Case cases[] = {
        {"header too short", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
        {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
        {"depth 7", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
        {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -8; }},
        {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -8; }},
        {"huge", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BITMAPINFO info = good.info;
        c.spoil(info.bmiHeader);
        Canvas32 canvas(8, 8, RGB(5, 5, 5));
        const std::vector<COLORREF> before = canvas.Pixels();
        EXPECT_EQ(SetDIBitsToDevice(canvas.dc(), 0, 0, 8, 8, 0, 0, 0, 8, good.bits.data(), &info,
                                    DIB_RGB_COLORS),
                  0);
        EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 8, 8, 0, 0, 8, 8, good.bits.data(), &info,
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
        EXPECT_EQ(canvas.Pixels(), before);
    }
    Canvas32 canvas(8, 8);
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc(), 0, 0, 8, 8, 0, 0, 0, 8, nullptr, &good.info,
                                DIB_RGB_COLORS),
              0);
    // Corners and origins at the ends of the coordinate range draw nothing.
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc(), INT32_MIN, INT32_MAX, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                INT32_MAX, INT32_MIN, 0, 8, good.bits.data(), &good.info,
                                DIB_RGB_COLORS),
              8);
    StretchDIBits(canvas.dc(), INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, 0, 8, 8,
                  good.bits.data(), &good.info, DIB_RGB_COLORS, SRCCOPY);
    // A start scan past the picture draws nothing.
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc(), 0, 0, 8, 8, 0, 0, 8, 1, good.bits.data(), &good.info,
                                DIB_RGB_COLORS),
              0);
}

TEST(DibHeaderBytes, HeaderRoundTripsThroughItsFortyLittleEndianBytes) {
    BITMAPINFOHEADER h;
    h.biWidth = 0x01020304;
    h.biHeight = -2;
    h.biBitCount = 24;
    h.biSizeImage = 0xA0B0C0D0;
    h.biClrUsed = 256;
    BYTE bytes[40];
    WriteBitmapInfoHeader(h, bytes);
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[8], 0xFE);
    EXPECT_EQ(bytes[11], 0xFF);
    EXPECT_EQ(bytes[14], 24);
    BITMAPINFOHEADER back;
    ASSERT_TRUE(ReadBitmapInfoHeader(bytes, 40, back));
    EXPECT_EQ(back.biWidth, h.biWidth);
    EXPECT_EQ(back.biHeight, -2);
    EXPECT_EQ(back.biSizeImage, h.biSizeImage);
    EXPECT_EQ(back.biClrUsed, 256u);
    EXPECT_FALSE(ReadBitmapInfoHeader(bytes, 39, back));
}

}  // namespace
