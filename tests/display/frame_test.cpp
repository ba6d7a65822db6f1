// Frames: conversion of 24-bit and palette bitmaps into every PixelFormat
// against pixman, the 2x2 dither of Pix16 pieces under both CPU profiles,
// black frames, placement on the two-monitor display, extension, reduction
// and running out of memory.
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/low/cpu_caps.h"
#include "display/devices/frame.h"
#include "host/kernel/cpu.h"
#include "host/kernel/faults.h"
#include "picture/bitmap.h"
#include "picture/bitmap_frame.h"
#include "display_pattern.h"
#include "support/cpu_profiles.h"

namespace {

using namespace disptest;

Bitmap* RandomBitmap(std::int32_t w, std::int32_t h, std::int32_t bits, std::uint32_t seed) {
    Bitmap* b = BitCreate("frame test", w, h, bits);
    std::mt19937 rng(seed);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t i = 0; i < b->stride; ++i) b->rows[y][i] = BYTE(rng());
    for (BitPaletteEntry& e : b->palette) e = {BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    return b;
}

// The 24-bit bitmap with the same colours as an 8-bit one.
Bitmap* Expanded(const Bitmap* b) {
    Bitmap* out = BitCreate("expanded", b->width, b->height, 24);
    for (std::int32_t y = 0; y < b->height; ++y)
        for (std::int32_t x = 0; x < b->width; ++x) {
            const BitPaletteEntry& e = b->palette[b->rows[y][x]];
            BYTE* p = out->rows[y] + 3 * x;
            p[0] = e.blue, p[1] = e.green, p[2] = e.red;
        }
    return out;
}

// The 32-bit pixman format whose pixels have the byte order of a frame format.
pixman_format_code_t PixmanFormat(std::int32_t format) {
    switch (format) {
    case PixRgb24:
    case PixRgbx32: return PIXMAN_x8b8g8r8;
    case PixXbgr32: return PIXMAN_r8g8b8x8;
    case PixXrgb32: return PIXMAN_b8g8r8x8;
    default: return PIXMAN_x8r8g8b8;
    }
}

// Byte of a frame pixel that is unused for the format (pixman may fill it).
DWORD UnusedMask(std::int32_t format) { return format == PixXbgr32 || format == PixXrgb32 ? 0xffu : 0xff000000u; }

// The bitmap's rows converted by pixman into a frame format.
std::vector<DWORD> PixmanPicture(const Bitmap* b, std::int32_t format) {
    const int srcStride = (b->width * 3 + 3) & ~3;
    std::vector<std::uint32_t> in(std::size_t(srcStride) * std::size_t(b->height) / 4 + 1);
    for (std::int32_t y = 0; y < b->height; ++y)
        std::memcpy(reinterpret_cast<BYTE*>(in.data()) + std::size_t(y) * srcStride, b->rows[y], std::size_t(b->stride));
    std::vector<DWORD> out(std::size_t(b->width) * std::size_t(b->height));
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_r8g8b8, b->width, b->height, in.data(), srcStride);
    pixman_image_t* d = pixman_image_create_bits(PixmanFormat(format), b->width, b->height,
                                                 reinterpret_cast<std::uint32_t*>(out.data()), b->width * 4);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, b->width, b->height);
    pixman_image_unref(s);
    pixman_image_unref(d);
    for (DWORD& p : out) p &= ~UnusedMask(format);
    return out;
}

std::vector<DWORD> Picture(const Frame* f) {
    std::vector<DWORD> out;
    for (std::int32_t y = 0; y < f->pictureHeight; ++y)
        for (std::int32_t x = 0; x < f->pictureWidth; ++x)
            out.push_back(f->pixels[std::size_t(f->pictureTop + y) * f->width + f->pictureLeft + x]);
    return out;
}

// The stored Pix16 channel value the dither defines.
int Dithered(int v, int bits, int channel, int row, int column, int flag) {
    static const int kM[3][4] = {{3, 1, 0, 2}, {0, 3, 2, 1}, {3, 0, 1, 2}};
    const int d = kM[channel][2 * (row & 1) + (column & 1)] << (6 - bits);
    if (flag) return std::min((v + d) >> (8 - bits), (1 << bits) - 1);
    return (v * 249 / 255 + d) & 0xff;
}

// Runs a test body under a processor without MMX (flag 1) and the machine's (flag 0).
class FrameTest : public DisplayTest {
protected:
    void TearDown() override {
        host::CpuUseMachine();
        CpuResetSnapshot();
        DisplayTest::TearDown();
    }
    static void UseProfile(int flag) {
        if (flag) {
            host::CpuSimulation noCpuid;
            noCpuid.idFlag = false;
            host::CpuSimulate(noCpuid);
        } else {
            host::CpuUseMachine();
        }
        CpuResetSnapshot();
    }
};

TEST_F(FrameTest, BitmapsConvertAsPixmanConvertsForEveryByteOrder) {
    Bitmap* b24 = RandomBitmap(37, 11, 24, 1);
    Bitmap* b8 = RandomBitmap(37, 11, 8, 2);
    Bitmap* e8 = Expanded(b8);
    for (std::int32_t format = PixBgr24; format <= PixXrgb32; ++format) {
        Frame* f = FrameFromBitmap(b24, 41, 15, 3, 2, format, nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Picture(f), PixmanPicture(b24, format)) << format;
        EXPECT_EQ(f->pieceCount, 1);
        EXPECT_EQ(f->pieces[0].format, format);
        FrameFree(f);
        Frame* p = FrameFromBitmap(b8, 41, 15, 3, 2, format, nullptr);
        EXPECT_EQ(Picture(p), PixmanPicture(e8, format)) << format;
        FrameFree(p);
    }
    BitDestroy(b24);
    BitDestroy(b8);
    BitDestroy(e8);
}

TEST_F(FrameTest, Pix16IsDitheredByRowAndColumnParity) {
    Bitmap* b24 = RandomBitmap(13, 6, 24, 3);  // odd width: the last pixel takes column 0's pointers
    Bitmap* b8 = RandomBitmap(13, 6, 8, 4);
    Bitmap* e8 = Expanded(b8);
    for (int flag : {1, 0}) {
        UseProfile(flag);
        for (const std::int32_t bits : {5, 6}) {
            const std::int32_t widths[3] = {bits, 6, 5};
            Frame* f = FrameFromBitmap(b24, 15, 8, 2, 1, Pix16, widths);
            Frame* p = FrameFromBitmap(b8, 15, 8, 2, 1, Pix16, widths);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->encoding16, flag);
            for (std::int32_t y = 0; y < 6; ++y)
                for (std::int32_t x = 0; x < 13; ++x) {
                    const DWORD got = f->pixels[std::size_t(1 + y) * 15 + 2 + x];
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(int((got >> (8 * c)) & 0xff), Dithered(b24->rows[y][3 * x + c], widths[c], c, y, x, flag))
                            << "flag " << flag << " x " << x << " y " << y << " channel " << c;
                    ASSERT_EQ(got >> 24, 0u);
                }
            Frame* e = FrameFromBitmap(e8, 15, 8, 2, 1, Pix16, widths);
            EXPECT_EQ(Picture(p), Picture(e));
            FrameFree(f);
            FrameFree(p);
            FrameFree(e);
        }
    }
    // Blue 255 at an even row and column, 5-bit channels: with flag 1 the
    // dithered value saturates at 31; with flag 0, 249 plus the dither is 255.
    EXPECT_EQ(Dithered(255, 5, 0, 0, 0, 1), 31);
    EXPECT_EQ(Dithered(255, 5, 0, 0, 0, 0), 255);
    BitDestroy(b24);
    BitDestroy(b8);
    BitDestroy(e8);
}

TEST_F(FrameTest, BlackFramesAndBorders) {
    const std::int32_t widths[3] = {5, 6, 5};
    for (int flag : {1, 0}) {
        UseProfile(flag);
        Frame* f = FrameNewBlack(5, 3, Pix16, 0, widths);
        ASSERT_NE(f, nullptr);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 5; ++x) {
                const DWORD p = f->pixels[y * 5 + x];
                for (int c = 0; c < 3; ++c) {
                    const int v = int((p >> (8 * c)) & 0xff);
                    EXPECT_EQ(v, Dithered(0, widths[c], c, y, x, flag));
                    EXPECT_EQ(flag ? v : v >> (8 - widths[c]), 0);  // reduces to black
                }
            }
        EXPECT_EQ(f->pictureWidth, 5);
        FrameFree(f);
    }
    Frame* z = FrameNewBlack(4, 4, PixXrgb32, 0, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(z->pixels[i], 0u);
    FrameFree(z);

    Bitmap* b = RandomBitmap(2, 2, 24, 5);
    std::memset(b->rows[0], 0xff, 12);
    Frame* f = FrameFromBitmap(b, 4, 3, 1, 1, PixBgrx32, nullptr);
    ASSERT_NE(f, nullptr);
    const std::vector<DWORD> want = {0, 0, 0, 0, 0, 0xffffff, 0xffffff, 0, 0, 0xffffff, 0xffffff, 0};
    EXPECT_EQ(std::vector<DWORD>(f->pixels, f->pixels + 12), want);
    EXPECT_EQ((std::vector<int>{f->pictureLeft, f->pictureTop, f->pictureWidth, f->pictureHeight}),
              (std::vector<int>{1, 1, 2, 2}));
    FrameFree(f);
    // The bitmap must fit; formats 0 to 6 only.
    EXPECT_EQ(FrameFromBitmap(b, 2, 2, 1, 0, PixBgrx32, nullptr), nullptr);
    EXPECT_EQ(FrameFromBitmap(b, 3, 3, -1, 0, PixBgrx32, nullptr), nullptr);
    EXPECT_EQ(FrameFromBitmap(b, 3, 3, 0, 0, 7, nullptr), nullptr);
    EXPECT_EQ(FrameFromBitmap(nullptr, 3, 3, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(FrameFromBitmap(b, 3, 3, 0, 0, Pix16, nullptr), nullptr);
    EXPECT_EQ(FrameNew(3, 3, 9, 0), nullptr);
    BitDestroy(b);
}

TEST(FrameSizes, FitSizesCentresBothPictures) {
    std::int32_t w, h, la, ta, lb, tb;
    FrameFitSizes(640, 480, 800, 400, &w, &h, &la, &ta, &lb, &tb);
    EXPECT_EQ((std::vector<int>{w, h, la, ta, lb, tb}), (std::vector<int>{800, 480, 80, 0, 0, 40}));
}

class DisplayFrameTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        window_ = Popup(kWindow);
        ASSERT_NE(DispCreateContext(&context_, window_, 0), 0);
        const HMONITOR keys[2] = {Handle(0), Handle(1)};
        DispSelectMonitors(&context_, 2, keys);
        ASSERT_EQ(context_.ddrawInUse, 1);
    }
    void TearDown() override {
        DispDestroyContext(&context_);
        FrameTest::TearDown();
    }
    DisplayContext context_;
    HWND window_ = 0;
};

TEST_F(DisplayFrameTest, APictureIsCutIntoOnePiecePerMonitor) {
    Bitmap* b = RandomBitmap(200, 60, 24, 6);
    // 303 x 101 over a 300 x 100 client area at (-100, 10): corner (-102, 9).
    Frame* f = FrameFromBitmapOnDisplay(b, 303, 101, 50, 20, &context_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->screenLeft, -102);
    EXPECT_EQ(f->screenTop, 9);
    ASSERT_EQ(f->pieceCount, 2);
    EXPECT_EQ((std::vector<int>{f->pieces[0].left, f->pieces[0].top, f->pieces[0].right, f->pieces[0].bottom}),
              (std::vector<int>{102, 0, 303, 101}));
    EXPECT_EQ(f->pieces[0].key, Handle(0));
    EXPECT_EQ(f->pieces[0].format, PixBgrx32);
    EXPECT_EQ((std::vector<int>{f->pieces[1].left, f->pieces[1].top, f->pieces[1].right, f->pieces[1].bottom}),
              (std::vector<int>{0, 0, 102, 101}));
    EXPECT_EQ(f->pieces[1].format, Pix16);
    // The left piece's part of the picture is dithered, row parity counted
    // from the first row of the piece-picture intersection (frame row 20).
    for (std::int32_t y = 20; y < 80; ++y)
        for (std::int32_t x = 50; x < 250; ++x) {
            const DWORD got = f->pixels[std::size_t(y) * 303 + x];
            const BYTE* src = b->rows[y - 20] + 3 * (x - 50);
            if (x < 102) {
                const int column = x - 50;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(int((got >> (8 * c)) & 0xff), Dithered(src[c], c == 1 ? 6 : 5, c, y - 20, column, f->encoding16));
            } else {
                ASSERT_EQ(got, DWORD(src[0] | src[1] << 8 | src[2] << 16));
            }
        }
    EXPECT_EQ(f->pixels[0], 0u);
    FrameFree(f);

    // A black frame on the display holds each piece's black: the dither
    // offsets of black in the 5-6-5 piece.
    Frame* black = FrameNewBlackOnDisplay(303, 101, &context_);
    ASSERT_NE(black, nullptr);
    ASSERT_EQ(black->pieceCount, 2);
    for (std::int32_t x : {0, 1, 101})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(int((black->pixels[x] >> (8 * c)) & 0xff), Dithered(0, c == 1 ? 6 : 5, c, 0, x, black->encoding16));
    EXPECT_EQ(black->pixels[102], 0u);
    FrameFree(black);
    BitDestroy(b);
}

TEST_F(DisplayFrameTest, FramesOffEveryMonitorHaveNoPieces) {
    MoveWindow(window_, 2000, 2000, 100, 50, FALSE);
    DispUpdateClientRect(&context_);
    Frame* f = FrameNewOnDisplay(100, 50, &context_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pieceCount, 0);
    FrameFree(f);
}

TEST_F(DisplayFrameTest, ExtendCopiesThePictureWordForWord) {
    Bitmap* b = RandomBitmap(20, 10, 24, 7);
    Frame* f = FrameFromBitmap(b, 20, 10, 0, 0, PixXbgr32, nullptr);
    Frame* e = FrameExtend(f, 30, 14, 5, 2, PixXbgr32);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Picture(e), Picture(f));
    EXPECT_EQ(e->pixels[0], 0u);
    EXPECT_EQ(FrameExtend(f, 22, 10, 5, 0, PixXbgr32), nullptr);  // does not fit
    Frame* d = FrameExtendOnDisplay(f, 30, 14, 5, 2, &context_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Picture(d), Picture(f));
    EXPECT_EQ(d->screenLeft, f->screenLeft);
    EXPECT_EQ(d->pieceCount, 1);
    FrameFree(d);
    FrameFree(e);
    FrameFree(f);
    BitDestroy(b);
}

TEST_F(DisplayFrameTest, ReduceAveragesBoxesWithPhases) {
    Frame* src = FrameNew(5, 4, PixBgrx32, 0);
    for (int i = 0; i < 20; ++i) src->pixels[i] = DWORD(4 * (i + 1)) * 0x01010101u;
    Frame* r = FrameReduce(3, 2, &context_, src, 2, 1, 1, 5, 4);
    ASSERT_NE(r, nullptr);
    // Row slots: scratch, row 0 | rows 1, 2. Column groups: {0} | {1, 2} | {3, 4}.
    auto avg = [&](std::vector<int> idx) {
        DWORD s = 0;
        for (int i : idx) s += 4 * (i + 1);
        return (s >> 2) * 0x01010101u;
    };
    EXPECT_EQ(r->pixels[0], avg({0}));
    EXPECT_EQ(r->pixels[1], avg({1, 2}));
    EXPECT_EQ(r->pixels[2], avg({3, 4}));
    EXPECT_EQ(r->pixels[3], avg({5, 10}));
    EXPECT_EQ(r->pixels[4], avg({6, 7, 11, 12}));
    EXPECT_EQ(FrameReduce(3, 2, &context_, src, 3, 0, 0, 5, 4), nullptr);
    FrameFree(r);
    FrameFree(src);
}

// Factor 4 takes its full groups through the box kernel under every profile
// with MMX; every profile gives the portable loop's frame, with phases, rows
// past the source and a trailing partial group.
TEST_F(DisplayFrameTest, FourToOneReductionIsTheSameUnderEveryProfile) {
    Frame* src = FrameNew(23, 13, PixBgrx32, 0);
    std::mt19937 rng(8);
    for (std::size_t i = 0; i < 23 * 13; ++i) src->pixels[i] = DWORD(rng());
    host::SetDebuggerPresent(false);
    for (const auto& [phaseX, phaseY] : std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {3, 1}, {2, 3}}) {
        std::vector<DWORD> want;
        for (const test::CpuProfile& profile : test::CpuProfiles()) {
            test::UseCpuProfile(profile);
            Frame* r = FrameReduce(7, 5, &context_, src, 4, phaseX, phaseY, 22, 13);
            ASSERT_NE(r, nullptr);
            std::vector<DWORD> got;
            for (std::int32_t y = 0; y < 5; ++y)
                for (std::int32_t x = 0; x < 7; ++x) got.push_back(r->pixels[std::size_t(y) * std::size_t(r->width) + std::size_t(x)]);
            if (want.empty()) want = got;
            EXPECT_EQ(got, want) << profile.name << " phase " << phaseX << "," << phaseY;
            FrameFree(r);
        }
    }
    test::UseRealCpu();
    host::SetDebuggerPresent(std::nullopt);
    FrameFree(src);
}

TEST_F(DisplayFrameTest, RunningOutOfMemoryGivesNullAndKeepsNothing) {
    Bitmap* b = RandomBitmap(40, 20, 8, 8);
    int failed = 0;
    for (int skip = 0; skip < 6; ++skip) {
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        Frame* f = FrameFromBitmapOnDisplay(b, 60, 30, 10, 5, &context_);
        Frame* k = FrameNewBlack(30, 20, Pix16, 0, context_.monitors[1].bitCounts);
        host::KernelClearFaults();
        failed += !f + !k;
        FrameFree(f);
        FrameFree(k);
    }
    EXPECT_GT(failed, 2);
    BitDestroy(b);
}

}  // namespace
