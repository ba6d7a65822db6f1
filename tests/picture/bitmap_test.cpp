#include "picture/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "bitmap_testing.h"
#include "display/palette/palette.h"
#include "host/gdi/gdi.h"
#include "host/kernel/faults.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_filter.h"
#include "picture/bitmap_geometry.h"
#include "support/support.h"

namespace {

using bitmap_testing::BitmapPtr;
using bitmap_testing::Diff;

TEST(BitCreate, LayoutOfTheRecord) {
    struct Case {
        int width, height, bits, stride;
    };
    for (const Case c : {Case{5, 3, 24, 15}, Case{5, 3, 8, 5}, Case{1, 1, 24, 3}, Case{7, 0, 8, 7}, Case{0, 4, 24, 0}}) {
        BitmapPtr bmp(BitCreate("pic", c.width, c.height, c.bits));
        ASSERT_TRUE(bmp) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_STREQ(bmp->name, "pic");
        EXPECT_EQ(bmp->width, c.width);
        EXPECT_EQ(bmp->height, c.height);
        EXPECT_EQ(bmp->bits, c.bits);
        EXPECT_EQ(bmp->stride, c.stride);
        ASSERT_NE(bmp->rows, nullptr);
        // One block, rows unpadded, and the three spare bytes after the last row
        // are writable (the sanitizer build checks the block's extent).
        for (int y = 0; y < c.height; ++y) EXPECT_EQ(bmp->rows[y], bmp->rows[0] + y * c.stride);
        std::memset(bmp->rows[0], 0xAB, std::size_t(c.stride) * c.height + kBitSpareBytes);
    }
}

TEST(BitCreate, PaletteIsGreyForEightBitsAndZeroForTwentyFour) {
    BitmapPtr grey(BitCreate("g", 5, 1, 8));
    BitmapPtr colour(BitCreate("c", 5, 1, 24));
    ASSERT_TRUE(grey && colour);
    for (int i = 0; i < 256; ++i) {
        const BitPaletteEntry& g = grey->palette[i];
        EXPECT_EQ((std::array<int, 4>{g.red, g.green, g.blue, g.reserved}), (std::array<int, 4>{i, i, i, 0}));
        const BitPaletteEntry& z = colour->palette[i];
        EXPECT_EQ(z.red | z.green | z.blue | z.reserved, 0);
    }
}

TEST(BitCreate, RefusesBadArguments) {
    struct Case {
        std::int32_t width, height, bits;
    };
    const Case cases[] = {
        {5, 5, 16}, {5, 5, 32}, {5, 5, 0}, {-1, 5, 8}, {5, -1, 24},
        // Larger than the 1 GiB cap or than any size can represent.
        {65536, 16385, 8}, {2147483647, 2, 24}, {2147483647, 2147483647, 24}, {0, 2147483647, 8},
        {1 << 30, 1, 24},
    };
    for (const Case& c : cases) EXPECT_EQ(BitCreate("x", c.width, c.height, c.bits), nullptr)
        << c.width << "x" << c.height << "x" << c.bits;
    // Just under the cap is made.
    BitmapPtr big(BitCreate("big", 16384, 16384, 8));
    EXPECT_TRUE(big);
}

TEST(BitAllocLines, RefusesSizesThatOverflowAndKeepsTheOldTable) {
    BitmapPtr bmp(BitCreate("x", 2, 2, 8));
    ASSERT_TRUE(bmp);
    BYTE** before = bmp->rows;
    EXPECT_EQ(BitAllocLines(bmp.get(), SIZE_MAX / 2, 4), -1);
    EXPECT_EQ(BitAllocLines(bmp.get(), 4, SIZE_MAX), -1);
    EXPECT_EQ(BitAllocLines(bmp.get(), (kBitMaxBytes / 8) + 1, 0), -1);
    EXPECT_EQ(bmp->rows, before);
}

TEST(BitDestroy, IgnoresPointersItDidNotMake) {
    BitDestroy(nullptr);
    Bitmap stranger;
    BitDestroy(&stranger);  // not on the live list: left alone, not freed
    EXPECT_EQ(stranger.rows, nullptr);
    Bitmap* bmp = BitCreate("x", 3, 3, 24);
    ASSERT_NE(bmp, nullptr);
    BitDestroy(bmp);
}

TEST(BitCopy, CopiesPixelsAndNameButNotThePalette) {
    BitmapPtr src = bitmap_testing::Pattern(7, 5, 8);
    src->palette[3] = {9, 8, 7, 0};
    BitmapPtr copy(BitCopy(src.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(Diff(src.get(), copy.get()), "");
    EXPECT_STREQ(copy->name, src->name);
    EXPECT_NE(copy->rows[0], src->rows[0]);
    EXPECT_EQ(copy->palette[3].red, 3);
    EXPECT_EQ(BitCopy(nullptr), nullptr);
}

TEST(BitCrop, ClipsTheRectangleToThePicture) {
    BitmapPtr bmp = bitmap_testing::Pattern(10, 10, 24);
    BitmapPtr original(BitCopy(bmp.get()));
    ASSERT_EQ(BitCrop(bmp.get(), RECT{-5, -5, 4, 20}), 0);
    EXPECT_EQ(bmp->width, 4);
    EXPECT_EQ(bmp->height, 10);
    EXPECT_EQ(bmp->stride, 12);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(std::memcmp(bmp->rows[y], original->rows[y], 12), 0) << y;
}

TEST(BitCrop, EmptyResultLeavesThePictureAsItWas) {
    BitmapPtr bmp = bitmap_testing::Pattern(10, 10, 8);
    BitmapPtr original(BitCopy(bmp.get()));
    for (const RECT r : {RECT{8, 0, 8, 10}, RECT{0, 10, 10, 20}, RECT{5, 5, 2, 2}, RECT{-9, -9, 0, 0}}) {
        EXPECT_EQ(BitCrop(bmp.get(), r), -1);
        EXPECT_EQ(Diff(bmp.get(), original.get()), "");
    }
}

// Cropping is lossless: compare with ImageMagick on the same fixture.
// Every allocation of every operation fails in turn: the operation gives its
// failure result, and a picture it works on in place is left as it was.
TEST(BitMemory, OperationsFailCleanlyWhenMemoryRunsOut) {
    struct Case {
        const char* what;
        int bits;
        std::function<bool(Bitmap*)> run;  // true when the operation succeeded
    };
    auto made = [](Bitmap* out) {
        const bool ok = out != nullptr;
        BitDestroy(out);
        return ok;
    };
    const Case cases[] = {
        {"create", 24, [&](Bitmap*) { return made(BitCreate("n", 5, 4, 24)); }},
        {"copy", 8, [&](Bitmap* b) { return made(BitCopy(b)); }},
        {"crop", 24, [](Bitmap* b) { return BitCrop(b, RECT{1, 1, 4, 3}) == 0; }},
        {"flip", 24, [&](Bitmap* b) { return made(BitFlip(b, 1, 1)); }},
        {"rotate", 8, [&](Bitmap* b) { return made(BitRotate(b, 90)); }},
        {"convert", 8, [&](Bitmap* b) { return made(BitConvert(b, 24)); }},
        {"scale", 24, [&](Bitmap* b) { return made(BitScale(b, 9, 2)); }},
        {"blur", 8, [&](Bitmap* b) { return made(BitBlurPadded(b, 2)); }},
        {"blur in passes", 24, [&](Bitmap* b) { return made(BitBlur(b, 7)); }},
    };
    for (const Case& c : cases) {
        BitmapPtr bmp = bitmap_testing::Pattern(6, 5, c.bits);
        BitmapPtr before(BitCopy(bmp.get()));
        int failures = 0;
        for (int skip = 0;; ++skip) {
            host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
            const bool ok = c.run(bmp.get());
            host::KernelClearFaults();
            if (ok) break;
            ++failures;
            ASSERT_EQ(bitmap_testing::Diff(bmp.get(), before.get()), "") << c.what << " failing allocation " << skip;
        }
        EXPECT_GT(failures, 0) << c.what;
    }
}

TEST(BitCrop, MatchesImageMagick) {
    support::TempDir dir;
    for (int bits : {24, 8}) {
        BitmapPtr bmp = bitmap_testing::Pattern(23, 17, bits);
        const std::string in = (dir / "in.pnm").string();
        const std::string out = (dir / "out.pnm").string();
        bitmap_testing::WritePnm(in, bmp.get());
        ASSERT_EQ(BitCrop(bmp.get(), RECT{3, 5, 14, 16}), 0);
        bitmap_testing::RunConvert({in, "-crop", "11x11+3+5", "+repage", out});
        BitmapPtr reference = bitmap_testing::ReadPnm(out);
        EXPECT_EQ(Diff(bmp.get(), reference.get()), "") << bits;
    }
}

TEST(BitInit, ProbesTheDeviceBitmapRowLength) {
    // A one-pixel 24-bit device bitmap has rows of 4 bytes (even: 1) with the
    // platform's alignment, of 3 bytes (odd: 0) with rows left unpadded.
    const std::pair<int, std::int32_t> cases[] = {{1, 0}, {2, 1}};
    for (const auto& [alignment, padding] : cases) {
        host::GdiSetDdbRowAlignment(alignment);
        ASSERT_EQ(BitInit(), 0);
        EXPECT_EQ(PalGetDdbPadding(), padding) << alignment;
    }
}

}  // namespace
