// Level tables whose curve term cannot be represented: an infinite pow result
// (0 raised to a negative exponent) and finite ones far beyond 16 bits both
// convert to the integer-indefinite value -32768, so those entries come out
// black, never white as a saturating conversion would make them.
#include <gtest/gtest.h>

#include "bitmap_testing.h"
#include "picture/bitmap_tone.h"

TEST(BitLevels, UnrepresentableCurveTermsTakeTheIndefiniteValue) {
    // Brightness -256 makes the exponent about -255: pow(i / 255, -255) is
    // infinite at 0, above 32767 / 255 up to i = 250, and small near 255.
    bitmap_testing::BitmapPtr bmp = bitmap_testing::Make(256, 1, 8, [](int x, int, int) { return x; });
    ASSERT_EQ(BitLevels(bmp.get(), -256, 0, 0, 0), 0);
    const BYTE* row = bmp->rows[0];
    for (int i = 0; i <= 249; ++i) EXPECT_EQ(row[i], 0) << "entry " << i;
    // From i = 251 the term fits (56.4 at 251 gives 14131): the level is far above 255, white.
    for (int i = 251; i <= 254; ++i) EXPECT_EQ(row[i], 255) << "entry " << i;
    // i = 255: the term is 0 and the /256 scaling gives 254.
    EXPECT_EQ(row[255], 254);
}
