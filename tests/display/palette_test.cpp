// The program palette and the display format set-up on the headless desktop.
#include <gtest/gtest.h>

#include "display/palette/pal_dither.h"
#include "display/palette/palette.h"
#include "host/desktop/desktop.h"
#include "host/gdi/gdi.h"

TEST(Palette, ColourTableHoldsTheFixedColours) {
    struct Case { int index; BYTE r, g, b; };
    const Case cases[] = {{0, 0, 0, 0},       {7, 192, 192, 192}, {8, 0, 0, 0},        {9, 0, 0, 0},
                          {10, 51, 0, 0},     {194, 204, 255, 255}, {195, 170, 0, 0},  {203, 11, 11, 11},
                          {224, 244, 244, 244}, {225, 255, 191, 159}, {238, 178, 138, 95}, {239, 0, 0, 0},
                          {247, 0, 0, 0},     {248, 128, 128, 128}, {255, 255, 255, 255}};
    for (const Case& c : cases) EXPECT_EQ(PalProgramColour(c.index), RGB(c.r, c.g, c.b)) << c.index;
    // The cube without its 25 left-out points: no corner and no entry twice.
    for (int i = 10; i <= 194; ++i) {
        for (int j = i + 1; j <= 194; ++j) ASSERT_NE(PalProgramColour(i), PalProgramColour(j)) << i << " " << j;
        EXPECT_NE(PalProgramColour(i), RGB(255, 255, 255));
        EXPECT_NE(PalProgramColour(i), RGB(0, 0, 0));
    }
}

TEST(Palette, HiColorTablesPlaceEachFieldWithItsAdds) {
    PalBuildHiColorTables(HiColor565RedHigh);
    EXPECT_EQ(HiColorTables[0][0][0][250], 31u << 11);   // red, high field, add 0
    EXPECT_EQ(HiColorTables[0][0][2][250], 31u);         // blue, low field, add 6 saturates
    EXPECT_EQ(HiColorTables[0][1][0][4], 1u << 27);      // second pixel: add 4, 16 bits up
    EXPECT_EQ(HiColorTables[1][0][1][1], 0u);            // green, 6 bits, add 2: (1 + 2) >> 2
    EXPECT_EQ(HiColorTables[0][1][1][1], 1u << 21);      // add 3: (1 + 3) >> 2
    PalBuildHiColorTables(HiColor555BlueHigh);
    // Blue high: red fills the low field with the low field's adds and blue the high field.
    EXPECT_EQ(HiColorTables[0][0][0][250], 31u);
    EXPECT_EQ(HiColorTables[0][0][0][2], 1u);            // add 6: (2 + 6) >> 3
    EXPECT_EQ(HiColorTables[0][0][2][250], 31u << 10);
    EXPECT_EQ(HiColorTables[1][0][2][2], 1u << 10);      // odd row, first: add 6
    EXPECT_EQ(HiColorTables[1][0][1][4], 1u << 5);       // 5-bit middle, add 4
}

namespace {

struct Screen {
    host::PixelLayout layout;
    int bits;          // BITSPIXEL: 16 for 5-5-5 screens as well
    std::int32_t hiColor;
    UINT scratchBits;  // 0: no scratch bitmap
};

}  // namespace

TEST(Palette, InitFindsTheScreenLayout) {
    const Screen screens[] = {{host::PixelLayout::Pal8, 8, HiColorNone, 0},
                              {host::PixelLayout::Rgb565, 16, HiColor565RedHigh, 16},
                              {host::PixelLayout::Rgb555, 16, HiColor555RedHigh, 15},
                              {host::PixelLayout::Bgr24, 24, HiColorNone, 0},
                              {host::PixelLayout::Bgrx32, 32, HiColorNone, 0}};
    for (const Screen& s : screens) {
        host::ResetDesktop();
        host::MonitorSetup setup;
        setup.layout = s.layout;
        ASSERT_TRUE(host::ConfigureMonitors({setup}));
        PalInit();
        EXPECT_NE(PalPalette, 0u);
        PALETTEENTRY entries[256];
        ASSERT_EQ(GetPaletteEntries(PalPalette, 0, 256, entries), 256u);
        EXPECT_EQ(entries[10].peRed, 51);
        EXPECT_EQ(entries[194].peGreen, 255);
        EXPECT_EQ(PalColours[248][0], 128);
        EXPECT_EQ(PalScreenBits, s.bits);
        EXPECT_EQ(HiColorLayout, s.hiColor) << s.bits;
        EXPECT_EQ(PalGetDdbPadding(), 1);
        EXPECT_EQ(PalScratchBitmap != 0, s.scratchBits != 0) << s.bits;
        if (s.scratchBits != 0) {
            BITMAP desc;
            ASSERT_NE(GetObjectA(PalScratchBitmap, sizeof desc, &desc), 0);
            EXPECT_EQ(desc.bmWidth, 200);
            EXPECT_EQ(desc.bmHeight, 200);
            EXPECT_EQ(desc.bmWidthBytes, 400);
            EXPECT_EQ(desc.bmBitsPixel, s.scratchBits);
            EXPECT_EQ(PalDdbFailed, 0);
        }
        PalShutdown();
        EXPECT_EQ(PalPalette, 0u);
        EXPECT_EQ(PalScratchBitmap, 0u);
    }
    host::ResetDesktop();
}

TEST(Palette, InitProbesTheDeviceBitmapRowLength) {
    // A one-pixel 24-bit device bitmap: rows of 4 bytes (even: 1) with the
    // platform's alignment, 3 bytes (odd: 0) with rows left unpadded.
    host::MonitorSetup setup;
    setup.layout = host::PixelLayout::Rgb565;
    ASSERT_TRUE(host::ConfigureMonitors({setup}));
    const std::pair<int, std::int32_t> cases[] = {{1, 0}, {2, 1}};
    for (const auto& [alignment, padding] : cases) {
        host::GdiSetDdbRowAlignment(alignment);
        PalInit();
        EXPECT_EQ(PalGetDdbPadding(), padding) << alignment;
        PalShutdown();
    }
    host::ResetDesktop();
}
