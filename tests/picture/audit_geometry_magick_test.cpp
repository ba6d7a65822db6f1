// Mirroring and quarter turns are lossless: each must equal ImageMagick's
// -flop, -flip and -rotate of the same fixture, pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_testing.h"
#include "picture/bitmap_geometry.h"
#include "support/support.h"

using bitmap_testing::BitmapPtr;

TEST(GeometryMagick, FlipsAndTurnsEqualImageMagick) {
    support::TempDir dir;
    struct Case {
        int mirrorLeftRight, mirrorTopBottom, angle;  // angle used when both mirrors are 0
        std::vector<std::string> magick;
    };
    const Case cases[] = {
        {1, 0, 0, {"-flop"}},
        {0, 1, 0, {"-flip"}},
        {1, 1, 0, {"-flip", "-flop"}},
        {0, 0, 90, {"-rotate", "90"}},
        {0, 0, 180, {"-rotate", "180"}},
        {0, 0, 270, {"-rotate", "270"}},
        {0, 0, -90, {"-rotate", "-90"}},
    };
    // Odd, unequal sides so a swapped axis or an off-by-one row shows.
    for (int bits : {24, 8}) {
        BitmapPtr src = bitmap_testing::Pattern(7, 4, bits);
        const std::string in = (dir / (bits == 24 ? "in.ppm" : "in.pgm")).string();
        const std::string out = (dir / (bits == 24 ? "out.ppm" : "out.pgm")).string();
        bitmap_testing::WritePnm(in, src.get());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << c.magick[0] << " " << c.angle);
            BitmapPtr ours(c.mirrorLeftRight || c.mirrorTopBottom
                               ? BitFlip(src.get(), c.mirrorLeftRight, c.mirrorTopBottom)
                               : BitRotate(src.get(), c.angle));
            ASSERT_NE(ours, nullptr);
            std::vector<std::string> args{in};
            args.insert(args.end(), c.magick.begin(), c.magick.end());
            args.push_back(out);
            bitmap_testing::RunConvert(args);
            BitmapPtr reference = bitmap_testing::ReadPnm(out);
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(bitmap_testing::Diff(ours.get(), reference.get()), "");
        }
    }
}
